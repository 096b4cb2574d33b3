/*
 * Reads and writes device format and configuration records, and saves configurations to files.
 * Most methods forward a record by opcode, while FormataEquipamento checks sector addresses first.
 * The file pair writes a fixed marker, the model and the record, and reads a file back only when
 * the marker and the model match the caller's record.
 */
#include "kernel/tkernelprivate.h"

#include "kernel/modeltable.h"

namespace q9::kernel {

namespace {

const QString kConfigMagic = QStringLiteral("Q9CFG1");

} // namespace

// ---- Format and configuration ----------------------------------------------

bool TKernel::RecebeFormato(int ti, SFormato &formato)
{
    return receiveRecord(ti, op(Opcode::RecebeFormato), formato);
}

bool TKernel::FormataEquipamento(int ti, const SFormato &formato)
{
    // Data sectors from 512 within 65023 bytes; the records sector last.
    int dataEnd = ModelTable::kDataStart;
    // A zero address is skipped by the lower-bound check. dataEnd starts at kDataStart and ends as
    // the highest address given; for example, 600, 0 and 2000 give 2000 when both exceed
    // kDataStart.
    for (int s = 0; s < 7; ++s) {
        const int a = formato.Enderecos[s];
        if (a != 0 && a < ModelTable::kDataStart)
            return fail(ti, ErroParametro);
        dataEnd = qMax(dataEnd, a);
    }
    const int reg = formato.Enderecos[SetorRegistros];
    // The records sector, when set, may not lie below any other sector, and its offset from
    // kDataStart may not exceed kDataMax.
    if (reg != 0 && (reg < dataEnd || reg - ModelTable::kDataStart > ModelTable::kDataMax))
        return fail(ti, ErroParametro);
    return sendRecord(ti, op(Opcode::FormataEquipamento), formato, true);
}

bool TKernel::RecebeConfiguracao(int ti, SConfiguracao &cfg)
{
    return receiveRecord(ti, op(Opcode::RecebeConfiguracao), cfg);
}

bool TKernel::EnviaConfiguracao(int ti, const SConfiguracao &cfg)
{
    return sendRecord(ti, op(Opcode::EnviaConfiguracao), cfg);
}

bool TKernel::RecebeConfigBio(int ti, SConfigBio &cfg) { return receiveRecord(ti, op(Opcode::RecebeConfigBio), cfg); }
bool TKernel::EnviaConfigBio(int ti, const SConfigBio &cfg) { return sendRecord(ti, op(Opcode::EnviaConfigBio), cfg); }
bool TKernel::RecebeConfigBioEx(int ti, SConfigBioEx &cfg) { return receiveRecord(ti, op(Opcode::RecebeConfigBioEx), cfg); }
bool TKernel::EnviaConfigBioEx(int ti, const SConfigBioEx &cfg) { return sendRecord(ti, op(Opcode::EnviaConfigBioEx), cfg); }
bool TKernel::EnviaEmpregador(int ti, const SEmpregador &e) { return sendRecord(ti, op(Opcode::EnviaEmpregador), e); }
bool TKernel::RecebeEmpregador(int ti, SEmpregador &e) { return receiveRecord(ti, op(Opcode::RecebeEmpregador), e); }

// ---- Configuration files ---------------------------------------------------

bool TKernel::ExportaConfiguracao(const QString &arquivo, const SConfiguracao &cfg)
{
    // The layout is marker, model, record, which is the order ImportaConfiguracao unpacks.
    return saveFile(arquivo, pack(kConfigMagic, cfg.Modelo, cfg));
}

bool TKernel::ImportaConfiguracao(const QString &arquivo, SConfiguracao &cfg)
{
    const auto data = loadFile(arquivo);
    QString magic;
    int modelo = -1;
    SConfiguracao read;
    if (!data || !unpack(*data, magic, modelo, read) || magic != kConfigMagic)
        return false;
    // Both the stored model and the record's own model must equal cfg.Modelo, so cfg must carry
    // its model before the call. On any refusal, cfg is left untouched.
    if (modelo != cfg.Modelo || read.Modelo != cfg.Modelo)
        return false; // a file of another model never reaches this device
    cfg = read;
    return true;
}

} // namespace q9::kernel
