// The access report and the timesheet on a real database, down to the pages
// of the PDF they print.
#include "db/tdmmain.h"
#include "reports/accessreport.h"
#include "reports/pdfoutput.h"
#include "reports/reportcatalog.h"
#include "reports/reportdays.h"
#include "reports/reportpainter.h"
#include "reports/timesheetreport.h"
#include "support/testdatabase.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

using namespace q9::reports;

namespace {

QString badge(int n)
{
    // Badges are stored padded to 20 digits, so 5 becomes "00000000000000000005".
    return QString::number(n).rightJustified(20, QLatin1Char('0'));
}

// Runs a poppler tool on a PDF; its standard output.
QString poppler(const QString &tool, const QStringList &args)
{
    // Runs the tool from the PATH. A 30-second timeout or a non-zero exit returns a "<tool failed:
    // ...>" text holding its standard error. No expected string matches that text, so the test
    // fails with the cause in its message.
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &path)
{
    // Reads the "Pages:" line of pdfinfo and returns -1 when it is absent, as with a failed tool,
    // so the page-count check fails visibly.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(poppler(QStringLiteral("pdfinfo"), {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfPageText(const QString &path, int page)
{
    const QString n = QString::number(page);
    // -f and -l with the same number extract a single page, -layout keeps each table row on one
    // line, and "-" sends the text to standard output.
    return poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), n,
                                                 QStringLiteral("-l"), n, path, QStringLiteral("-")});
}

class ReportsDb : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Returns when the base set-up skipped or failed fatally, so no insert is attempted after
        // that.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every database has its options row; the day table's fill locks it.
        sql(QStringLiteral("INSERT INTO KV00 (KV00_NR_VERSAO) VALUES (1)"));
    }
    // Fails with the statement and the database error text when the statement does not succeed.
    void sql(const QString &statement, const QVariantList &params = {})
    {
        const auto r = dm().ExecSQL(statement, params);
        ASSERT_TRUE(r.ok) << statement.toStdString() << ": " << r.error.toStdString();
    }
    qint64 employee(const QString &matricula, const QString &nome, qint64 employer)
    {
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_NR_EMPRESA) VALUES (?, ?, ?)"),
            {matricula, nome, employer}, QStringLiteral("KV02_AT_COD"));
        EXPECT_TRUE(key.ok) << key.error.toStdString();
        return key.value;
    }
    // Every punch is turned (KV22_BL_GIROU 1); denial, source and device vary. In the access
    // report, device 0 prints with no device name.
    void punch(const QString &matricula, const QDateTime &at, bool denied = false, int source = 1, int device = 0)
    {
        sql(QStringLiteral("INSERT INTO KV22 (KV22_NR_EQUIP, KV22_ST_MATRICULA, KV22_DT_REGISTRO, KV22_BL_GIROU, "
                           "KV22_BL_ACESSONEG, KV22_FL_FONTEENT, KV22_FL_ORDEM) VALUES (?, ?, ?, 1, ?, ?, 0)"),
            {device, matricula, at, denied ? 1 : 0, source});
    }
    // Returns the first value of a query as an int; also used to read new keys through MAX.
    int count(const QString &statement)
    {
        const auto v = dm().QueryValue(statement);
        EXPECT_TRUE(v.ok) << v.error.toStdString();
        return v.value.toInt();
    }
};

