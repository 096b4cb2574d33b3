/*
 * Answers device requests from a folder of files. handle() maps each opcode to one of four things:
 * a fixed answer, the records file, a backup image, or one file per send/receive pair in kStored.
 * A send opcode stores the request payload as that pair's file, and the matching receive opcode
 * returns the bytes unchanged, or ErroSetorInexistente if the file was never written. image()
 * packs every file except "memoria" together with the memory size, and restore() checks the magic,
 * the size and every name before it replaces files. "memoria" is never packed or removed, so the
 * cartridge keeps its size across restores.
 */
#include "kernel/transport/cartridgefolder.h"

#include "kernel/errorcodes.h"
#include "kernel/modeltable.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace q9::kernel::transport {

using protocol::Opcode;

namespace {

// Packed first in every image; restore() rejects any image whose first value differs.
const QString kImageMagic = QStringLiteral("Q9IMG1");

// Send/receive pairs kept as one file each.
struct Stored {
    Opcode envia;
    Opcode recebe;
    const char *file;
};
// handle() scans this table only after its switch, so an opcode that appears in neither column
// ends at ErroNaoSuportado.
const Stored kStored[] = {
    {Opcode::EnviaConfiguracao, Opcode::RecebeConfiguracao, "config.q9"},
    {Opcode::FormataEquipamento, Opcode::RecebeFormato, "formato.q9"},
    {Opcode::EnviaEmpregador, Opcode::RecebeEmpregador, "empregador.q9"},
    {Opcode::EnviaConfigBio, Opcode::RecebeConfigBio, "configbio.q9"},
    {Opcode::EnviaConfigBioEx, Opcode::RecebeConfigBioEx, "configbioex.q9"},
    {Opcode::EnviaListaAcesso, Opcode::RecebeListaAcesso, "listaacesso.q9"},
    {Opcode::EnviaPeriodos, Opcode::RecebePeriodos, "periodos.q9"},
    {Opcode::EnviaHorarios, Opcode::RecebeHorarios, "horarios.q9"},
    {Opcode::EnviaAcionamentos, Opcode::RecebeAcionamentos, "acionamentos.q9"},
    {Opcode::EnviaFuncoes, Opcode::RecebeFuncoes, "funcoes.q9"},
    {Opcode::EnviaFuncoesEsp, Opcode::RecebeFuncoesEsp, "funcoesesp.q9"},
    {Opcode::EnviaFeriados, Opcode::RecebeFeriados, "feriados.q9"},
    {Opcode::EnviaMsgPadrao, Opcode::RecebeMsgPadrao, "msgpadrao.q9"},
    {Opcode::EnviaMsgEspecificas, Opcode::RecebeMsgEspecificas, "msgespecificas.q9"},
};

} // namespace

CartridgeFolder::CartridgeFolder(QString folder)
    : m_folder(std::move(folder))
{
}

