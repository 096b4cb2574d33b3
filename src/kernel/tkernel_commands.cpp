/*
 * Wraps single device commands. Each one checks its arguments locally before making one exchange
 * with the device. An out-of-range value fails with a parameter error and nothing is sent; valid
 * values are packed and passed to exec, sendRecord or receiveRecord.
 */
#include "kernel/tkernelprivate.h"

namespace q9::kernel {

// ---- Single commands -------------------------------------------------------

bool TKernel::EnviaBip(int ti, int tipo)
{
    if (tipo != 0 && tipo != 1)
        return fail(ti, ErroParametro);
    return exec(ti, op(Opcode::EnviaBip), pack(tipo), nullptr);
}

bool TKernel::EnviaDataHora(int ti, const QDateTime &dataHora)
{
    return sendRecord(ti, op(Opcode::EnviaDataHora), dataHora);
}

bool TKernel::EnviaDataHoraVerao(int ti, const SDataHora &dataHora)
{
    SDataHora d = dataHora;
    // Without daylight saving, both dates are cleared so none reach the device. With it, both must
    // be valid and the start may not be after the end; for example, a start in October and an end
    // in February of the same year is refused.
    if (!d.Verao) {
        d.InicioVerao = QDate();
        d.FimVerao = QDate();
    } else if (!d.InicioVerao.isValid() || !d.FimVerao.isValid() || d.InicioVerao > d.FimVerao) {
        return fail(ti, ErroParametro);
    }
    return sendRecord(ti, op(Opcode::EnviaDataHoraVerao), d);
}

bool TKernel::RecebeDataHora(int ti, SDataHora &dataHora)
{
    return receiveRecord(ti, op(Opcode::RecebeDataHora), dataHora);
}

bool TKernel::RecebeStatusCatraca(int ti, SStatusCatraca &status)
{
    return receiveRecord(ti, op(Opcode::RecebeStatusCatraca), status);
}

bool TKernel::EnviaStatusCatraca(int ti, const SStatusCatraca &status)
{
    // Status runs from 0 to 6, and the seconds must fit one byte, 0 to 255.
    if (status.Status < 0 || status.Status > 6 || status.Segundos < 0 || status.Segundos > 255)
        return fail(ti, ErroParametro);
    return sendRecord(ti, op(Opcode::EnviaStatusCatraca), status);
}

bool TKernel::EnviaControlador(int ti, int controlador, const SControlador &c)
{
    // Controllers are numbered 1 to 8, the same range that RecebeControlador and AcionaRele
    // accept.
    if (controlador < 1 || controlador > 8)
        return fail(ti, ErroParametro);
    return exec(ti, op(Opcode::EnviaControlador), pack(controlador, c), nullptr);
}

bool TKernel::RecebeControlador(int ti, int controlador, SControlador &c)
{
    if (controlador < 1 || controlador > 8)
        return fail(ti, ErroParametro);
    return receiveRecord(ti, op(Opcode::RecebeControlador), c, pack(controlador));
}

bool TKernel::EnviaInterface(int ti, int numero, const SCodigosSeguranca &codigos)
{
    // Interface numbers are 1 to 8 or the single extra value 95; for example, 0 or 9 fail.
    if ((numero < 1 || numero > 8) && numero != 95)
        return fail(ti, ErroParametro);
    return exec(ti, op(Opcode::EnviaInterface), pack(numero, codigos), nullptr);
}

bool TKernel::RecebeInterface(int ti, int numero, SCodigosSeguranca &codigos)
{
    if ((numero < 1 || numero > 8) && numero != 95)
        return fail(ti, ErroParametro);
    return receiveRecord(ti, op(Opcode::RecebeInterface), codigos, pack(numero));
}

bool TKernel::AcionaRele(int ti, int controlador, int tempos)
{
    if (controlador < 1 || controlador > 8)
        return fail(ti, ErroParametro);
    return exec(ti, op(Opcode::AcionaRele), pack(controlador, tempos), nullptr);
}

} // namespace q9::kernel
