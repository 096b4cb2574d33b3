/*
 * Tests translation at two levels. The first level is translateText on its own, driven by a fake
 * lookup that wraps each key in angle brackets, so each case shows which lines are asked for and
 * what comes back. The second level is a full TVQ9Idioma backed by the engine library and XML
 * language files written to a scratch directory. The engine cases cover loading and failed loads,
 * the engine's states, rows added for missing lines, and installing the object so that
 * q9::core::Translate and TranslateFill pass through it until the object is destroyed.
 */
#include "core/translate.h"
#include "i18n/tvq9idioma.h"
#include "i18ntestdata.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using q9::i18n::TVQ9Idioma;
using q9::test::fileBytes;
using q9::test::writeLanguageFile;

namespace {

// Lines are split on carriage return only, which is why the "Um\nainda um" case stays one line and
// one key.
const QChar CR(13);

// Joins UTF-8 parts with CR, e.g. lines({"a", "", "b"}) gives "a\r\rb", so an empty part becomes a
// blank line between two CRs.
QString lines(std::initializer_list<const char *> parts)
{
    QStringList list;
    for (const char *p : parts)
        list << QString::fromUtf8(p);
    return list.join(CR);
}

} // namespace

TEST(TVQ9IdiomaLines, LooksEachLineUpWithoutColonsAndAmpersands)
{
    // Each row pairs an input with the exact keys the lookup must be asked for, in order, and with
    // the result when every lookup answers "<key>".
    const struct Case {
        QString text;
        QStringList keys;   // looked up, in order
        QString expected;   // with a lookup that answers "<key>"
    } cases[] = {
        {QStringLiteral("Tempo:"), {QStringLiteral("Tempo")}, QStringLiteral("<Tempo>")},
        {QStringLiteral("&Fechar"), {QStringLiteral("Fechar")}, QStringLiteral("<Fechar>")},
        {QStringLiteral("Hora: 10:30 &&"), {QStringLiteral("Hora 1030 ")}, QStringLiteral("<Hora 1030 >")},
        {lines({"Linha um", "Linha dois"}), {QStringLiteral("Linha um"), QStringLiteral("Linha dois")},
         lines({"<Linha um>", "<Linha dois>"})},
        {lines({"Um", "", "  ", "Dois", ""}), {QStringLiteral("Um"), QStringLiteral("Dois")}, lines({"<Um>", "<Dois>"})},
        {QStringLiteral("Um\nainda um"), {QStringLiteral("Um\nainda um")}, QStringLiteral("<Um\nainda um>")},
        // never looked up
        {QStringLiteral("1234"), {}, QStringLiteral("1234")},
        {QStringLiteral(" 12 34 "), {}, QStringLiteral(" 12 34 ")},
        {QStringLiteral("-"), {}, QStringLiteral("-")},
        {QStringLiteral("..."), {}, QStringLiteral("...")},
        {lines({"Versão", "7076", "-"}), {QStringLiteral("Versão")}, lines({"<Versão>", "7076", "-"})},
        {QString(), {}, QString()},
        {QStringLiteral("   "), {}, QString()},
        // looked up: not only digits, or not exactly "-" / "..."
        {QStringLiteral("12:30"), {QStringLiteral("1230")}, QStringLiteral("<1230>")},
        {QStringLiteral("-1"), {QStringLiteral("-1")}, QStringLiteral("<-1>")},
        {QStringLiteral("Aguarde..."), {QStringLiteral("Aguarde...")}, QStringLiteral("<Aguarde...>")},
    };
    // Traced: "Hora: 10:30 &&" loses every colon and ampersand, so its single key is "Hora 1030 "
    // with the trailing space kept. Blank and space-only lines are neither looked up nor kept in
    // the result, which is why "   " gives an empty string.
    for (const Case &c : cases) {
        QStringList asked;
        // The lookup logs every key it receives. A line that passes verbatim (only digits and
        // spaces, or exactly "-" or "...") is therefore missing from asked as well as unchanged in
        // the result.
        const QString result = TVQ9Idioma::translateText(c.text, [&](const QString &key) {
            asked << key;
            return std::optional<QString>(QLatin1Char('<') + key + QLatin1Char('>'));
        });
        // Comparing asked to keys checks both which lines reach the lookup and in what order. The
        // input is printed so a failing row can be found.
        EXPECT_EQ(asked, c.keys) << qPrintable(c.text);
        EXPECT_EQ(result, c.expected) << qPrintable(c.text);
    }
}

