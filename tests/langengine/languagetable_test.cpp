/*
 * Tests LanguageTable and its TVelmarLanguages wrapper: exact lookups, appending missing texts to
 * the file when addNotFound is set, replacing the file on save, encodings, rejection of malformed
 * or oversized packets, and large tables. LanguageFileTest writes eng.xml into its own TestEnv
 * before each test. Its rowsWithId reloads that file in a fresh table, so it counts what was
 * saved, not what is held in memory. Tests that need no file feed bytes straight to loadData.
 */
#include "langengine/languagetable.h"
#include "langengine/tvelmarlanguages.h"
#include "langtestdata.h"
#include "support/testenv.h"

#include <QDir>
#include <unistd.h>
#include <QFile>
#include <gtest/gtest.h>

using q9::langengine::LanguageRow;
using q9::langengine::LanguageTable;
using q9::langengine::TVelmarLanguages;
using q9::test::languagePacket;
using q9::test::readBytes;
using q9::test::writeBytes;
using Result = TVelmarLanguages::Result;

namespace {

// The CODs 1, 2, 3 and 7 leave a gap, so an appended row must follow the highest COD (7 gives 8),
// not the row count. Row 3 has an empty TRADUCAO. Row 7 carries XML entities that must decode to
// plain quotes, angle brackets and an ampersand.
const QByteArray kEnglishRows =
    "<ROW COD=\"1\" ID=\"Tempo\" TRADUCAO=\"Time\"/>\n"
    "<ROW COD=\"2\" ID=\"Configuração de Banco de Dados\" TRADUCAO=\"Database settings\"/>\n"
    "<ROW COD=\"3\" ID=\"Sem tradução\" TRADUCAO=\"\"/>\n"
    "<ROW COD=\"7\" ID=\"Aspas &quot;e&quot; &lt;sinais&gt; &amp;\" TRADUCAO=\"Quotes &quot;and&quot; &lt;signs&gt; &amp;\"/>\n";

class LanguageFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = m_env.path(QStringLiteral("eng.xml"));
        // ASSERT in SetUp stops the test before its body if the packet cannot be written.
        ASSERT_TRUE(writeBytes(m_path, languagePacket(kEnglishRows)));
    }

    // A fresh LanguageTable is loaded on each call, so the count reflects the file on disk. If the
    // load fails, the EXPECT records it and the count is 0.
    int rowsWithId(const QString &id) const
    {
        LanguageTable table;
        EXPECT_TRUE(table.load(m_path));
        int n = 0;
        for (const LanguageRow &row : table.rows())
            n += row.id == id ? 1 : 0;
        return n;
    }

    q9::test::TestEnv m_env;
    QString m_path;
};

} // namespace

TEST_F(LanguageFileTest, LooksTextsUpExactlyAndCaseSensitively)
{
    TVelmarLanguages languages(m_path);
    ASSERT_TRUE(languages.isLoaded());
    // Matching is exact: "tempo" differs in case and "Tempo " has a trailing space, so both miss.
    // The entity row matches its decoded text. A miss still returns Ok, with an empty out.
    const struct Case { QString id; QString expected; } cases[] = {
        {QStringLiteral("Tempo"), QStringLiteral("Time")},
        {QStringLiteral("Configuração de Banco de Dados"), QStringLiteral("Database settings")},
        {QStringLiteral("Aspas \"e\" <sinais> &"), QStringLiteral("Quotes \"and\" <signs> &")},
        {QStringLiteral("tempo"), QString()},
        {QStringLiteral("Tempo "), QString()},
        {QStringLiteral("Sem tradução"), QString()}, // an empty translation counts as missing
    };
    for (const Case &c : cases) {
        QString out;
        EXPECT_EQ(languages.Traducao(c.id, out), Result::Ok) << qPrintable(c.id);
        EXPECT_EQ(out, c.expected) << qPrintable(c.id);
    }
}

TEST_F(LanguageFileTest, WithoutAddNotFoundAMissingTextLeavesTheFileAlone)
{
    const QByteArray before = readBytes(m_path);
    TVelmarLanguages languages(m_path);
    // out starts non-empty to prove that a miss clears it rather than leaving it as it was.
    QString out = QStringLiteral("x");
    EXPECT_EQ(languages.Traducao(QStringLiteral("Coletar todos agora"), out), Result::Ok);
    EXPECT_TRUE(out.isEmpty());
    // With addNotFound off, a miss must leave the file byte for byte as it was.
    EXPECT_EQ(readBytes(m_path), before);
}

