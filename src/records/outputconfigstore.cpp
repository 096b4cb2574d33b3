/*
 * Reads and writes output configurations (KV17) and their device links (KV14) through the data
 * module, and checks layout files and output paths. Save rewrites one configuration and replaces
 * all its links in one batch, refusing when devices are linked and the layout is missing or does
 * not load. The static helpers encode function lists as ":NN" codes, filter descriptions, and find
 * or copy layouts in the user's MeusLayouts folder.
 */
#include "records/outputconfigstore.h"

#include "core/errorlog.h"
#include "core/paths.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "records/outputfilewriter.h"
#include "records/tvq9layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace q9::records {

namespace {

// One column list shared by LoadAll and Load, so both build TConfigSaida from the same columns.
const QString kColumns = QStringLiteral(
    "KV17_AT_COD, KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, KV17_ST_FUNCOES, KV17_FL_TIPOS, "
    "KV17_BL_NAOGIROU, KV17_BL_FUNCAOEXCLUSIVE, KV17_BL_SECINC, KV17_BL_READONLY");

} // namespace

db::ReadResult<QList<TConfigSaida>> OutputConfigStore::LoadAll()
{
    return TConfigSaida::ListFrom(
        m_dm.OpenQuery(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM KV17 ORDER BY KV17_AT_COD")));
}

db::ReadResult<TConfigSaida> OutputConfigStore::Load(int code)
{
    using Result = db::ReadResult<TConfigSaida>;
    const db::QueryResult rows = m_dm.OpenQuery(
        QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM KV17 WHERE KV17_AT_COD = ?"), {code});
    if (!rows)
        return Result::failure(rows.error);
    // A missing code gives noRow, which is distinct from a failed query.
    return rows.isEmpty() ? Result::noRow() : Result::row(TConfigSaida::FromRow(rows, 0));
}

db::ReadResult<QList<int>> OutputConfigStore::LinkedDevices(int code)
{
    using Result = db::ReadResult<QList<int>>;
    const db::QueryResult rows = m_dm.OpenQuery(
        QStringLiteral("SELECT KV14_NR_EQUIP FROM KV14 WHERE KV14_NR_LAYOUT = ? ORDER BY KV14_AT_COD"), {code});
    if (!rows)
        return Result::failure(rows.error);
    QList<int> devices;
    for (int i = 0; i < rows.rowCount(); ++i)
        devices << int(rows.integer(i, QStringLiteral("KV14_NR_EQUIP")));
    return Result::row(devices);
}

db::ReadResult<QList<OutputConfigStore::Device>> OutputConfigStore::Devices()
{
    using Result = db::ReadResult<QList<Device>>;
    const db::QueryResult rows =
        m_dm.OpenQuery(QStringLiteral("SELECT KV01_AT_COD, KV01_ST_DESC FROM KV01 ORDER BY KV01_ST_DESC"));
    if (!rows)
        return Result::failure(rows.error);
    QList<Device> devices;
    for (int i = 0; i < rows.rowCount(); ++i)
        devices << Device{int(rows.integer(i, QStringLiteral("KV01_AT_COD"))), rows.text(i, QStringLiteral("KV01_ST_DESC"))};
    return Result::row(devices);
}

db::ReadResult<qint64> OutputConfigStore::New(const QString &outputPath)
{
    // The description comes from the file name: "C:/x/Saida.TXT" becomes "Saida", cut to
    // kDescriptionLength.
    QString description = QFileInfo(outputPath).fileName();
    if (description.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        description.chop(4);
    return m_dm.InsertReturningKey(
        QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_FUNCOES) VALUES (?, ?, ?)"),
        {description.left(kDescriptionLength), outputPath, QString()}, QStringLiteral("KV17_AT_COD"));
}

OutputConfigStore::SaveResult OutputConfigStore::Save(const TConfigSaida &config, const QList<int> &devices)
{
    SaveResult result;
    // The layout is checked only when devices are linked, so a configuration without devices saves
    // even with a broken layout.
    if (!devices.isEmpty()) {
        result.error = LayoutProblem(config.Layout);
        if (!result.error.isEmpty()) {
            result.detail = config.Layout;
            core::LogError(QStringLiteral("TfrmArqSaida"), result.error, config.Layout);
            return result;
        }
    }
    // The links are deleted and inserted again, so devices left out of `devices` lose their link,
    // and an empty list removes them all.
    QList<db::SqlStatement> batch{
        {QStringLiteral("UPDATE KV17 SET KV17_ST_DESCRICAO = ?, KV17_ST_LOCAL = ?, KV17_ST_LAYOUT = ?, "
                        "KV17_ST_FUNCOES = ?, KV17_FL_TIPOS = ?, KV17_BL_SECINC = ?, KV17_BL_NAOGIROU = ?, "
                        "KV17_BL_FUNCAOEXCLUSIVE = ? WHERE KV17_AT_COD = ?"),
         {config.Descricao, config.Local, config.Layout, config.Funcoes, config.Tipos, int(config.SecInc),
          int(config.NaoGirou), int(config.FuncaoExclusive), config.Codigo}},
        {QStringLiteral("DELETE FROM KV14 WHERE KV14_NR_LAYOUT = ?"), {config.Codigo}},
    };
    for (int device : devices) {
        batch.append({QStringLiteral("INSERT INTO KV14 (KV14_NR_LAYOUT, KV14_NR_EQUIP) VALUES (?, ?)"),
                      {config.Codigo, device}});
    }
    const db::ExecResult done = m_dm.ExecBatch(batch);
    if (!done) {
        result.error = core::Translate(QStringLiteral("Falha ao salvar"));
        result.detail = done.error;
        core::LogError(QStringLiteral("TfrmArqSaida"), result.error, done.error);
        return result;
    }
    result.ok = true;
    return result;
}

db::ExecResult OutputConfigStore::Delete(int code)
{
    return m_dm.ExecSQL(QStringLiteral("DELETE FROM KV17 WHERE KV17_AT_COD = ?"), {code});
}

bool OutputConfigStore::IsBroken(const TConfigSaida &config)
{
    const QFileInfo output(OutputFileWriter::canonicalPath(config.Local));
    // A configuration is broken when the layout path is blank, the layout is not a file, or the
    // output's folder is missing; the output file itself need not exist.
    return config.Layout.trimmed().isEmpty() || !QFileInfo(OutputFileWriter::canonicalPath(config.Layout)).isFile()
           || !output.absoluteDir().exists();
}

QString OutputConfigStore::FuncoesText(const QList<int> &functions)
{
    QString text;
    for (int f : functions)
        text += QStringLiteral(":%1").arg(f, 2, 10, QLatin1Char('0'));
    return text;
}

bool OutputConfigStore::HasFunction(const QString &funcoes, int function)
{
    // This is a plain substring search over the stored text.
    return funcoes.contains(QStringLiteral(":%1").arg(function, 2, 10, QLatin1Char('0')));
}

QString OutputConfigStore::CleanDescription(const QString &text)
{
    QString clean;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Only ASCII letters, digits and spaces are kept, so "Saída 1" becomes "Sada 1".
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u' ')
            clean += c;
    }
    return clean.left(kDescriptionLength);
}

namespace {
QString inLayoutsFolder(const QString &layoutPath)
{
    // Only the file name is kept, so layouts with the same name in different folders map to the
    // same target.
    return core::Paths::userDataDir() + QStringLiteral("MeusLayouts/") + QFileInfo(layoutPath).fileName();
}
} // namespace

bool OutputConfigStore::InLayoutsFolder(const QString &layoutPath)
{
    return QFileInfo(inLayoutsFolder(layoutPath)).isFile();
}

QString OutputConfigStore::CopyToLayoutsFolder(const QString &layoutPath)
{
    const QString target = inLayoutsFolder(layoutPath);
    // QFile::copy does not overwrite, so copying onto an existing file fails; an empty string
    // tells the caller the copy failed.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(layoutPath, target)) {
        core::LogError(QStringLiteral("TfrmArqSaida"), QStringLiteral("Falha ao gravar arquivo"), target);
        return {};
    }
    return target;
}

QString OutputConfigStore::LayoutProblem(const QString &layoutPath)
{
    const QString path = OutputFileWriter::canonicalPath(layoutPath);
    // A missing file and a layout that does not load give different texts; an empty return means
    // the layout loads.
    if (layoutPath.trimmed().isEmpty() || !QFileInfo(path).isFile())
        return core::Translate(QStringLiteral("O Arquivo de layout indicado nesta configuração não existe\rPor favor verifique"));
    const TVQ9Layout::LoadResult loaded = TVQ9Layout::LoadLayout(path);
    return loaded ? QString() : loaded.userText(layoutPath);
}

} // namespace q9::records