QString CartridgeFolder::path(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

// exists tells a readable empty file (true, empty data) apart from a missing or unreadable one
// (false, empty data).
QByteArray CartridgeFolder::readFile(const QString &name, bool *exists) const
{
    QFile f(path(name));
    const bool ok = f.open(QIODevice::ReadOnly);
    if (exists)
        *exists = ok;
    return ok ? f.readAll() : QByteArray();
}

// QSaveFile renames its temporary file only on commit, so a short write leaves the old contents in
// place; true needs all three steps.
bool CartridgeFolder::writeFile(const QString &name, const QByteArray &data) const
{
    QSaveFile f(path(name));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

// A missing, non-numeric, zero or negative value falls back to the model table's size; a file
// holding " 64\n" trims to "64" and gives 64.
int CartridgeFolder::memoria() const
{
    bool ok = false;
    const int m = readFile(QStringLiteral("memoria")).trimmed().toInt(&ok);
    return ok && m > 0 ? m : ModelTable::memoria(false);
}

QByteArray CartridgeFolder::image() const
{
    QStringList names;
    QList<QByteArray> contents;
    const QDir dir(m_folder);
    // Sorted by name, so the same folder contents always pack to the same image; QDir::Files
    // leaves subfolders out.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name == QLatin1String("memoria"))
            continue;
        names.append(name);
        contents.append(readFile(name));
    }
    return protocol::pack(kImageMagic, memoria(), names, contents);
}

int CartridgeFolder::restore(const QByteArray &image)
{
    QString magic;
    int mem = 0;
    QStringList names;
    QList<QByteArray> contents;
    // names and contents are parallel lists, so a size mismatch would pair names with the wrong
    // bytes and is refused before anything is touched.
    if (!protocol::unpack(image, magic, mem, names, contents) || magic != kImageMagic
        || names.size() != contents.size())
        return ErroArquivoInvalido;
    // Compared with this cartridge's own size, so an image made for another memory size is
    // refused.
    if (mem != memoria())
        return ErroImagemIncompativel;
    for (const QString &name : names) {
        // Only plain names: an image never writes outside its folder.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))
            || name == QLatin1String("memoria"))
            return ErroArquivoInvalido;
    }
    // Every name has been checked before the first file is removed, so a refused image leaves the
    // folder as it was.
    const QDir dir(m_folder);
    // Old files are removed first so that names absent from the image do not survive; "memoria"
    // stays because images never carry it.
    for (const QString &old : dir.entryList(QDir::Files)) {
        if (old != QLatin1String("memoria"))
            QFile::remove(dir.filePath(old));
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!writeFile(names[i], contents[i]))
            return ErroGravacaoArquivo;
    }
    return ErroNenhum;
}

std::pair<int, QByteArray> CartridgeFolder::handle(quint16 opcode, const QByteArray &request)
{
    // A missing folder answers as an unavailable port before any opcode is looked at.
    if (!QDir(m_folder).exists())
        return {ErroPortaIndisponivel, {}};
    const auto op = static_cast<Opcode>(opcode);
    auto records = [this](bool *ok) {
        QList<SRegistro> list;
        bool exists = false;
        // A missing records file counts as valid and empty; a present file that fails to unpack
        // sets *ok to false.
        const QByteArray data = readFile(QString::fromLatin1(kRegistros), &exists);
        *ok = !exists || protocol::unpack(data, list);
        return list;
    };
    switch (op) {
    case Opcode::Ping:
    case Opcode::IniciaOperacao:
    case Opcode::FinalizaOperacao:
        return {ErroNenhum, {}};
    // All three counting requests answer with the record count alone, packed as an int.
    case Opcode::QuantidadeRegistros:
    case Opcode::VerificaRegistros:
    case Opcode::VerificaRegistrosCatraca: {
        bool ok = false;
        const auto list = records(&ok);
        if (!ok)
            return {ErroArquivoInvalido, {}};
        return {ErroNenhum, protocol::pack(int(list.size()))};
    }
    case Opcode::RecebePacote: {
        bool ok = false;
        const auto list = records(&ok);
        if (!ok)
            return {ErroArquivoInvalido, {}};
        return {ErroNenhum, protocol::pack(list)};
    }
    case Opcode::ApagaPacote:
        return {ErroNaoSuportado, {}}; // a cartridge is never emptied
    case Opcode::BackupUsb:
        // The image is packed again as one QByteArray, and RestauraUsb expects the same wrapping
        // in its request.
        return {ErroNenhum, protocol::pack(image())};
    case Opcode::RestauraUsb: {
        QByteArray img;
        if (!protocol::unpack(request, img))
            return {ErroParametro, {}};
        return {restore(img), {}};
    }
    default:
        break;
    }
    for (const Stored &s : kStored) {
        // The payload is stored byte for byte without being parsed, and the receive opcode of the
        // same pair returns it as is.
        if (op == s.envia)
            return {writeFile(QString::fromLatin1(s.file), request) ? ErroNenhum : ErroGravacaoArquivo, {}};
        if (op == s.recebe) {
            bool exists = false;
            QByteArray data = readFile(QString::fromLatin1(s.file), &exists);
            return exists ? std::pair{int(ErroNenhum), data} : std::pair{int(ErroSetorInexistente), QByteArray()};
        }
    }
    return {ErroNaoSuportado, {}};
}

} // namespace q9::kernel::transport