TEST_F(LanguageFileTest, AddNotFoundAppendsAMissingTextOnceAndFindsItAgain)
{
    TVelmarLanguages languages(m_path);
    languages.setAddNotFound(true);
    const QString text = QStringLiteral("Coletar todos agora");
    // Each pass looks up the same missing text. The first pass appends it with itself as
    // translation; the next two must find that row rather than append again, so rowsWithId later
    // gives 1.
    for (int i = 0; i < 3; ++i) {
        QString out;
        EXPECT_EQ(languages.Traducao(text, out), Result::Ok);
        EXPECT_EQ(out, text);
    }
    EXPECT_EQ(rowsWithId(text), 1);

    // The file is replaced, never rewritten in place: a reader that still holds
    // the old file (here a second link to it) keeps seeing it whole.
    const QString link = m_env.path(QStringLiteral("eng-old.xml"));
    // A POSIX hard link gives the same file a second name. Rewriting m_path in place would change
    // what the link reads. Replacing m_path with a new file leaves the link on the old contents.
    ASSERT_EQ(::link(QFile::encodeName(m_path).constData(), QFile::encodeName(link).constData()), 0);
    const QByteArray old = readBytes(link);
    QString out;
    // Another missing text forces a second save, after which the two names must differ.
    EXPECT_EQ(languages.Traducao(QStringLiteral("Outro texto"), out), Result::Ok);
    EXPECT_EQ(readBytes(link), old);
    EXPECT_NE(readBytes(m_path), old);

    LanguageTable reread;
    ASSERT_TRUE(reread.load(m_path));
    const LanguageRow *row = reread.find(text);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->traducao, text);
    // The highest COD in kEnglishRows is 7, so the first appended row gets 7 + 1 = 8, although
    // only four rows existed.
    EXPECT_EQ(row->cod, 8); // after the highest COD in the file
    EXPECT_EQ(reread.rows().size(), 6);
    EXPECT_EQ(reread.find(QStringLiteral("Tempo"))->traducao, QStringLiteral("Time"));
}

TEST_F(LanguageFileTest, AnEmptyTranslationGetsOneFilledRowNotOnePerCall)
{
    TVelmarLanguages languages(m_path);
    languages.setAddNotFound(true);
    const QString text = QStringLiteral("Sem tradução");
    for (int i = 0; i < 4; ++i) {
        QString out;
        EXPECT_EQ(languages.Traducao(text, out), Result::Ok);
        EXPECT_EQ(out, text);
    }
    // The original row with an empty TRADUCAO stays, and one filled row is appended. Later calls
    // find the appended row, so four calls give 2 rows, not 5.
    EXPECT_EQ(rowsWithId(text), 2);

    // A translator later fills the first row: it wins over the appended one.
    QByteArray data = readBytes(m_path);
    // Only the original row has exactly these attributes; the appended row's TRADUCAO equals its
    // ID, so only the first row is filled.
    data.replace("ID=\"Sem tradução\" TRADUCAO=\"\"", "ID=\"Sem tradução\" TRADUCAO=\"Untranslated\"");
    ASSERT_TRUE(writeBytes(m_path, data));
    TVelmarLanguages again(m_path);
    QString out;
    again.Traducao(text, out);
    EXPECT_EQ(out, QStringLiteral("Untranslated"));
}

TEST_F(LanguageFileTest, TextsTheFieldCannotHoldAreAnsweredButNeverStored)
{
    const QByteArray before = readBytes(m_path);
    TVelmarLanguages languages(m_path);
    languages.setAddNotFound(true);
    // None of these can be stored: a null string, 401 characters against the field WIDTH of 400,
    // text with a bell and a NUL, and a lone high surrogate. Each must come back unchanged with Ok
    // on both calls, and the file must keep its bytes.
    const QString cases[] = {
        QString(),
        QString(401, QLatin1Char('a')),
        QStringLiteral("bell\aand nul") + QChar(0),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogate"),
    };
    for (const QString &id : cases) {
        for (int i = 0; i < 2; ++i) {
            QString out;
            EXPECT_EQ(languages.Traducao(id, out), Result::Ok);
            EXPECT_EQ(out, id);
        }
    }
    EXPECT_EQ(readBytes(m_path), before);

    // Exactly 400 characters is still stored, although its UTF-8 form is 800 bytes, so the limit
    // counts characters.
    const QString longest(400, QChar(0x00E7));
    QString out;
    EXPECT_EQ(languages.Traducao(longest, out), Result::Ok);
    EXPECT_EQ(rowsWithId(longest), 1);
}