// One nullopt from any line makes the whole original text come back, colons included, with no
// partial result. An empty answer instead keeps that line's key, with its colon already removed.
TEST(TVQ9IdiomaLines, AnyFailedLookupGivesTheTextBackAndAnEmptyAnswerKeepsTheKey)
{
    const QString text = lines({"Um:", "Dois"});
    const QString failed = TVQ9Idioma::translateText(text, [](const QString &key) {
        // "Um:" is answered with "One" but "Dois" fails, so the expected result is the input
        // unchanged even though the first line had a translation.
        return key == QLatin1String("Dois") ? std::nullopt : std::optional<QString>(QStringLiteral("One"));
    });
    EXPECT_EQ(failed, text);
    const QString empty = TVQ9Idioma::translateText(text, [](const QString &) { return std::optional<QString>(QString()); });
    EXPECT_EQ(empty, lines({"Um", "Dois"}));
}

// m_eng is initialised after m_env because of member order, so path() is called on an environment
// that already exists.
class TVQ9IdiomaEngine : public ::testing::Test
{
protected:
    q9::test::TestEnv m_env;
    QString m_eng = m_env.path(QStringLiteral("eng.xml"));
};

TEST_F(TVQ9IdiomaEngine, TranslatesThroughTheEngineAndRecordsMissingLines)
{
    ASSERT_TRUE(writeLanguageFile(m_eng, {{QStringLiteral("Tempo"), QStringLiteral("Time:")},
                                          {QStringLiteral("Fechar"), QStringLiteral("Close")}}));
    // The engine library is loaded from a build-defined path. It must report Ready before any
    // translation is checked; otherwise errorString() is printed.
    TVQ9Idioma idioma(QStringLiteral(VQ9_LANGENGINE_PATH));
    ASSERT_EQ(idioma.state(), TVQ9Idioma::EngineState::Ready) << qPrintable(idioma.errorString());
    // Before LoadLanguage the text is returned as given, colon kept, even though the engine is
    // ready.
    EXPECT_EQ(idioma.Translate(QStringLiteral("Tempo:")), QStringLiteral("Tempo:")); // nothing loaded yet
    ASSERT_TRUE(idioma.LoadLanguage(m_eng));

    EXPECT_EQ(idioma.Translate(QStringLiteral("Tempo:")), QStringLiteral("Time:"));
    // The blank middle line is dropped. "Tempo" without a colon still maps to "Time:", because the
    // file's translation carries its own colon.
    EXPECT_EQ(idioma.Translate(lines({"&Fechar", "", "Tempo"})), lines({"Close", "Time:"}));
    // "Novo texto:" has no row, so the key without its colon is returned and a row whose ID and
    // TRADUCAO are both that key is added to the file. The second call must find that row rather
    // than add another, hence the count of exactly 1.
    EXPECT_EQ(idioma.Translate(QStringLiteral("Novo texto:")), QStringLiteral("Novo texto"));
    EXPECT_EQ(idioma.Translate(QStringLiteral("Novo texto:")), QStringLiteral("Novo texto"));
    const QByteArray before = fileBytes(m_eng);
    EXPECT_EQ(before.count("ID=\"Novo texto\" TRADUCAO=\"Novo texto\""), 1);
    // Verbatim texts are neither translated nor recorded: the file's bytes must equal the snapshot
    // taken before this loop.
    for (const char *verbatim : {"2026", " 1 2 ", "-", "..."})
        EXPECT_EQ(idioma.Translate(QString::fromUtf8(verbatim)), QString::fromUtf8(verbatim));
    EXPECT_EQ(fileBytes(m_eng), before);

    // Installed, it is what every shown text passes through, until it goes.
    {
        // The inner scope ends this object's life. After the block, q9::core::Translate is
        // expected to return the text as written, so destruction undoes install().
        TVQ9Idioma installed(QStringLiteral(VQ9_LANGENGINE_PATH));
        ASSERT_TRUE(installed.LoadLanguage(m_eng));
        installed.install();
        EXPECT_EQ(q9::core::Translate(QStringLiteral("Fechar")), QStringLiteral("Close"));
    }
    EXPECT_EQ(q9::core::Translate(QStringLiteral("Fechar")), QStringLiteral("Fechar"));
}

