// ".tQ9" template files: what is exported is imported back the same, and a
// damaged or foreign file is refused by name instead of reaching the database.
#include "biometrics/templatefiles.h"
#include "biometrics/templaterepository.h"
#include "kernel/templatestore.h"
#include "kernel/tkernel.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace q9::biometrics;
using q9::kernel::STemplateQ9;
using q9::kernel::TemplateStore;

namespace {

const QString kMatricula = QStringLiteral("00000000000000000042");

StoredTemplate stored(int dedo, bool master)
{
    StoredTemplate t;
    t.Matricula = kMatricula;
    t.Dedo = dedo;
    t.Master = master;
    t.Template = TemplateStore::sintetico(kMatricula, dedo, master ? 1 : 0);
    return t;
}

// Writes, or with no data reads back, one file of the folder.
QByteArray file(const QTemporaryDir &dir, const char *name, const QByteArray &data = {})
{
    QFile f(dir.filePath(QString::fromLatin1(name)));
    if (data.isEmpty())
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() ? data : QByteArray();
}

TEST(TemplateFiles, ExportedTemplatesComeBackEqualAndDamagedFilesAreRefusedByName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    q9::kernel::TKernel kernel;
    const TemplateFiles files(kernel);
    ASSERT_TRUE(files.exporta(dir.filePath(QStringLiteral("a.tQ9")), stored(0, false), 3));
    ASSERT_TRUE(files.exporta(dir.filePath(QStringLiteral("b.tQ9")), stored(9, true), 1));
    const QByteArray whole = file(dir, "a.tQ9");
    ASSERT_FALSE(whole.isEmpty());

    // Cut short, a damaged template inside a whole file, another kind of
    // file under the name, and a file that is not ".tQ9" at all (skipped).
    ASSERT_FALSE(file(dir, "c.tQ9", whole.left(whole.size() - 3)).isEmpty());
    QByteArray flipped = whole;
    flipped[flipped.size() - 12] = char(flipped[flipped.size() - 12] ^ 0x01);
    ASSERT_FALSE(file(dir, "d.tQ9", flipped).isEmpty());
    ASSERT_FALSE(file(dir, "e.tQ9", QByteArrayLiteral("VelmarQ9 layout\n")).isEmpty());
    ASSERT_FALSE(file(dir, "f.txt", whole).isEmpty());

    QList<STemplateQ9> saved;
    const TemplateImport r = files.importa(dir.path(), [&](const STemplateQ9 &t) {
        saved << t;
        return true;
    });
    EXPECT_EQ(saved, (QList<STemplateQ9>{{kMatricula, false, stored(0, false).Template, 3, 0},
                                         {kMatricula, true, stored(9, true).Template, 1, 9}}));
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.refused, (QStringList{"c.tQ9", "d.tQ9", "e.tQ9"}));
    EXPECT_EQ(r.shown, QStringLiteral("Importados 2 arquivos"));
    EXPECT_EQ(r.failure, QStringLiteral("Falha na operação"));

    // A file the database refuses is not counted as imported either.
    const TemplateImport refusedByStore =
        files.importa(dir.path(), [](const STemplateQ9 &t) { return !t.Master; });
    EXPECT_EQ(refusedByStore.imported, 1);
    EXPECT_EQ(refusedByStore.refused.size(), 4);
}

} // namespace
