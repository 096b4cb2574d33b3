/*
 * Writes small fixed-width record files to a temporary folder and checks two readers of them.
 * TTrataAFD::LastEventDate returns the date of the last type 2 to 5 line. AfdSummary::read also
 * counts lines per type and keeps the first conversion error. Each line is a nine-digit NSR, a
 * type digit, then fields for that type. The fixture installs a ScriptedNotifier for each test's
 * lifetime, so the boxes raised during a scan can be inspected afterwards.
 */
#include "core/notifier.h"
#include "core/translate.h"
#include "records/afdsummary.h"
#include "records/ttrataafd.h"
#include "support/testenv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace q9::records::afd;

namespace {

// Type 1 line: the tenth character is the type digit, and the header is counted under type 1 but
// never dated.
const QByteArray kHeader = "0000000001" + QByteArray(222, '0');
const QByteArray kTrailer = "9999999999" + QByteArray(36, '0');

// Builds a 34-character type 3 line: the NSR zero-padded to nine digits, the type digit,
// day-month-year-hour-minute, then a twelve-digit PIS. For example, punch(2, "140320240805") is an
// event at 14/03/2024 08:05.
QByteArray punch(int nsr, const char *ddmmyyyyhhnn)
{
    return QByteArray::number(nsr).rightJustified(9, '0') + "3" + ddmmyyyyhhnn + "012345678901";
}

QByteArray adjustment(int nsr, const char *before, const char *after)
{
    return QByteArray::number(nsr).rightJustified(9, '0') + "4" + before + after;
}

// Records the boxes the scan shows, and restores the default notifier.
class AfdFile : public ::testing::Test
{
protected:
    AfdFile() { q9::core::Notifier::install(&m_notifier); }
    ~AfdFile() override { q9::core::Notifier::install(nullptr); }

    // The prefix increment names files afd1.txt, afd2.txt and so on, so cases in one test never
    // overwrite each other. Every line, including the last, gets eol appended.
    QString write(const QList<QByteArray> &lines, const QByteArray &eol = "\r\n")
    {
        const QString path = m_env.path(QStringLiteral("afd%1.txt").arg(++m_files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QByteArray &l : lines)
            f.write(l + eol);
        return path;
    }

    q9::test::TestEnv m_env;
    q9::core::ScriptedNotifier m_notifier;
    int m_files = 0;
};

} // namespace

TEST_F(AfdFile, LastEventDateIsTheLastTypeTwoToFiveRecordInFileOrder)
{
    struct Case {
        const char *name;
        QList<QByteArray> lines;
        QDateTime expected;
    };
    // The expected date is the last type 2 to 5 line in file order. The trailer (type 9), types 6
    // and 7 and empty lines are passed over, and a later line with an earlier date still wins.
    // Header plus trailer alone give an invalid QDateTime.
    const Case cases[] = {
        {"trailer after the last punch",
         {kHeader, punch(2, "140320240805"), punch(3, "150320241700"), kTrailer},
         QDateTime(QDate(2024, 3, 15), QTime(17, 0))},
        {"file order, not the latest date",
         {punch(2, "150320241700"), punch(3, "010120240000")},
         QDateTime(QDate(2024, 1, 1), QTime(0, 0))},
        {"adjustment gives the date before it",
         {punch(2, "140320240805"), adjustment(3, "200320241000", "200320241130")},
         QDateTime(QDate(2024, 3, 20), QTime(10, 0))},
        {"header and trailer only", {kHeader, kTrailer}, QDateTime()},
        {"unknown types and empty lines skipped",
         {punch(2, "140320240805"), "", "0000000037whatever", "0000000046"},
         QDateTime(QDate(2024, 3, 14), QTime(8, 5))},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TTrataAFD::LastEventDate(write(c.lines)), c.expected) << c.name;
    }
    EXPECT_TRUE(m_notifier.boxes().empty());
}

TEST_F(AfdFile, ConversionErrorStopsTheScanKeepsThePreviousDateAndShowsABox)
{
    struct Case {
        const char *name;
        QByteArray bad;
        QString error;
    };
    // Each bad line comes fourth, after the header and two punches. The scan stops there, so the
    // following type 3 line with NSR 5 is neither dated nor counted, leaving two type 3 lines. A
    // bad type digit fails even though that kind would be skipped. An impossible date is quoted as
    // dd/MM/yyyy hh:mm.
    const Case cases[] = {
        {"hour", "0000000043140320241X05", QStringLiteral("'1X' não é um valor inteiro válido")},
        {"nsr", "00000 0043140320241005", QStringLiteral("'00000 004' não é um valor inteiro válido")},
        {"type of a skipped kind", "000000004X", QStringLiteral("'X' não é um valor inteiro válido")},
        {"date", "0000000043310220241005", QStringLiteral("'31/02/2024 10:05' não é uma data e hora válida")},
    };
    for (const Case &c : cases) {
        // The notifier keeps boxes across cases, so it is emptied first to expect exactly one box
        // per bad file.
        m_notifier.clear();
        const QString path = write({kHeader, punch(2, "140320240805"), punch(3, "150320240900"), c.bad,
                                    punch(5, "160320240900")});
        EXPECT_EQ(TTrataAFD::LastEventDate(path), QDateTime(QDate(2024, 3, 15), QTime(9, 0))) << c.name;
        ASSERT_EQ(m_notifier.boxes().size(), 1u) << c.name;
        EXPECT_EQ(m_notifier.boxes()[0].text, c.error) << c.name;
        EXPECT_EQ(m_notifier.boxes()[0].kind, q9::core::BoxKind::InfoOk);

        const AfdSummary s = AfdSummary::read(path);
        // Line numbers count from 1 and include the header.
        EXPECT_EQ(s.errorLine(), 4) << c.name;
        EXPECT_EQ(s.linesPerType().value(3), 2) << c.name;
        EXPECT_TRUE(s.failed());
    }
}