TEST_F(LanguageFileTest, SavedTablesRoundTripEveryCharacter)
{
    LanguageTable table;
    ASSERT_TRUE(table.load(m_path));
    // CR, LF, tab, XML-special characters, accented letters, the euro sign and a valid surrogate
    // pair must all survive save and reload. The translation's outer spaces must not be trimmed.
    const QString id = QStringLiteral("Linha 1\rLinha 2\n\tTab & <b> \"q\" 'a' ção €") + QChar(0xD83D) + QChar(0xDE00);
    ASSERT_TRUE(table.append(id, QStringLiteral("  leading and trailing  ")));
    ASSERT_TRUE(table.save());

    LanguageTable reread;
    ASSERT_TRUE(reread.load(m_path));
    ASSERT_EQ(reread.rows().size(), table.rows().size());
    // Compared index by index, so save must keep both the row order and the COD values.
    for (qsizetype i = 0; i < table.rows().size(); ++i) {
        EXPECT_EQ(reread.rows().at(i).cod, table.rows().at(i).cod);
        EXPECT_EQ(reread.rows().at(i).id, table.rows().at(i).id);
        EXPECT_EQ(reread.rows().at(i).traducao, table.rows().at(i).traducao);
    }
    EXPECT_EQ(reread.find(id)->traducao, QStringLiteral("  leading and trailing  "));
    // Written as a data packet with the three fields, and no temporary left behind.
    const QByteArray written = readBytes(m_path);
    EXPECT_TRUE(written.contains("<FIELD attrname=\"COD\" fieldtype=\"i4\""));
    EXPECT_TRUE(written.contains("<FIELD attrname=\"TRADUCAO\" fieldtype=\"string\" WIDTH=\"400\"/>"));
    EXPECT_EQ(QDir(m_env.root()).entryList(QDir::Files), QStringList{QStringLiteral("eng.xml")});
}

