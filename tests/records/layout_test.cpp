/*
 * Covers how an output layout turns one punch into a text line, which punches an output
 * configuration accepts, and how layout files are saved, loaded, validated and installed.
 * FormatLine takes a LayoutRecord, usually DefaultLayout with sections switched off or moved, plus
 * a punch built by entryPunch, and returns the text and whether every field could be built. The
 * file tests write and read layouts through TVQ9Layout and LayoutDocument in a temporary
 * environment, checking sizes that are accepted or refused.
 */
#include "core/paths.h"
#include "records/layoutdocument.h"
#include "records/tvq9layout.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace q9::records;

namespace {

// A turned entry punch on device 1 with badge 1234, function 255 and flag 4, the base that tests
// change one field at a time.
TMarcacao entryPunch()
{
    TMarcacao p;
    p.NumeroEquipamento = 1;
    p.Registro.Matricula = QStringLiteral("1234");
    p.Registro.DataHora = QDateTime(QDate(2024, 3, 14), QTime(8, 5, 9));
    p.Registro.Funcao = 255;
    p.Registro.Flag = 4;
    return p;
}

// Returns false if the file cannot be opened or not every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(LayoutLine, DefaultLayoutGivesTheDocumentedLineByteForByte)
{
    const LayoutRecord layout = TVQ9Layout::DefaultLayout();
    TMarcacao punch = entryPunch();
    const TVQ9Layout::Line line = TVQ9Layout::FormatLine(layout, punch);
    EXPECT_TRUE(line.complete);
    // The default line is 49 characters: fields at fixed columns, with the badge zero-padded to 20
    // digits.
    EXPECT_EQ(line.text, QStringLiteral("01 N 0   14/03/2024 08:05:09 00000000000000001234"));
    EXPECT_EQ(line.text.size(), 49);

    punch.Registro.Funcao = 7;
    // Function 7 fills the three-character field at index 5 as F plus two digits.
    EXPECT_EQ(TVQ9Layout::FormatLine(layout, punch).text.mid(5, 3), QStringLiteral("F07"));

    // The mask shows each field's columns with its letter: R, S, F, D and M.
    EXPECT_EQ(TVQ9Layout::LayoutMask(layout),
              QStringLiteral("RR S FFF DDDDDDDDDDDDDDDDDDD MMMMMMMMMMMMMMMMMMMM"));
}

// Only D stays active, at position 1, so the line is exactly the formatted date.
TEST(LayoutLine, DateFormatsPlaceEveryPatternInAnyCaseAndCopyTheRest)
{
    struct Case
    {
        const char *format;
        QDateTime moment;
        const char *expected;
    };
    // Patterns match in any case, a two-letter year keeps the last two digits, year 987 is
    // zero-padded to 0987, and lone letters are copied as they are.
    const Case cases[] = {
        {"DD/MM/YYYY HH:NN:SS", QDateTime(QDate(2024, 3, 14), QTime(8, 5, 9)), "14/03/2024 08:05:09"},
        {"yymmdd-hhnnss", QDateTime(QDate(2009, 12, 1), QTime(23, 59, 0)), "091201-235900"},
        {"YYYY.DD x HH", QDateTime(QDate(987, 1, 2), QTime(0, 0, 0)), "0987.02 x 00"},
        {"Y-D-M", QDateTime(QDate(2024, 3, 14), QTime(8, 5, 9)), "Y-D-M"},
    };
    for (const Case &c : cases) {
        LayoutRecord layout = TVQ9Layout::DefaultLayout();
        for (LayoutSection *s : {&layout.R, &layout.M, &layout.F, &layout.S})
            s->Ativo = false;
        layout.D.Posicao = 1;
        layout.D.Formato = QString::fromLatin1(c.format);
        TMarcacao punch = entryPunch();
        punch.Registro.DataHora = c.moment;
        EXPECT_EQ(TVQ9Layout::FormatLine(layout, punch).text, QString::fromLatin1(c.expected)) << c.format;
    }
}

TEST(LayoutLine, MasksInsertOrSubstitute)
{
    struct Case { QString mask; QString badge; int width; QString expected; };
    // Each # takes the next digit; a run of * takes the value right-aligned and zero-padded, as
    // 1234 in six places gives 001234; with no mask a value longer than the width keeps its end,
    // as 123456789 in width 4 gives 6789.
    const Case cases[] = {
        {QStringLiteral("###.###-##"), QStringLiteral("12345678"), 8, QStringLiteral("123.456-78")},
        {QStringLiteral("XX******"), QStringLiteral("1234"), 8, QStringLiteral("XX001234")},
        {QStringLiteral("A#*"), QStringLiteral("1234"), 6, QStringLiteral("A01234")},  // mask shorter than the value
        {QString(), QStringLiteral("123456789"), 4, QStringLiteral("6789")},            // longer keeps its end
    };
    for (const Case &c : cases) {
        LayoutRecord layout = TVQ9Layout::DefaultLayout();
        for (LayoutSection *s : {&layout.R, &layout.D, &layout.F, &layout.S})
            s->Ativo = false;
        layout.M.Posicao = 1;
        layout.M.Largura = c.width;
        layout.M.Mascara = c.mask;
        TMarcacao punch = entryPunch();
        punch.Registro.Matricula = c.badge;
        EXPECT_EQ(TVQ9Layout::FormatLine(layout, punch).text, c.expected) << qPrintable(c.mask);
    }
}

// A field that cannot be built is left blank, the rest of the line is still written, and complete
// turns false.
TEST(LayoutLine, AFieldThatCannotBeBuiltIsLeftBlankAndTheLineReported)
{
    LayoutRecord layout = TVQ9Layout::DefaultLayout();
    layout.O.Ativo = true;
    layout.O.Posicao = 50;
    TMarcacao punch = entryPunch();
    // Function 150 cannot be formatted, so the F columns stay blank.
    punch.Registro.Funcao = 150;
    TVQ9Layout::Line line = TVQ9Layout::FormatLine(layout, punch);
    EXPECT_FALSE(line.complete);
    EXPECT_EQ(line.text, QStringLiteral("01 N     14/03/2024 08:05:09 00000000000000001234"));

    punch.Registro.Funcao = 255;
    punch.Registro.Controlador = 9;
    line = TVQ9Layout::FormatLine(layout, punch);
    EXPECT_FALSE(line.complete);
    // Controlador 9 cannot fill the O field at column 50, so nothing follows the 49 default
    // characters.
    EXPECT_EQ(line.text.size(), 49);

    punch.Registro.Controlador = 3;
    line = TVQ9Layout::FormatLine(layout, punch);
    EXPECT_TRUE(line.complete);
    // Controlador 3 appears as C03 starting at column 50.
    EXPECT_EQ(line.text.mid(49), QStringLiteral("C03"));
}

TEST(LayoutLine, PercentInTheLineLeavesTheIncrementIntact)
{
    LayoutRecord layout = TVQ9Layout::DefaultLayout();
    layout.I.Ativo = true;
    layout.I.Posicao = 52;
    layout.P.Ativo = true;
    layout.P.Posicao = 55;
    layout.P.Textos = {QStringLiteral("100%s%d")};
    // The increment fills columns 52 to 54 and the free text at 55 is copied as it is, so %s and
    // %d are not treated as format codes.
    const TVQ9Layout::Line line = TVQ9Layout::FormatLine(layout, entryPunch(), TVQ9Layout::IncrementText(1));
    EXPECT_TRUE(line.complete);
    EXPECT_EQ(line.text.mid(49), QStringLiteral("  01 100%s%d"));
}

TEST(LayoutLine, IncrementRunsFrom01To99ThenWrapsTo00)
{
    // After 99 the increment wraps to 0, and IncrementText writes two digits.
    EXPECT_EQ(TVQ9Layout::NextIncrement(0), 1);
    EXPECT_EQ(TVQ9Layout::NextIncrement(98), 99);
    EXPECT_EQ(TVQ9Layout::NextIncrement(99), 0);
    EXPECT_EQ(TVQ9Layout::IncrementText(TVQ9Layout::NextIncrement(0)), QStringLiteral("01"));
}

TEST(LayoutFilter, TypesFunctionsAndTurnsDecideWhichPunchesAFileGets)
{
    // Accepts only entries; the other configuration accepts only the functions listed in its
    // colon-separated string.
    TConfigSaida entriesOnly;
    entriesOnly.Tipos = TConfigSaida::TipoEntrada;
    TConfigSaida functionsOnly;
    functionsOnly.FuncaoExclusive = true;
    functionsOnly.Funcoes = QStringLiteral(":01:03");

    auto punch = [](auto change) {
        TMarcacao p = entryPunch();
        change(p.Registro);
        return p;
    };
    using R = q9::kernel::SRegistro;
    struct Case { const char *name; TMarcacao punch; const TConfigSaida *config; bool accepted; };
    // An entries-only configuration turns away exits, denied punches and unturned punches, shown
    // by Flag 0; a function-exclusive one turns away any function not listed, including 255.
    const Case cases[] = {
        {"turned entry", entryPunch(), &entriesOnly, true},
        {"exit", punch([](R &r) { r.Saida = true; }), &entriesOnly, false},
        {"denied", punch([](R &r) { r.Negado = true; r.TipoNegacao = 2; }), &entriesOnly, false},
        {"not turned", punch([](R &r) { r.Flag = 0; }), &entriesOnly, false},
        {"function 3 listed", punch([](R &r) { r.Funcao = 3; }), &functionsOnly, true},
        {"function 4 not listed", punch([](R &r) { r.Funcao = 4; }), &functionsOnly, false},
        {"no function", entryPunch(), &functionsOnly, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TVQ9Layout::Accepts(c.punch, *c.config), c.accepted) << c.name;

    TConfigSaida all;
    // With NaoGirou set, unturned punches and a denial with TipoNegacao 0 are accepted.
    all.NaoGirou = true;
    EXPECT_TRUE(TVQ9Layout::Accepts(punch([](R &r) { r.Flag = 0; }), all));
    EXPECT_TRUE(TVQ9Layout::Accepts(punch([](R &r) { r.Negado = true; r.TipoNegacao = 0; }), all));
}

TEST(LayoutFile, SavesAndLoadsTheRecordAndRefusesOtherFiles)
{
    q9::test::TestEnv env;
    LayoutRecord layout = TVQ9Layout::DefaultLayout();
    layout.M.Mascara = QStringLiteral("###.###-##");
    layout.P.Textos = {QStringLiteral("Ação")};
    const QString good = env.path(QStringLiteral("good.layQ9"));
    ASSERT_TRUE(TVQ9Layout::SaveLayout(good, layout));
    // A saved layout is always 1681 bytes, whatever its masks and texts.
    EXPECT_EQ(QFile(good).size(), 1681);
    const TVQ9Layout::LoadResult loaded = TVQ9Layout::LoadLayout(good);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.layout, layout);

    struct Case { QString name; qint64 size; TVQ9Layout::LoadError error; };
    // Sizes 362 and 974 are known earlier versions; any other wrong size, such as 1680, is
    // WrongSize; a missing file is Missing.
    const Case cases[] = {
        {QStringLiteral("old362.layQ9"), 362, TVQ9Layout::LoadError::OldVersion},
        {QStringLiteral("old974.layQ9"), 974, TVQ9Layout::LoadError::OldVersion},
        {QStringLiteral("other.layQ9"), 1680, TVQ9Layout::LoadError::WrongSize},
        {QStringLiteral("missing.layQ9"), -1, TVQ9Layout::LoadError::Missing},
    };
    for (const Case &c : cases) {
        const QString path = env.path(c.name);
        if (c.size >= 0) {
            ASSERT_TRUE(writeFile(path, QByteArray(c.size, '\1')));
        }
        EXPECT_EQ(TVQ9Layout::LoadLayout(path).error, c.error) << qPrintable(c.name);
    }
}

// A bad position or mask length read from the file is clamped to the field's limits and does not
// shift the fields after it.
TEST(LayoutFile, OutOfRangeLengthsAndPositionsAreClamped)
{
    QByteArray bytes = TVQ9Layout::DefaultLayout().toBytes();
    // Position 0 becomes 1, and a mask length of 200 is cut to the 20 bytes the mask occupies.
    bytes[1] = 0;                  // R position
    bytes[4] = char(200);          // R mask length beyond its 20 bytes
    bytes.replace(5, 20, QByteArray(20, '#'));
    const std::optional<LayoutRecord> layout = LayoutRecord::fromBytes(bytes);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->R.Posicao, 1);
    EXPECT_EQ(layout->R.Mascara, QString(20, u'#'));
    EXPECT_EQ(layout->C.Textos.value(0), QStringLiteral("S"));   // the next field is intact
}