// Three employees over three days: Ana has seven pairs on the first day, a
// denied record and punches at the day's first and last second; the middle
// day has no records; Ana has two photos.
class TimesheetDb : public ReportsDb
{
protected:
    void SetUp() override
    {
        ReportsDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        sql(QStringLiteral("INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA) VALUES ('7', 'Acme Ltda')"));
        // The employer's key is read back as the highest KV04 key, since this insert does not
        // return it.
        const qint64 acme = count(QStringLiteral("SELECT MAX(KV04_AT_COD) FROM KV04"));
        const qint64 ana = employee(badge(1), QStringLiteral("Ana Souza"), acme);
        employee(badge(2), QStringLiteral("Bruno Lima"), acme);
        // Carla's employer 0 matches no row, so her employer text stays empty.
        employee(badge(3), QStringLiteral("Carla Dias"), 0);
        m_photo = m_dir.filePath(QStringLiteral("ana.png"));
        QImage image(40, 50, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        ASSERT_TRUE(image.save(m_photo));
        // Ana gets two photos, the first being the image saved above; the list must return that
        // one.
        for (const QString &path : {m_photo, m_dir.filePath(QStringLiteral("other.png"))})
            sql(QStringLiteral("INSERT INTO KV29 (KV29_NR_FUNCIONARIO, KV29_ST_PATHIMAGEM) VALUES (?, ?)"), {ana, path});

        // Day 1: fourteen punches from 06:00 on, every 30 minutes, inserted
        // newest first; the seventh pair (12:30, 12:40) is not shown.
        for (int i = 13; i >= 0; --i)
            punch(badge(1), QDateTime(m_day1, QTime(6, 0).addSecs(i * 1800)));
        // The loop above runs from 06:00 (i = 0) to 12:30 (i = 13), inserted newest first so keys
        // run against time. With twelve cells a day, 06:00 to 11:30 are shown; 12:00, 12:30 and
        // this denied 05:15 are not.
        punch(badge(1), QDateTime(m_day1, QTime(5, 15)), true);   // denied: absent
        // The first and the last second of day 3 both belong to it.
        punch(badge(1), QDateTime(m_day3, QTime(0, 0, 0)));
        punch(badge(1), QDateTime(m_day3, QTime(23, 59, 59)));
        punch(badge(2), QDateTime(m_day3, QTime(8, 5)));
        punch(badge(2), QDateTime(m_day3, QTime(17, 10)));
        // Outside the period: never read.
        punch(badge(2), QDateTime(m_day3.addDays(1), QTime(0, 0, 0)));
        // Bruno's punches at the first second after the period and the last second before it must
        // both stay out.
        punch(badge(2), QDateTime(m_day1.addDays(-1), QTime(23, 59, 59)));
    }

    // Monday 2 March to Wednesday 4 March 2026.
    const QDate m_day1{2026, 3, 2};
    const QDate m_day3{2026, 3, 4};
    QTemporaryDir m_dir;
    QString m_photo;
};

TEST_F(TimesheetDb, EachDayOfThePeriodGetsOneLineWithItsFirstSixPairs)
{
    TimesheetReport report(dm());
    // Prepare runs over the period first; Days then gives one entry per day.
    const auto prepared = report.Prepare(m_day1, m_day3);
    ASSERT_TRUE(prepared.ok) << prepared.error.toStdString();

    const auto ana = report.Days(badge(1), m_day1, m_day3);
    ASSERT_TRUE(ana.ok) << ana.error.toStdString();
    ASSERT_EQ(ana.value.size(), 3);
    QStringList first;
    for (int i = 0; i < 12; ++i)
        first << QTime(6, 0).addSecs(i * 1800).toString(QStringLiteral("HH:mm:ss"));
    // Cells gives the date, the weekday name and twelve time cells, here 06:00:00 to 11:30:00.
    EXPECT_EQ(TimesheetReport::Cells(ana.value[0]),
              QStringList({QStringLiteral("02/03/2026"), QStringLiteral("Segunda")}) + first);
    // The day without punches still gets its line, with twelve empty cells.
    EXPECT_EQ(TimesheetReport::Cells(ana.value[1]),
              QStringList({QStringLiteral("03/03/2026"), QStringLiteral("Terça")}) + QStringList(12, QString()));
    QStringList third(12, QString());
    third[0] = QStringLiteral("00:00:00");
    third[1] = QStringLiteral("23:59:59");
    EXPECT_EQ(TimesheetReport::Cells(ana.value[2]),
              QStringList({QStringLiteral("04/03/2026"), QStringLiteral("Quarta")}) + third);

    const auto bruno = report.Days(badge(2), m_day1, m_day3);
    ASSERT_TRUE(bruno.ok);
    ASSERT_EQ(bruno.value.size(), 3);
    // An empty cell is an invalid QTime.
    EXPECT_FALSE(bruno.value[0].times[0].isValid());
    EXPECT_EQ(bruno.value[2].times[0], QTime(8, 5));
    EXPECT_EQ(bruno.value[2].times[1], QTime(17, 10));
    EXPECT_FALSE(bruno.value[2].times[2].isValid());
}

TEST_F(TimesheetDb, EmployeeListNamesEachPersonOnceWithTheFirstPhoto)
{
    // Code 0 lists every employee, each once although Ana has two photos.
    const auto all = ReportCatalog(dm()).employees(0);
    ASSERT_TRUE(all.ok) << all.error.toStdString();
    ASSERT_EQ(all.value.size(), 3);
    EXPECT_EQ(all.value[0].itemText(), badge(1) + QStringLiteral(" - Ana Souza"));
    EXPECT_EQ(all.value[0].photo, m_photo);
    EXPECT_EQ(all.value[0].employer, QStringLiteral("Acme Ltda"));
    EXPECT_EQ(all.value[2].employer, QString());

    const auto employers = ReportCatalog(dm()).employers();
    ASSERT_TRUE(employers.ok);
    ASSERT_EQ(employers.value.size(), 1);
    // The employer's number "7" is shown padded to four digits.
    EXPECT_EQ(employers.value[0].itemText(), QStringLiteral("0007 - Acme Ltda"));
    // Filtering by Acme's code leaves Ana and Bruno.
    const auto acme = ReportCatalog(dm()).employees(employers.value[0].code);
    ASSERT_TRUE(acme.ok);
    EXPECT_EQ(acme.value.size(), 2);
}

TEST_F(TimesheetDb, PdfHasOnePagePerEmployeeWithItsLinesAndNothingElse)
{
    TimesheetReport report(dm());
    ASSERT_TRUE(report.Prepare(m_day1, m_day3).ok);
    const auto employees = ReportCatalog(dm()).employees(0);
    ASSERT_TRUE(employees.ok);
    const QString path = m_dir.filePath(QStringLiteral("ponto.pdf"));
    {
        PdfOutput pdf(path);
        ASSERT_TRUE(pdf.error().isEmpty()) << pdf.error().toStdString();
        ReportPainter painter(pdf.device());
        ASSERT_TRUE(painter.error().isEmpty()) << painter.error().toStdString();
        const TimesheetOutcome out =
            report.Print(employees.value, m_day1, m_day3, painter, QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        // One sheet per employee, Carla included though she has no punches.
        EXPECT_EQ(out.done, 3);
        EXPECT_TRUE(out.failed.isEmpty());
        ASSERT_TRUE(painter.finish());
        ASSERT_TRUE(pdf.commit()) << pdf.error().toStdString();
        EXPECT_EQ(painter.pages(), 3);
    }
    ASSERT_EQ(pdfPages(path), 3);

    const QString ana = pdfPageText(path, 1);
    for (const char *expected : {"Folha Ponto", "Ana Souza", "Acme Ltda", "02/03/2026", "03/03/2026", "04/03/2026",
                                 "Segunda", "Terça", "06:00:00", "11:30:00", "00:00:00", "23:59:59",
                                 "De 02/03/2026 Até 04/03/2026", "Emitido em: 05/03/2026 09:00:00"})
        EXPECT_TRUE(ana.contains(QString::fromUtf8(expected))) << expected << "\n" << ana.toStdString();
    // 12:00 and 12:30 fall past the twelve cells, 05:15 was denied, and Bruno belongs on the next
    // page.
    for (const char *absent : {"12:00:00", "12:30:00", "05:15:00", "Bruno"})
        EXPECT_FALSE(ana.contains(QString::fromUtf8(absent))) << absent << "\n" << ana.toStdString();

    const QString bruno = pdfPageText(path, 2);
    EXPECT_TRUE(bruno.contains(QStringLiteral("Bruno Lima"))) << bruno.toStdString();
    EXPECT_TRUE(bruno.contains(QStringLiteral("08:05:00")));
    EXPECT_TRUE(bruno.contains(QStringLiteral("17:10:00")));
    EXPECT_FALSE(bruno.contains(QStringLiteral("23:59:59"))) << "a punch of the day after the period";
    const QString carla = pdfPageText(path, 3);
    EXPECT_TRUE(carla.contains(QStringLiteral("Carla Dias")));
    // Carla's page has no punch times, so the issue time 09:00:00 is the only match.
    EXPECT_EQ(carla.count(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d"))), 1) << "only the issue time";
}

TEST_F(TimesheetDb, CancelDuringTheFirstEmployeeStartsNoOther)
{
    TimesheetReport report(dm());
    const auto employees = ReportCatalog(dm()).employees(0);
    ASSERT_TRUE(employees.ok);
    PdfOutput pdf(m_dir.filePath(QStringLiteral("cancel.pdf")));
    ReportPainter painter(pdf.device());
    // The progress callback sets cancel after the first employee's sheet, so no second sheet
    // starts.
    std::atomic_bool cancel = false;
    QList<int> progress;
    const TimesheetOutcome out = report.Print(
        employees.value, m_day1, m_day3, painter, QDateTime::currentDateTime(), &cancel, [&](int done, int total) {
            progress << done;
            EXPECT_EQ(total, 3);
            cancel = true;   // pressed while the first sheet was printing
        });
    EXPECT_TRUE(out.cancelled);
    // done counts finished sheets; the callback ran once, with a total of 3.
    EXPECT_EQ(out.done, 1);
    EXPECT_EQ(progress, QList<int>{1});
    EXPECT_EQ(painter.pages(), 1);
}

TEST_F(ReportsDb, DayTableGetsExactlyTheMissingDaysOnce)
{
    // Days 10 and 11 already exist.
    sql(QStringLiteral("INSERT INTO KV28 (KV28_DT_DIA) VALUES (?)"), {QDate(2026, 5, 10)});
    sql(QStringLiteral("INSERT INTO KV28 (KV28_DT_DIA) VALUES (?)"), {QDate(2026, 5, 11)});
    ReportDays days(dm());
    // Before the oldest and after the newest day: 5..9 and 12..13.
    const auto added = days.Ensure(QDate(2026, 5, 5), QDate(2026, 5, 13));
    // Seven are added (5, 6, 7, 8, 9, 12 and 13), which makes nine distinct days.
    ASSERT_TRUE(added.ok) << added.error.toStdString();
    EXPECT_EQ(added.value, 7);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KV28")), 9);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT KV28_DT_DIA) FROM KV28")), 9);
    EXPECT_EQ(dm().QueryValue(QStringLiteral("SELECT MIN(KV28_DT_DIA) FROM KV28")).value.toDate(), QDate(2026, 5, 5));

    // Filling the same range again, or a range inside it, adds nothing.
    const auto again = days.Ensure(QDate(2026, 5, 5), QDate(2026, 5, 13));
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.value, 0);
    const auto inside = days.Ensure(QDate(2026, 5, 7), QDate(2026, 5, 8));
    ASSERT_TRUE(inside.ok);
    EXPECT_EQ(inside.value, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KV28")), 9);
    // A start after the end is an error, not an empty range.
    EXPECT_FALSE(days.Ensure(QDate(2026, 5, 8), QDate(2026, 5, 7)).ok);
}

TEST_F(ReportsDb, TwoFillsAtOnceStoreEachDayOnce)
{
    const QDate start(2025, 1, 1);
    const QDate end(2026, 12, 31);
    // 2025 and 2026 have 365 days each, so span is 729 + 1 = 730.
    const int span = int(start.daysTo(end)) + 1;
    std::latch ready(2);
    int added[2] = {-1, -1};
    QString errors[2];
    const auto fill = [&](int i) {
        // Each thread opens its own data module.
        auto own = database().newDataModule();
        const auto connected = own->Connect();
        // Both threads wait here, after connecting but before checking the result, so a failed
        // connection still releases the other thread and the two fills start together.
        ready.arrive_and_wait();
        if (!connected.ok) {
            errors[i] = connected.error;
            return;
        }
        const auto r = ReportDays(*own).Ensure(start, end);
        added[i] = r.ok ? r.value : -1;
        errors[i] = r.error;
    };
    std::thread a(fill, 0);
    std::thread b(fill, 1);
    a.join();
    b.join();
    EXPECT_TRUE(errors[0].isEmpty()) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].isEmpty()) << errors[1].toStdString();
    // Together they add every day once: one thread adds all 730 and the other none.
    EXPECT_EQ(added[0] + added[1], span);
    EXPECT_TRUE(added[0] == 0 || added[1] == 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KV28")), span);
}