TEST_F(AfdFile, ConversionErrorBoxIsTranslatedOnceWithTheBadTextFilledIn)
{
    QStringList asked;
    // The translator records every text it is asked for and translates only the %s template. The
    // check below expects that template to be looked up once, with the bad text filled in
    // afterwards.
    q9::core::installTranslator([&asked](const QString &text) -> QString {
        asked << text;
        return text == QStringLiteral("'%s' não é um valor inteiro válido") ? QStringLiteral("'%s' is not a valid integer value")
                                                                            : text;
    });
    const QString path = write({kHeader, punch(2, "140320240805"), "0000000043140320241X05"});
    TTrataAFD::LastEventDate(path);
    q9::core::installTranslator({});
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("'1X' is not a valid integer value"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("'%s' não é um valor inteiro válido")})
        << "the filled text is never looked up";
}

TEST_F(AfdFile, MissingFileGivesNoDateAndNoBox)
{
    EXPECT_FALSE(TTrataAFD::LastEventDate(m_env.path(QStringLiteral("none.txt"))).isValid());
    // A folder path gives no date and no box, the same as a missing file.
    EXPECT_FALSE(TTrataAFD::LastEventDate(m_env.root()).isValid());
    EXPECT_TRUE(m_notifier.boxes().empty());
}

TEST_F(AfdFile, LineEndingsAndCodePage)
{
    // Type 5 line: NSR, type, date and time, operation letter, PIS, then a name padded to 52 bytes
    // that contains non-ASCII single bytes.
    const QByteArray user = "000000003" "5" "140320240805" "I" "012345678901"
        + QByteArray("JO\xc3O CONCEI\xc7\xc3O").leftJustified(52, ' ');
    // CRLF, LF and a bare CR must each split the same four lines. The last event is the type 5
    // line at 08:05, not the type 3 punch at 07:00.
    for (const QByteArray &eol : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        const QString path = write({kHeader, punch(2, "140320240700"), user, kTrailer}, eol);
        const AfdSummary s = AfdSummary::read(path);
        EXPECT_FALSE(s.failed()) << s.conversionError().toStdString();
        EXPECT_EQ(s.lastEvent(), QDateTime(QDate(2024, 3, 14), QTime(8, 5)));
        EXPECT_EQ(s.linesPerType(), (QMap<int, qint64>{{1, 1}, {3, 1}, {5, 1}, {9, 1}}));
    }
    // A last line without an end of line is read too.
    QFile f(m_env.path(QStringLiteral("noeol.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(punch(1, "010220240102"));
    f.close();
    EXPECT_EQ(AfdSummary::read(f.fileName()).lastEvent(), QDateTime(QDate(2024, 2, 1), QTime(1, 2)));
}

TEST_F(AfdFile, SummaryTextForTheCommandLine)
{
    const QString good = write({kHeader, punch(2, "140320240805"), punch(3, "150320241700"), kTrailer});
    // The text is the last event as dd/MM/yyyy hh:mm, then one "Tipo N: count" line per type in
    // ascending order. The date line is left out when no line is dated.
    EXPECT_EQ(AfdSummary::read(good).text(good),
              QStringLiteral("15/03/2024 17:00\nTipo 1: 1\nTipo 3: 2\nTipo 9: 1\n"));

    const QString empty = write({kHeader, kTrailer});
    EXPECT_EQ(AfdSummary::read(empty).text(empty), QStringLiteral("Tipo 1: 1\nTipo 9: 1\n"));

    const QString bad = write({punch(2, "140320240805"), "0000000033140320240A05"});
    const AfdSummary badSummary = AfdSummary::read(bad);
    EXPECT_TRUE(badSummary.failed());
    EXPECT_EQ(badSummary.text(bad), QStringLiteral("14/03/2024 08:05\nTipo 3: 1\n"
                                                   "Erro na linha 2: '0A' não é um valor inteiro válido\n"));

    const QString missing = m_env.path(QStringLiteral("x.txt"));
    const AfdSummary none = AfdSummary::read(missing);
    EXPECT_TRUE(none.failed());
    EXPECT_EQ(none.text(missing), QStringLiteral("Arquivo não encontrado: ") + missing + QLatin1Char('\n'));
}
