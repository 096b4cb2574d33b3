#include "kernel/tkernelprivate.h"

namespace q9::kernel {

// ---- Cartridge -------------------------------------------------------------

bool TKernel::BackupCartucho(int ti, const QString &arquivo)
{
    QByteArray image;
    QByteArray answer;
    if (!exec(ti, op(Opcode::BackupCartucho), {}, &answer, true))
        return false;
    if (!unpack(answer, image))
        return fail(ti, ErroRespostaInvalida);
    return saveFile(arquivo, image) ? succeed(ti) : fail(ti, ErroGravacaoArquivo);
}

bool TKernel::BackupUsb(int ti, const QString &arquivo)
{
    QByteArray image;
    QByteArray answer;
    if (!exec(ti, op(Opcode::BackupUsb), {}, &answer, true))
        return false;
    if (!unpack(answer, image))
        return fail(ti, ErroRespostaInvalida);
    return saveFile(arquivo, image) ? succeed(ti) : fail(ti, ErroGravacaoArquivo);
}

bool TKernel::RestauraUsb(int ti, const QString &arquivo)
{
    const auto image = loadFile(arquivo, protocol::kMaxPayload - 16);
    if (!image)
        return fail(ti, ErroArquivoInvalido);
    return exec(ti, op(Opcode::RestauraUsb), pack(*image), nullptr, true);
}

bool TKernel::DesativaUsb()
{
    // Cartridge folders need no unmounting: every write is already committed.
    return true;
}

} // namespace q9::kernel
