/*
 * Stores employee photos as files in a photo folder, with one KV29 row linking each path to its
 * employee. Captured frames and chosen JPEG files become new numbered bitmaps; other chosen files
 * are referenced where they lie or moved into the folder. Each save pairs a file step with a row
 * insert and undoes the file step when the insert fails. Removal deletes the rows in one batch,
 * then only the files inside the folder that no row still names.
 */
#include "biometrics/photostore.h"

#include "core/errorlog.h"
#include "core/paths.h"
#include "core/translate.h"
#include "db/tdmmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

namespace q9::biometrics {

namespace {

PhotoOutcome failure(const QString &shown, core::BoxKind kind = core::BoxKind::ErrorOk)
{
    return {false, {}, shown, kind};
}

bool writeBitmap(const QImage &image, const QString &path)
{
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed save
    // leaves no partial bitmap.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&out, "BMP")) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

PhotoStore::PhotoStore(db::TdmMain &dm, QString folder) : m_dm(dm), m_folder(std::move(folder))
{
    // An empty folder falls back to Fotos under the user data directory; the trailing slash lets
    // file names be appended directly.
    if (m_folder.isEmpty())
        m_folder = core::Paths::userDataDir() + QStringLiteral("Fotos/");
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

QString PhotoStore::nextPhotoPath(const QString &suffix) const
{
    // Returns the first free name counting from 1, e.g. Fto_3 with the given suffix when Fto_1 and
    // Fto_2 already exist.
    for (int n = 1;; ++n) {
        const QString path = m_folder + QStringLiteral("Fto_%1.%2").arg(n).arg(suffix);
        if (!QFileInfo::exists(path))
            return path;
    }
}

db::ReadResult<QList<TItemFoto>> PhotoStore::Fotos(int employee)
{
    using Result = db::ReadResult<QList<TItemFoto>>;
    const db::QueryResult q = m_dm.OpenQuery(
        QStringLiteral("SELECT KV29_AT_COD, KV29_ST_PATHIMAGEM, KV29_NR_FUNCIONARIO FROM KV29 "
                       "WHERE KV29_NR_FUNCIONARIO = ? ORDER BY KV29_AT_COD"),
        {employee});
    if (!q)
        return Result::failure(q.error);
    QList<TItemFoto> list;
    for (int i = 0; i < q.rowCount(); ++i) {
        TItemFoto f{int(q.integer(i, QStringLiteral("KV29_AT_COD"))), employee,
                    q.text(i, QStringLiteral("KV29_ST_PATHIMAGEM"))};
        // Rows whose file is gone are skipped here but stay in the table.
        if (QFileInfo::exists(f.Path))
            list.append(f);
    }
    return Result::row(list);
}

PhotoOutcome PhotoStore::tooLong(const QString &path) const
{
    return failure(core::TranslateFill(kCaminhoLongo, {path}), core::BoxKind::WarningOk);
}

PhotoOutcome PhotoStore::storeBitmap(int employee, const QImage &image, const QString &successPrefix)
{
    const QString path = nextPhotoPath();
    // Checked before writing, so an over-long path creates neither a file nor a row.
    if (path.size() > kMaxPath)
        return tooLong(path);
    if (image.isNull() || !core::Paths::ensureDir(m_folder) || !writeBitmap(image, path)) {
        core::LogText(QStringLiteral("Photo not written: ") + path);
        return failure(core::Translate(kFalhaCaptura));
    }
    PhotoOutcome out = insertRow(employee, path, successPrefix + path);
    // The bitmap is deleted when the row cannot be inserted, so no written file lacks its row.
    if (!out.ok)
        QFile::remove(path);
    return out;
}

PhotoOutcome PhotoStore::saveCapture(int employee, const QImage &frame)
{
    return storeBitmap(employee, frame, core::Translate(kImagemGravadaPasta));
}

bool PhotoStore::isJpeg(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Compares the first three bytes with a fixed signature; an unreadable or shorter file does
    // not match.
    const QByteArray head = f.read(3);
    return head == QByteArray("\xFF\xD8\xFF", 3);
}

PhotoOutcome PhotoStore::saveChosen(int employee, const QString &file, bool move)
{
    const QString okText = core::Translate(kImagemGravada) + QStringLiteral("\r");
    // JPEG input is decoded and stored as a fresh bitmap whatever move says; the chosen file is
    // left in place.
    if (isJpeg(file)) {
        QImageReader reader(file);
        reader.setDecideFormatFromContent(true);
        return storeBitmap(employee, reader.read(), okText);
    }
    const QFileInfo chosen(file);
    // Without move, or when the file already lies in the photo folder, the row points at its
    // absolute path and nothing is copied.
    if (!move || insideFolder(file)) {
        const QString path = chosen.absoluteFilePath();
        if (path.size() > kMaxPath)
            return tooLong(path);
        return insertRow(employee, path, okText + path);
    }
    // Keeps its own name unless the folder already has one: never overwritten.
    QString target = m_folder + chosen.fileName();
    if (QFileInfo::exists(target))
        target = nextPhotoPath(chosen.suffix().isEmpty() ? QStringLiteral("bmp") : chosen.suffix());
    if (target.size() > kMaxPath)
        return tooLong(target);
    if (!core::Paths::ensureDir(m_folder) || !QFile::rename(chosen.absoluteFilePath(), target)) {
        core::LogText(QStringLiteral("Photo not moved: ") + file);
        return failure(core::Translate(kFalhaCaptura));
    }
    PhotoOutcome out = insertRow(employee, target, okText + target);
    // A failed insert moves the file back to where it was chosen from.
    if (!out.ok)
        QFile::rename(target, chosen.absoluteFilePath());
    return out;
}

PhotoOutcome PhotoStore::insertRow(int employee, const QString &path, const QString &successText)
{
    const db::ReadResult<qint64> key = m_dm.InsertReturningKey(
        QStringLiteral("INSERT INTO KV29 (KV29_NR_FUNCIONARIO, KV29_ST_PATHIMAGEM) VALUES (?, ?)"), {employee, path},
        QStringLiteral("KV29_AT_COD"));
    // A missing or non-positive key counts as a database failure, with the error text appended to
    // the message.
    if (!key || key.value <= 0)
        return failure(core::Translate(kProblemasBanco) + key.error);
    return {true, path, successText, core::BoxKind::InfoOk};
}

bool PhotoStore::insideFolder(const QString &path) const
{
    const QString dir = QFileInfo(path).absoluteDir().canonicalPath();
    // Compares canonical paths, so links and relative segments don't matter; a directory that
    // doesn't exist gives an empty path and is never inside.
    return !dir.isEmpty() && dir == QDir(m_folder).canonicalPath();
}

db::ExecResult PhotoStore::remove(const QList<TItemFoto> &photos)
{
    QList<db::SqlStatement> statements;
    QStringList paths;
    for (const TItemFoto &p : photos) {
        statements.append({QStringLiteral("DELETE FROM KV29 WHERE KV29_AT_COD = ?"), {p.Code}});
        paths.append(p.Path);
    }
    // An empty list succeeds with zero without touching the database.
    if (statements.isEmpty())
        return db::ExecResult::success(0);
    const db::ExecResult w = m_dm.ExecBatch(statements);
    // Files are looked at only after the batch succeeds, so a failed delete keeps every file.
    if (w)
        deleteUnreferenced(paths);
    return w;
}

void PhotoStore::deleteUnreferenced(const QStringList &paths)
{
    for (const QString &path : paths) {
        // Files outside the photo folder are never deleted, even when no row names them any more.
        if (!insideFolder(path))
            continue;
        const db::ReadResult<bool> unused = m_dm.IsEmptyResult(
            QStringLiteral("SELECT KV29_AT_COD FROM KV29 WHERE KV29_ST_PATHIMAGEM = ?"), {path});
        // A failed read keeps the file: a stray file is harmless, a lost photo is not.
        if (unused.ok && unused.value)
            QFile::remove(path);
    }
}

} // namespace q9::biometrics