TEST(LayoutFile, ShippedDefaultLayoutHoldsTheDefaults)
{
    // The layout shipped with the program must load and equal DefaultLayout.
    const TVQ9Layout::LoadResult shipped = TVQ9Layout::LoadLayout(QStringLiteral(Q9_SHIPPED_LAYOUT));
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped.layout, TVQ9Layout::DefaultLayout());
}

// EnsureDefaultLayout installs the shipped layout into the user's folder, but never replaces one
// already there.
TEST(LayoutFile, FirstStartInstallsTheShippedLayoutForTheDefaultConfiguration)
{
    q9::test::TestEnv env;
    // The shipped data directory points at the build's layout so EnsureDefaultLayout finds it; it
    // is reset at the end for other tests.
    q9::core::Paths::overrideShippedDataDir(QFileInfo(QStringLiteral(Q9_SHIPPED_LAYOUT)).absolutePath());
    const QString target = q9::core::Paths::userDataDir() + QStringLiteral("MeusLayouts/PadraoQ9.layQ9");
    EXPECT_TRUE(TVQ9Layout::EnsureDefaultLayout());
    EXPECT_TRUE(TVQ9Layout::LoadLayout(target));

    // The user's own layout under that name stays.
    LayoutRecord mine = TVQ9Layout::DefaultLayout();
    mine.C.Ativo = true;
    ASSERT_TRUE(TVQ9Layout::SaveLayout(target, mine));
    // A second call succeeds and leaves the user's layout, with C active, in place.
    EXPECT_TRUE(TVQ9Layout::EnsureDefaultLayout());
    EXPECT_EQ(TVQ9Layout::LoadLayout(target).layout, mine);
    q9::core::Paths::overrideShippedDataDir({});
}

