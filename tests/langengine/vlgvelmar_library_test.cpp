// The engine as the program meets it: loaded by file name, entry points
// resolved by name, and nothing else exported.
#include "langengine/vlgvelmarxml.h"
#include "langtestdata.h"
#include "support/testenv.h"

#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using q9::test::languagePacket;
using q9::test::readBytes;
using q9::test::writeBytes;

namespace {

// Loads the built engine library by path in each test and resolves every entry point by name. It
// then creates one engine, which TearDown releases.
class EngineLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // VQ9_LANGENGINE_PATH is a build macro naming the library file. errorString explains why a
        // load failed.
        m_library.setFileName(QStringLiteral(VQ9_LANGENGINE_PATH));
        ASSERT_TRUE(m_library.load()) << qPrintable(m_library.errorString());
        resolve(apiVersion, "vlgvelmarxml_ApiVersion");
        resolve(create, "vlgvelmarxml_Create");
        resolve(release, "vlgvelmarxml_Release");
        resolve(getFileName, "vlgvelmarxml_GetXMLFileName");
        resolve(putFileName, "vlgvelmarxml_PutXMLFileName");
        resolve(getTraducao, "vlgvelmarxml_GetTraducao");
        resolve(getAddNotFound, "vlgvelmarxml_GetAddNotFound");
        resolve(putAddNotFound, "vlgvelmarxml_PutAddNotFound");
        resolve(freeString, "vlgvelmarxml_FreeString");
        m_engine = create();
        ASSERT_NE(m_engine, nullptr);
    }
    void TearDown() override
    {
        // m_engine is still null if SetUp stopped before create.
        if (m_engine)
            release(m_engine);
    }

    template <typename Fn>
    void resolve(Fn &fn, const char *name)
    {
        // QLibrary::resolve returns an untyped function pointer; it is cast to the typed pointer
        // declared for that entry point.
        fn = reinterpret_cast<Fn>(m_library.resolve(name));
        ASSERT_NE(fn, nullptr) << name;
    }

    // Traducao as a pair (status, text).
    std::pair<int, QString> traducao(const QString &id)
    {
        // The id is passed as UTF-8. A null output becomes "<null>", so a missing string is told
        // apart from an empty one, and freeString releases the engine's buffer.
        char *value = nullptr;
        const int status = getTraducao(m_engine, id.toUtf8().constData(), &value);
        const QString text = value ? QString::fromUtf8(value) : QStringLiteral("<null>");
        freeString(value);
        return {status, text};
    }
    QString fileName()
    {
        char *value = nullptr;
        EXPECT_EQ(getFileName(m_engine, &value), VLGVELMARXML_OK);
        const QString text = QString::fromUtf8(value);
        freeString(value);
        return text;
    }
    int addNotFound()
    {
        // Starts at -1 so that an output the call never set shows up as a mismatch.
        int value = -1;
        EXPECT_EQ(getAddNotFound(m_engine, &value), VLGVELMARXML_OK);
        return value;
    }

    QLibrary m_library;
    vlgvelmarxml *m_engine = nullptr;
    vlgvelmarxml_ApiVersion_fn apiVersion = nullptr;
    vlgvelmarxml_Create_fn create = nullptr;
    vlgvelmarxml_Release_fn release = nullptr;
    vlgvelmarxml_GetXMLFileName_fn getFileName = nullptr;
    vlgvelmarxml_PutXMLFileName_fn putFileName = nullptr;
    vlgvelmarxml_GetTraducao_fn getTraducao = nullptr;
    vlgvelmarxml_GetAddNotFound_fn getAddNotFound = nullptr;
    vlgvelmarxml_PutAddNotFound_fn putAddNotFound = nullptr;
    vlgvelmarxml_FreeString_fn freeString = nullptr;
    q9::test::TestEnv m_env;
};

} // namespace

TEST_F(EngineLibrary, BeforeAnyFileItAnswersEmptyAndIgnoresAddNotFound)
{
    EXPECT_EQ(apiVersion(), VLGVELMARXML_API_VERSION);
    EXPECT_EQ(fileName(), QString());
    // With no file loaded, PutAddNotFound reports OK but the flag reads back 0, and lookups answer
    // OK with an empty string.
    EXPECT_EQ(putAddNotFound(m_engine, 1), VLGVELMARXML_OK);
    EXPECT_EQ(addNotFound(), 0);
    EXPECT_EQ(traducao(QStringLiteral("Tempo")), std::make_pair(int(VLGVELMARXML_OK), QString()));
}

