/*
 * Copies device images to and from files. backup sends the given opcode with no payload, unpacks
 * the answer into an image and saves it, and fails with a distinct code for a bad answer or a
 * failed write. The two backup entry points differ only in opcode.
 */
#include "kernel/tkernelprivate.h"

namespace q9::kernel {

// ---- Cartridge -------------------------------------------------------------

bool TKernel::backup(int ti, quint16 opcode, const QString &arquivo)
{
    QByteArray image;
    QByteArray answer;
    if (!exec(ti, opcode, {}, &answer, true))
        return false;
    if (!unpack(answer, image))
        return fail(ti, ErroRespostaInvalida);
    return saveFile(arquivo, image) ? succeed(ti) : fail(ti, ErroGravacaoArquivo);
}

bool TKernel::BackupCartucho(int ti, const QString &arquivo) { return backup(ti, op(Opcode::BackupCartucho), arquivo); }
bool TKernel::BackupUsb(int ti, const QString &arquivo) { return backup(ti, op(Opcode::BackupUsb), arquivo); }

bool TKernel::RestauraUsb(int ti, const QString &arquivo)
{
    // Files larger than the protocol's payload limit less 16 bytes are refused as invalid.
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