TEST_F(ReportsDb, AccessReportListsReleasedOrDeniedTurnedRecords)
{
    sql(QStringLiteral("INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA) VALUES ('1', 'Acme')"));
    const qint64 acme = count(QStringLiteral("SELECT MAX(KV04_AT_COD) FROM KV04"));
    sql(QStringLiteral("INSERT INTO KV01 (KV01_ST_DESC, KV01_ST_MAC) VALUES ('Portaria', '')"));
    // The device's key is read back with MAX, as the employer's is above.
    const int device = count(QStringLiteral("SELECT MAX(KV01_AT_COD) FROM KV01"));
    // A badge and a name that hold apostrophes must pass through the filter and come back intact.
    const QString quoted = QStringLiteral("12'34");
    employee(quoted, QStringLiteral("D'Ávila"), acme);
    employee(badge(5), QStringLiteral("Eva"), 0);
    const QDate day(2026, 6, 1);
    // Sources 2, 0 and 1 print as "Digital 1N", "Teclado" and "Cracha".
    punch(quoted, QDateTime(day, QTime(8, 0)), false, 2, device);
    punch(quoted, QDateTime(day, QTime(8, 1)), true, 0, device);
    punch(badge(5), QDateTime(day, QTime(9, 0)), false);
    // Badge 99 has no employee row, so its name prints empty.
    punch(badge(99), QDateTime(day, QTime(10, 0)), true, 1, device);     // nobody's badge
    punch(quoted, QDateTime(day.addDays(1), QTime(0, 0)), false);       // after the period
    // This row did not turn and must appear in no case, the no-period one included.
    sql(QStringLiteral("INSERT INTO KV22 (KV22_ST_MATRICULA, KV22_DT_REGISTRO, KV22_BL_GIROU, KV22_BL_ACESSONEG) "
                       "VALUES (?, ?, 0, 0)"),
        {quoted, QDateTime(day, QTime(11, 0))});                         // did not turn

    struct Case
    {
        const char *name;
        AccessFilter filter;
        QStringList expected;   // "time badge name source device"
    };
    // One day, not denied, every employer.
    AccessFilter released;
    released.start = released.end = day;
    AccessFilter denied = released;
    denied.denied = true;
    AccessFilter acmeDenied = denied;
    acmeDenied.employer = acme;
    acmeDenied.employerName = QStringLiteral("Acme");
    AccessFilter one = released;
    one.badge = quoted;
    // The quoted badge on any date: 08:00 on the day and 00:00 the next.
    AccessFilter noPeriod = one;
    noPeriod.usePeriod = false;
    const Case cases[] = {
        {"released", released,
         {QStringLiteral("08:00 12'34 D'Ávila Digital 1N Portaria"), QStringLiteral("09:00 %1 Eva Cracha ").arg(badge(5))}},
        {"denied, unregistered badge included", denied,
         {QStringLiteral("08:01 12'34 D'Ávila Teclado Portaria"), QStringLiteral("10:00 %1  Cracha Portaria").arg(badge(99))}},
        {"denied of one employer", acmeDenied, {QStringLiteral("08:01 12'34 D'Ávila Teclado Portaria")}},
        {"one badge with an apostrophe", one, {QStringLiteral("08:00 12'34 D'Ávila Digital 1N Portaria")}},
        {"no period", noPeriod,
         {QStringLiteral("08:00 12'34 D'Ávila Digital 1N Portaria"), QStringLiteral("00:00 12'34 D'Ávila Cracha ")}},
    };
    for (const Case &c : cases) {
        QStringList got;
        const auto r = AccessReport(dm()).forEach(c.filter, [&](const AccessRow &row) {
            got << QStringList{row.moment.time().toString(QStringLiteral("HH:mm")), row.badge, row.name, row.source,
                               row.device}
                       .join(QLatin1Char(' '));
            // Returning true goes on to the next row.
            return true;
        });
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error.toStdString();
        // Rows are joined with '|' so a mismatch prints both whole lists.
        EXPECT_EQ(got.join(QLatin1Char('|')).toStdString(), c.expected.join(QLatin1Char('|')).toStdString()) << c.name;
    }
    // "Todas" when no employer is chosen, the employer's name otherwise, and "negados" for denied
    // access.
    EXPECT_EQ(AccessReport::parameters(released).value(QStringLiteral("Emp")), QStringLiteral("Todas"));
    EXPECT_EQ(AccessReport::parameters(acmeDenied).value(QStringLiteral("Emp")), QStringLiteral("Acme"));
    EXPECT_EQ(AccessReport::parameters(acmeDenied).value(QStringLiteral("Acessos")), QStringLiteral("negados"));

    // Printed: the title says which accesses, the rows follow.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("acesso.pdf"));
    {
        PdfOutput pdf(path);
        ReportPainter painter(pdf.device());
        const auto printed = AccessReport(dm()).print(denied, painter, QDateTime(day, QTime(12, 0)));
        ASSERT_TRUE(printed.ok) << printed.error.toStdString();
        // The denied filter prints its two rows.
        EXPECT_EQ(printed.value, 2);
        ASSERT_TRUE(painter.finish());
        ASSERT_TRUE(pdf.commit());
    }
    ASSERT_EQ(pdfPages(path), 1);
    const QString text = pdfPageText(path, 1);
    for (const char *expected : {"Relatório de acessos negados", "Todas", "01/06/2026 08:01:00", "D'Ávila", "Portaria"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The released 08:00 record is not on the denied report.
    EXPECT_FALSE(text.contains(QStringLiteral("08:00:00")));
}

TEST_F(ReportsDb, LongAccessReportContinuesOnNewPages)
{
    const QDate day(2026, 7, 1);
    // 150 punches one minute apart, 00:00 to 02:29, more than one page holds.
    for (int i = 0; i < 150; ++i)
        punch(badge(1), QDateTime(day, QTime(0, 0).addSecs(i * 60)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    {
        PdfOutput pdf(path);
        ReportPainter painter(pdf.device());
        AccessFilter all;
        all.start = all.end = day;
        const auto printed = AccessReport(dm()).print(all, painter, QDateTime(day, QTime(12, 0)));
        ASSERT_TRUE(printed.ok);
        EXPECT_EQ(printed.value, 150);
        ASSERT_TRUE(painter.finish());
        ASSERT_TRUE(pdf.commit());
        EXPECT_GT(painter.pages(), 1);
    }
    const int pages = pdfPages(path);
    ASSERT_GT(pages, 1);
    // The last record is on the last page, the first on the first.
    EXPECT_TRUE(pdfPageText(path, 1).contains(QStringLiteral("01/07/2026 00:00:00")));
    // Records keep their order across pages.
    EXPECT_TRUE(pdfPageText(path, pages).contains(QStringLiteral("01/07/2026 02:29:00")));
}

} // namespace

int main(int argc, char **argv)
{
    // Painting text needs the font database of a GUI application.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