// Cutting 30 bytes off a valid file leaves XML the loader rejects. The failed load must write
// nothing back, and the same object must still accept a good file afterwards.
TEST_F(TVQ9IdiomaEngine, AnUnreadableLanguageFileLeavesTextsAsWritten)
{
    ASSERT_TRUE(writeLanguageFile(m_eng, {{QStringLiteral("Fechar"), QStringLiteral("Close")}}));
    QByteArray truncated = fileBytes(m_eng);
    truncated.chop(30);
    const QString broken = m_env.path(QStringLiteral("broken.xml"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(truncated) == truncated.size());
    file.close();

    TVQ9Idioma idioma(QStringLiteral(VQ9_LANGENGINE_PATH));
    EXPECT_FALSE(idioma.LoadLanguage(broken));
    EXPECT_EQ(idioma.Translate(QStringLiteral("&Fechar:")), QStringLiteral("&Fechar:"));
    EXPECT_EQ(fileBytes(broken), truncated);
    // Loading another language afterwards works.
    EXPECT_TRUE(idioma.LoadLanguage(m_eng));
    EXPECT_EQ(idioma.Translate(QStringLiteral("&Fechar:")), QStringLiteral("Close"));
}

// An absent path and an empty path both give Missing. A file that exists but is not a library
// gives Unloadable with a non-empty error. Such an object refuses language files and leaves text
// as written, ampersand included.
TEST_F(TVQ9IdiomaEngine, AMissingEngineIsReportedAndABrokenOneRunsUntranslated)
{
    TVQ9Idioma missing(m_env.path(QStringLiteral("libvlgvelmar.so")));
    EXPECT_EQ(missing.state(), TVQ9Idioma::EngineState::Missing);
    TVQ9Idioma none{QString()};
    EXPECT_EQ(none.state(), TVQ9Idioma::EngineState::Missing);

    // mkpath is needed because the fake/ subdirectory must exist before QFile can create the file
    // inside it.
    const QString fake = m_env.path(QStringLiteral("fake/libvlgvelmar.so"));
    ASSERT_TRUE(QDir().mkpath(m_env.path(QStringLiteral("fake"))));
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not a library") > 0);
    file.close();
    TVQ9Idioma broken(fake);
    EXPECT_EQ(broken.state(), TVQ9Idioma::EngineState::Unloadable);
    EXPECT_FALSE(broken.errorString().isEmpty());
    ASSERT_TRUE(writeLanguageFile(m_eng, {{QStringLiteral("Fechar"), QStringLiteral("Close")}}));
    EXPECT_FALSE(broken.LoadLanguage(m_eng));
    EXPECT_EQ(broken.Translate(QStringLiteral("&Fechar")), QStringLiteral("&Fechar"));
    EXPECT_EQ(TVQ9Idioma::engineFileName(), QStringLiteral("libvlgvelmar.so"));
}

TEST_F(TVQ9IdiomaEngine, TheShippedLanguageFilesLoadAndTranslate)
{
    const struct Case { const char *file; QString fechar; QString question; } cases[] = {
        {"ptbrasil.xml", QStringLiteral("Fechar"), QStringLiteral("Deseja restaurar a configuração padrão?")},
        {"espan.xml", QStringLiteral("Cerrar"), QStringLiteral("¿Desea restaurar la configuración predeterminada?")},
        {"eng.xml", QStringLiteral("Close"), QStringLiteral("Do you want to restore the default settings?")},
    };
    // One object is reused for every language, so each LoadLanguage must replace the previous
    // language's rows.
    TVQ9Idioma idioma(QStringLiteral(VQ9_LANGENGINE_PATH));
    for (const Case &c : cases) {
        // A copy: the translator adds what it misses to the file it reads.
        const QString copy = m_env.path(QString::fromUtf8(c.file));
        // The shipped file is copied from the build-defined language directory; only the copy is
        // loaded.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VQ9_LANG_DIR "/") + QString::fromUtf8(c.file), copy));
        const QByteArray shipped = fileBytes(copy);
        ASSERT_TRUE(idioma.LoadLanguage(copy)) << c.file;
        EXPECT_EQ(idioma.Translate(QStringLiteral("&Fechar")), c.fechar) << c.file;
        // The two lines are separated by a blank line ("\r\r"). Since translation drops blank
        // lines, section index 1 of the output is the translated question and not an empty field.
        const QString message = QStringLiteral("Ocorreu uma falha de conexão com o Banco de Dados.\r\r"
                                               "Deseja restaurar a configuração padrão?");
        EXPECT_EQ(idioma.Translate(message).section(QChar(13), 1), c.question) << c.file;
        // The unchanged bytes show that both lines of the message and "Fechar" were already rows
        // of the shipped file, since a missing line would have been appended.
        EXPECT_EQ(fileBytes(copy), shipped) << c.file;
    }
}

// Placeholders in the translated format are filled by position whatever their letter. In row one
// "9" fills a %s, and a surplus third value fills the trailing %d. Placeholders beyond the values,
// and foreign ones such as %n, stay as written; in row three the one value "gravar %s" fills the
// first %s, and the second %s remains.
TEST_F(TVQ9IdiomaEngine, FillInTextsTakeTheirValuesAndLeaveForeignPlaceholdersAsWritten)
{
    ASSERT_TRUE(writeLanguageFile(m_eng, {{QStringLiteral("Recebidos %s de %d"), QStringLiteral("%n %s %s %d")},
                                          {QStringLiteral("Falha ao %s"), QStringLiteral("Failed to %s (%s)")},
                                          {QStringLiteral("IP:%s:%d"), QStringLiteral("IP:%s:%d")}}));
    TVQ9Idioma idioma(QStringLiteral(VQ9_LANGENGINE_PATH));
    ASSERT_TRUE(idioma.LoadLanguage(m_eng));
    idioma.install();

    const struct Case {
        const char *text;
        QStringList values;
        const char *expected;
    } cases[] = {
        {"Recebidos %s de %d", {"5", "9"}, "%n 5 9 %d"},
        {"Recebidos %s de %d", {"5", "9", "%n"}, "%n 5 9 %n"},
        {"Falha ao %s", {"gravar %s"}, "Failed to gravar %s (%s)"},
        {"IP:%s:%d", {"198.51.100.7", "3000"}, "IP:198.51.100.7:3000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q9::core::TranslateFill(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.expected)) << c.text;
}

// TranslateFill looks a format up whole, colons and CR breaks included, so "IP:%s:%d" must hit its
// own row and not "IP%s%d". A format without a row keeps its colon, unlike Translate, which drops
// it.
TEST_F(TVQ9IdiomaEngine, FillInFormatsAreLookedUpWholeWithTheirColonsAndLineBreaks)
{
    // Rows keyed as the line rules would cut the texts must not be the ones used.
    ASSERT_TRUE(writeLanguageFile(m_eng, {{QStringLiteral("IP:%s:%d"), QStringLiteral("Address %s, port %d")},
                                          {QStringLiteral("IP%s%d"), QStringLiteral("wrong %s %d")},
                                          {lines({"Modo: %s", "Mudar para %s?"}), lines({"Mode: %s", "Change to %s?"})},
                                          {QStringLiteral("Modo %s"), QStringLiteral("wrong %s")}}));
    TVQ9Idioma idioma(QStringLiteral(VQ9_LANGENGINE_PATH));
    ASSERT_TRUE(idioma.LoadLanguage(m_eng));
    idioma.install();

    const struct Case {
        QString format;
        QStringList values;
        QString expected;
    } cases[] = {
        {QStringLiteral("IP:%s:%d"), {QStringLiteral("127.0.0.1"), QStringLiteral("42473")},
         QStringLiteral("Address 127.0.0.1, port 42473")},
        {lines({"Modo: %s", "Mudar para %s?"}), {QStringLiteral("A"), QStringLiteral("B")}, lines({"Mode: A", "Change to B?"})},
        // A format the file lacks is shown as written, colons and all.
        {QStringLiteral("Porta: %d"), {QStringLiteral("3000")}, QStringLiteral("Porta: 3000")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q9::core::TranslateFill(c.format, c.values), c.expected) << qPrintable(c.format);
}