TEST_F(LanguageFileTest, ATextThatCannotBeWrittenStaysInMemoryAndIsNotRetriedOnEveryCall)
{
    // The copy sits in its own subdirectory, so the directory can be deleted after loading and
    // every later save then fails.
    const QString dir = m_env.path(QStringLiteral("gone/"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("eng.xml");
    ASSERT_TRUE(QFile::copy(m_path, path));
    TVelmarLanguages languages(path);
    ASSERT_TRUE(languages.isLoaded());
    languages.setAddNotFound(true);
    ASSERT_TRUE(QDir(dir).removeRecursively());

    QString out;
    // The append cannot be written, so the call returns NotSaved, yet out still gets the text. The
    // next call returns Ok because the row stayed in memory and no new save is tried.
    EXPECT_EQ(languages.Traducao(QStringLiteral("Novo texto"), out), Result::NotSaved);
    EXPECT_EQ(out, QStringLiteral("Novo texto"));
    EXPECT_EQ(languages.Traducao(QStringLiteral("Novo texto"), out), Result::Ok);
    EXPECT_EQ(out, QStringLiteral("Novo texto"));
}

TEST(LanguageTable, ReadsUndeclaredWindows1252AndDeclaredSingleByteFiles)
{
    // "Ação" / "Acción" and a euro sign in Windows-1252 bytes.
    const QByteArray rows = "<ROW COD=\"1\" ID=\"A\xE7\xE3o \x80\" TRADUCAO=\"Acci\xF3n \x80\"/>\n";
    QByteArray declared = languagePacket(rows);
    // The same bytes are read once with no encoding declaration and once declared ISO-8859-1. Both
    // must yield the euro sign, so a declared single-byte file is read the same way as an
    // undeclared one.
    declared.replace("version=\"1.0\"", "version=\"1.0\" encoding=\"ISO-8859-1\"");
    for (const QByteArray &data : {languagePacket(rows), declared}) {
        LanguageTable table;
        ASSERT_TRUE(table.loadData(data));
        const LanguageRow *row = table.find(QStringLiteral("Ação €"));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->traducao, QStringLiteral("Acción €"));
    }
    // UTF-8 with a byte-order mark
    LanguageTable table;
    ASSERT_TRUE(table.loadData("\xEF\xBB\xBF" + languagePacket("<ROW COD=\"1\" ID=\"Ação\" TRADUCAO=\"Action\"/>")));
    EXPECT_EQ(table.find(QStringLiteral("Ação"))->traducao, QStringLiteral("Action"));
}

TEST(LanguageTable, RowsWithoutCodAreNumberedAfterTheHighest)
{
    LanguageTable table;
    ASSERT_TRUE(table.loadData(languagePacket("<ROW ID=\"a\" TRADUCAO=\"A\"/><ROW COD=\"5\" ID=\"b\" TRADUCAO=\"B\"/>"
                                              "<ROW COD=\"x\" ID=\"c\"/>")));
    ASSERT_EQ(table.rows().size(), 3);
    // Traced: the highest numeric COD is 5, and "x" is not a number. The rows lacking a valid COD
    // are numbered in file order: a gets 6 and c gets 7. The append that follows gets 8.
    EXPECT_EQ(table.rows().at(0).cod, 6);
    EXPECT_EQ(table.rows().at(1).cod, 5);
    EXPECT_EQ(table.rows().at(2).cod, 7);
    // c has no TRADUCAO attribute, so its translation is null, which is kept apart from empty.
    EXPECT_TRUE(table.rows().at(2).traducao.isNull());
    ASSERT_TRUE(table.append(QStringLiteral("d"), QStringLiteral("D")));
    EXPECT_EQ(table.rows().last().cod, 8);
    // A missing attribute stays missing when written back; an empty one stays empty.
    const QByteArray xml = table.toXml();
    EXPECT_TRUE(xml.contains("<ROW COD=\"7\" ID=\"c\"/>"));
}

TEST(LanguageTable, RejectsBadPacketsWithoutCrashingAndNeverRewritesThem)
{
    const QByteArray good = languagePacket("<ROW COD=\"1\" ID=\"Tempo\" TRADUCAO=\"Time\"/>\n");
    // Each case must make loadData fail, leave the table unopened and find nothing.
    const struct Case { const char *name; QByteArray data; } cases[] = {
        {"empty", QByteArray()},
        {"not xml", QByteArray("COD;ID;TRADUCAO\n1;Tempo;Time\n")},
        {"binary", QByteArray("\x00\xFF\xFE\x01<\x00>", 7)},
        {"wrong root", QByteArray("<?xml version=\"1.0\"?><TABLE><ROW ID=\"a\" TRADUCAO=\"b\"/></TABLE>")},
        {"no fields", QByteArray("<DATAPACKET><ROWDATA><ROW ID=\"a\" TRADUCAO=\"b\"/></ROWDATA></DATAPACKET>")},
        {"no TRADUCAO field", QByteArray(good).replace("attrname=\"TRADUCAO\"", "attrname=\"OTHER\"")},
        {"unclosed attribute", QByteArray(good).replace("ID=\"Tempo\"", "ID=\"Tempo")},
        {"mismatched tags", QByteArray(good).replace("</ROWDATA>", "</ROWS>")},
        {"two roots", good + "<DATAPACKET/>"},
        {"undefined entity", QByteArray(good).replace("Time", "&time;")},
        {"declared utf-8, bad bytes", QByteArray(good).replace("standalone", "encoding=\"UTF-8\" standalone").replace("Time", "T\xE9")},
    };
    for (const Case &c : cases) {
        LanguageTable table;
        EXPECT_FALSE(table.loadData(c.data)) << c.name;
        EXPECT_FALSE(table.isOpen()) << c.name;
        EXPECT_EQ(table.find(QStringLiteral("Tempo")), nullptr) << c.name;
    }
    // Every truncation of a good packet is refused as a whole.
    for (qsizetype cut = 0; cut < good.size() - 2; ++cut) {
        LanguageTable table;
        EXPECT_FALSE(table.loadData(good.left(cut))) << "cut at " << cut;
    }

    q9::test::TestEnv env;
    const QString path = env.path(QStringLiteral("espan.xml"));
    // Half of a good packet on disk: loading fails, and even with addNotFound the lookup returns
    // NotLoaded and the file keeps its truncated bytes.
    const QByteArray truncated = good.left(good.size() / 2);
    ASSERT_TRUE(writeBytes(path, truncated));
    TVelmarLanguages languages(path);
    EXPECT_FALSE(languages.isLoaded());
    languages.setAddNotFound(true);
    QString out;
    EXPECT_EQ(languages.Traducao(QStringLiteral("Tempo"), out), Result::NotLoaded);
    EXPECT_EQ(readBytes(path), truncated);
}

TEST(LanguageTable, RefusesMissingAndOversizedFiles)
{
    q9::test::TestEnv env;
    LanguageTable table;
    EXPECT_FALSE(table.load(env.path(QStringLiteral("missing.xml"))));
    // The requested name is kept even when the file does not exist.
    EXPECT_EQ(table.fileName(), env.path(QStringLiteral("missing.xml")));

    const QString huge = env.path(QStringLiteral("huge.xml"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write(languagePacket({})));
        // One byte over kMaxFileSize, so the load must refuse the file by its size alone.
        ASSERT_TRUE(file.resize(LanguageTable::kMaxFileSize + 1)); // sparse: no disk used
    }
    EXPECT_FALSE(table.load(huge));
    EXPECT_FALSE(table.isOpen());
}

TEST(LanguageTable, ReadsALargeTable)
{
    QByteArray rows;
    // 20000 rows with CODs 1..20000; a lookup near the end checks that every row was read.
    for (int i = 1; i <= 20000; ++i)
        rows += "<ROW COD=\"" + QByteArray::number(i) + "\" ID=\"texto " + QByteArray::number(i)
                + "\" TRADUCAO=\"text " + QByteArray::number(i) + "\"/>\n";
    LanguageTable table;
    ASSERT_TRUE(table.loadData(languagePacket(rows)));
    EXPECT_EQ(table.rows().size(), 20000);
    EXPECT_EQ(table.find(QStringLiteral("texto 19999"))->traducao, QStringLiteral("text 19999"));
}