TEST_F(EngineLibrary, TranslatesGrowsTheFileAndStartsOverWithEachFile)
{
    const QString eng = m_env.path(QStringLiteral("eng.xml"));
    const QString espan = m_env.path(QStringLiteral("espan.xml"));
    ASSERT_TRUE(writeBytes(eng, languagePacket("<ROW COD=\"1\" ID=\"Tempo\" TRADUCAO=\"Time\"/>")));
    ASSERT_TRUE(writeBytes(espan, languagePacket("<ROW COD=\"1\" ID=\"Tempo\" TRADUCAO=\"Tiempo\"/>")));

    // Loads eng.xml. Its name reads back as given, and a miss answers OK with an empty string
    // while addNotFound is off.
    EXPECT_EQ(putFileName(m_engine, eng.toUtf8().constData()), VLGVELMARXML_OK);
    EXPECT_EQ(fileName(), eng);
    EXPECT_EQ(traducao(QStringLiteral("Tempo")).second, QStringLiteral("Time"));
    EXPECT_EQ(traducao(QStringLiteral("Fechar")), std::make_pair(int(VLGVELMARXML_OK), QString()));
    ASSERT_EQ(putAddNotFound(m_engine, 1), VLGVELMARXML_OK);
    EXPECT_EQ(addNotFound(), 1);
    // With the flag on, the miss returns the text itself and the new row is written into eng.xml.
    EXPECT_EQ(traducao(QStringLiteral("Fechar")).second, QStringLiteral("Fechar"));
    EXPECT_TRUE(readBytes(eng).contains("ID=\"Fechar\" TRADUCAO=\"Fechar\""));

    // Each new file starts over: addNotFound returns to 0, and Fechar is missing in espan.xml. So
    // the appended row went only to eng.xml.
    EXPECT_EQ(putFileName(m_engine, espan.toUtf8().constData()), VLGVELMARXML_OK);
    EXPECT_EQ(addNotFound(), 0);
    EXPECT_EQ(traducao(QStringLiteral("Tempo")).second, QStringLiteral("Tiempo"));
    EXPECT_EQ(traducao(QStringLiteral("Fechar")).second, QString());
}

TEST_F(EngineLibrary, FailsCallsOnAnUnreadableFileAndOnBadArguments)
{
    const QString bad = m_env.path(QStringLiteral("bad.xml"));
    ASSERT_TRUE(writeBytes(bad, "<DATAPACKET><METADATA>"));
    // A partial packet fails with NOTLOADED, but its name is still kept. Later lookups fail the
    // same way, and the file is not rewritten even with addNotFound set.
    EXPECT_EQ(putFileName(m_engine, bad.toUtf8().constData()), VLGVELMARXML_E_NOTLOADED);
    EXPECT_EQ(fileName(), bad);
    putAddNotFound(m_engine, 1);
    EXPECT_EQ(traducao(QStringLiteral("Tempo")).first, VLGVELMARXML_E_NOTLOADED);
    EXPECT_EQ(readBytes(bad), QByteArray("<DATAPACKET><METADATA>"));

    char *value = nullptr;
    // Each null engine, id or output pointer gives INVALIDARG, and value is left null. release and
    // freeString must accept null.
    EXPECT_EQ(getTraducao(nullptr, "x", &value), VLGVELMARXML_E_INVALIDARG);
    EXPECT_EQ(getTraducao(m_engine, nullptr, &value), VLGVELMARXML_E_INVALIDARG);
    EXPECT_EQ(getTraducao(m_engine, "x", nullptr), VLGVELMARXML_E_INVALIDARG);
    EXPECT_EQ(putFileName(m_engine, nullptr), VLGVELMARXML_E_INVALIDARG);
    EXPECT_EQ(getAddNotFound(m_engine, nullptr), VLGVELMARXML_E_INVALIDARG);
    EXPECT_EQ(getFileName(nullptr, &value), VLGVELMARXML_E_INVALIDARG);
    EXPECT_EQ(value, nullptr);
    release(nullptr);
    freeString(nullptr);
}

TEST(EngineLibraryExports, OnlyTheCInterface)
{
    QProcess nm;
    // nm -D --defined-only lists the dynamic symbols the library defines. The last space-separated
    // field of each line is the name.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral(VQ9_LANGENGINE_PATH)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().constData();
    QStringList symbols;
    for (const QString &line : QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        symbols << line.section(QLatin1Char(' '), -1);
    symbols.sort();
    const QStringList expected = {
        QStringLiteral("vlgvelmarxml_ApiVersion"),     QStringLiteral("vlgvelmarxml_Create"),
        QStringLiteral("vlgvelmarxml_FreeString"),     QStringLiteral("vlgvelmarxml_GetAddNotFound"),
        QStringLiteral("vlgvelmarxml_GetTraducao"),    QStringLiteral("vlgvelmarxml_GetXMLFileName"),
        QStringLiteral("vlgvelmarxml_PutAddNotFound"), QStringLiteral("vlgvelmarxml_PutXMLFileName"),
        QStringLiteral("vlgvelmarxml_Release"),
    };
    // The sorted names must equal exactly these nine C entry points, so any further export fails
    // the test.
    EXPECT_EQ(symbols, expected);

    // It links nothing of the program.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(VQ9_LANGENGINE_PATH)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString deps = QString::fromUtf8(ldd.readAllStandardOutput());
    EXPECT_TRUE(deps.contains(QStringLiteral("libQt6Core")));
    // Qt Core is expected as a dependency. Gui, Widgets, Sql, Network and any library with q9 in
    // its name must be absent.
    EXPECT_FALSE(deps.contains(QRegularExpression(QStringLiteral("Qt6(Gui|Widgets|Sql|Network)|q9"))));
}