// When Open fails, the document keeps its previous path and edits, so the next Save writes to that
// path and not to the refused file.
TEST(LayoutFile, AFileThatFailsToOpenIsNeverOverwrittenByTheNextSave)
{
    q9::test::TestEnv env;
    const QString mine = env.path(QStringLiteral("mine.layQ9"));
    const QString old = env.path(QStringLiteral("old.layQ9"));
    const QByteArray oldBytes(842, '\7');
    ASSERT_TRUE(writeFile(old, oldBytes));

    LayoutDocument doc;
    // A new document has no path, so Save fails until SaveAs gives it one.
    EXPECT_FALSE(doc.Save());             // no file yet
    ASSERT_TRUE(doc.SaveAs(mine));
    doc.layout().C.Ativo = true;
    // The 842-byte file is refused as an earlier version.
    EXPECT_FALSE(doc.Open(old));
    EXPECT_EQ(doc.path(), mine);
    EXPECT_TRUE(doc.layout().C.Ativo);    // the edits stay too
    ASSERT_TRUE(doc.Save());

    QFile refused(old);
    ASSERT_TRUE(refused.open(QIODevice::ReadOnly));
    EXPECT_EQ(refused.readAll(), oldBytes);
    EXPECT_TRUE(TVQ9Layout::LoadLayout(mine).layout.C.Ativo);
}
