// The photo folder and its KV29 rows, on a real database.
#include "biometrics/photostore.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "support/testdatabase.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace q9::biometrics;
using q9::test::countAll;
using q9::test::valueOf;

namespace {

// A small solid frame, enough to be a non-empty image for captures and encodings.
QImage frame()
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Returns an empty array when the file cannot be opened, so a removed file reads as empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Encodes the frame in memory with Qt's writer for the given format, so real image content can be
// planted under any file name, letting extension and content disagree.
QByteArray encoded(const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    frame().save(&buffer, format);
    return bytes;
}

// Each test gets a Fotos/ folder under the user data directory; SetUp returns early, leaving
// m_folder empty, when the base fixture was skipped or failed.
class PhotoDb : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_folder = database().env().userDataDir() + QStringLiteral("Fotos/");
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }
    QString m_folder;
};

// Fto_1 and Fto_3 occupy numbers, so the capture takes 2, the smallest free; afterwards 1 to 3 are
// taken and the next path is Fto_4.
TEST_F(PhotoDb, CaptureTakesTheSmallestFreeNumberAndItsRowGetsAnEngineKey)
{
    writeFile(m_folder + QStringLiteral("Fto_1.bmp"), "x");
    writeFile(m_folder + QStringLiteral("Fto_3.bmp"), "x");
    PhotoStore store(dm(), m_folder);
    const PhotoOutcome out = store.saveCapture(5, frame());
    ASSERT_TRUE(out.ok) << out.shown.toStdString();
    EXPECT_EQ(out.path, m_folder + QStringLiteral("Fto_2.bmp"));
    // The message and the path are joined by a carriage return.
    EXPECT_EQ(out.shown, QStringLiteral("Imagem gravada com sucesso! A imagem foi armazenada na pasta:\r") + out.path);
    EXPECT_EQ(QImageReader(out.path).format(), QByteArray("bmp"));
    const auto rows = store.Fotos(5);
    ASSERT_EQ(rows.value.size(), 1);
    EXPECT_GT(rows.value[0].Code, 0);
    EXPECT_EQ(rows.value[0].Path, out.path);
    EXPECT_EQ(store.nextPhotoPath(), m_folder + QStringLiteral("Fto_4.bmp"));
}

TEST_F(PhotoDb, AFailedWriteLeavesNoRow)
{
    // The photo folder cannot be made: its parent is a file.
    const QString blocked = database().env().path(QStringLiteral("notadir"));
    // A plain file in place of a directory, so making Fotos/ beneath it fails.
    writeFile(blocked, "x");
    PhotoStore store(dm(), blocked + QStringLiteral("/Fotos/"));
    const PhotoOutcome out = store.saveCapture(5, frame());
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.shown, QString(kFalhaCaptura));
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV29")), 0);
    // An empty frame is no photo either.
    EXPECT_FALSE(PhotoStore(dm(), m_folder).saveCapture(5, QImage()).ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV29")), 0);
    // Confirms the empty-frame attempt wrote nothing into the folder.
    EXPECT_TRUE(QDir(m_folder).isEmpty());
}

TEST_F(PhotoDb, APathLongerThanTheColumnIsRefusedBeforeAnythingIsWritten)
{
    // The 140-character folder name pushes the full path past what KV29's path column holds; since
    // the refusal must come before any write, the folder stays empty.
    const QString deep = m_folder + QString(140, QLatin1Char('d')) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(deep));
    PhotoStore store(dm(), deep);
    const PhotoOutcome out = store.saveCapture(5, frame());
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.shown.startsWith(QStringLiteral("O caminho da imagem é longo demais"))) << out.shown.toStdString();
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV29")), 0);
    EXPECT_TRUE(QDir(deep).isEmpty());
}

TEST_F(PhotoDb, JpegIsRecognisedByContentAndBecomesANewBitmap)
{
    // camera.dat holds JPEG bytes without a JPEG extension, and retrato.jpg holds bitmap bytes, so
    // isJpeg must decide by content, not by name.
    const QString outside = database().env().path(QStringLiteral("camera.dat"));
    const QByteArray jpeg = encoded("JPG");
    writeFile(outside, jpeg);
    const QString bmpNamedJpg = database().env().path(QStringLiteral("retrato.jpg"));
    writeFile(bmpNamedJpg, encoded("BMP"));
    EXPECT_TRUE(PhotoStore::isJpeg(outside));
    EXPECT_FALSE(PhotoStore::isJpeg(bmpNamedJpg));

    PhotoStore store(dm(), m_folder);
    // Even with the third argument true, which moves a bitmap in the next test, a JPEG leaves the
    // original in place and the stored photo is a new bitmap at the next free number.
    const PhotoOutcome out = store.saveChosen(5, outside, true);
    ASSERT_TRUE(out.ok) << out.shown.toStdString();
    EXPECT_EQ(out.path, m_folder + QStringLiteral("Fto_1.bmp"));
    EXPECT_EQ(QImageReader(out.path).format(), QByteArray("bmp"));
    EXPECT_EQ(readAll(outside), jpeg) << "the chosen file stays as it was";
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV29_ST_PATHIMAGEM FROM KV29 WHERE KV29_NR_FUNCIONARIO = 5")).toString(),
              out.path);
}

TEST_F(PhotoDb, AMoveNeverOverwritesAndAKeptFileIsRecordedWhereItIs)
{
    const QString chosen = database().env().path(QStringLiteral("Ana.bmp"));
    writeFile(chosen, encoded("BMP"));
    // A different file already named Ana.bmp sits in the folder, so the move must take a numbered
    // name instead.
    writeFile(m_folder + QStringLiteral("Ana.bmp"), "someone else's");
    PhotoStore store(dm(), m_folder);
    const PhotoOutcome moved = store.saveChosen(5, chosen, true);
    ASSERT_TRUE(moved.ok);
    EXPECT_EQ(moved.path, m_folder + QStringLiteral("Fto_1.bmp"));
    EXPECT_EQ(readAll(m_folder + QStringLiteral("Ana.bmp")), QByteArray("someone else's"));
    EXPECT_FALSE(QFile::exists(chosen));

    const QString kept = database().env().path(QStringLiteral("Bia.bmp"));
    writeFile(kept, encoded("BMP"));
    // With false the file is not moved: the row records its own path, giving two KV29 rows in all.
    const PhotoOutcome stays = store.saveChosen(5, kept, false);
    ASSERT_TRUE(stays.ok);
    EXPECT_EQ(stays.path, kept);
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV29")), 2);
}

TEST_F(PhotoDb, DeletingAPhotoRemovesOnlyFilesOfThePhotoFolderThatNoOtherRowNames)
{
    PhotoStore store(dm(), m_folder);
    const QString own = m_folder + QStringLiteral("Fto_1.bmp");
    const QString shared = m_folder + QStringLiteral("Fto_2.bmp");
    const QString elsewhere = database().env().path(QStringLiteral("Casa.bmp"));
    // Only existence is checked, so two bytes of content are enough.
    for (const QString &p : {own, shared, elsewhere})
        writeFile(p, "BM");
    // Employee 5 names all three files; employee 6 also names the shared one.
    for (const auto &[who, path] : {std::pair{5, own}, std::pair{5, shared}, std::pair{5, elsewhere}, std::pair{6, shared}})
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV29 (KV29_NR_FUNCIONARIO, KV29_ST_PATHIMAGEM) VALUES (?, ?)"),
                                 {who, path}).ok);
    const auto mine = store.Fotos(5);
    ASSERT_EQ(mine.value.size(), 3);
    // Afterwards only employee 6's row is left, and only the unshared file inside the photo folder
    // is deleted.
    ASSERT_TRUE(store.remove(mine.value).ok);
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_TRUE(QFile::exists(shared)) << "another employee's row names it";
    EXPECT_TRUE(QFile::exists(elsewhere)) << "a photo kept outside the folder keeps its file";
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV29")), 1);

    // A row whose file is gone is not listed.
    QFile::remove(shared);
    // Employee 6's row still exists, yet Fotos skips it because its file is missing.
    EXPECT_TRUE(store.Fotos(6).value.isEmpty());
}

} // namespace
