/*
 * Checks EventLog. Each line is stamped with the clock's time of day to the millisecond, coloured
 * by the call that wrote it, and kept in a list bounded by the capacity given at construction.
 * lineAdded reaches receivers on the log's own thread even when writers run elsewhere. toRtf
 * exports the lines, and salvaLog and exibirEmRtf write that export to files. A ManualClock fixes
 * every timestamp, and a small RTF reader parses the export back, so the tests check structure and
 * text rather than exact bytes.
 */
#include "app/eventlog.h"
#include "core/clock.h"
#include "core/cp1252codec.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QDir>
#include <QThread>
#include <gtest/gtest.h>
#include <cctype>
#include <thread>
#include <vector>

using namespace q9::app;
using q9::core::ManualClock;

namespace {

// A reader for the subset of RTF the log writes: groups, control words with
// an optional numeric argument, \'xx bytes in Windows-1252, \uN with one
// fallback character, escaped symbols. Returns each paragraph's text with the
// colour index in force, or an error for a malformed document.
struct Paragraph
{
    // Value of the last \cf word seen before the \par that closed the paragraph.
    int colour;
    QString text;
};

struct ParsedRtf
{
    QString error;
    QStringList colours; // "r,g,b" per colour table entry after the default
    QList<Paragraph> paragraphs;
};

// Walks the bytes once, with a stack holding the destination of each open group; body text is
// collected only while the destination is empty, so font and colour table contents never reach a
// paragraph.
ParsedRtf readRtf(const QByteArray &rtf)
{
    ParsedRtf out;
    // The header must be the exact prefix, so leading whitespace or another code page is refused
    // before any parsing.
    if (!rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252")) {
        out.error = QStringLiteral("header");
        return out;
    }
    int depth = 0;
    int colour = 0;
    QString text;
    // The bottom entry is the body; '{' pushes a copy of the current destination so nested groups
    // inherit it, and '}' pops it.
    QStringList groupDestination{QString()};
    int skipFallback = 0;
    // Grows as "r,g," and then "b" while the red, green and blue words arrive, until a ';' closes
    // the entry: \red0\green0\blue255; gives "0,0,255".
    QString colourEntry;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf.at(i);
        const QString dest = groupDestination.last();
        if (c == '{') {
            ++depth;
            groupDestination.append(dest);
        } else if (c == '}') {
            if (--depth < 0) {
                out.error = QStringLiteral("unbalanced");
                return out;
            }
            groupDestination.removeLast();
            // Closing the outermost group must be the last byte apart from trailing whitespace,
            // which trimmed() drops; leading whitespace cannot shift the index because the header
            // check already refused it.
            if (depth == 0 && i != rtf.trimmed().size() - 1) {
                out.error = QStringLiteral("text after the document");
                return out;
            }
        } else if (c == '\\') {
            const char n = i + 1 < rtf.size() ? rtf.at(i + 1) : 0;
            if (n == '\\' || n == '{' || n == '}') {
                if (dest.isEmpty())
                    text += QLatin1Char(n);
                ++i;
            } else if (n == '\'') {
                bool ok = false;
                // Reads the two characters after \' in base 16; \'e7 gives 0xE7, which the
                // Windows-1252 codec turns into Unicode.
                const int byte = rtf.mid(i + 2, 2).toInt(&ok, 16);
                if (!ok) {
                    out.error = QStringLiteral("bad hex escape");
                    return out;
                }
                if (skipFallback > 0)
                    --skipFallback;
                else if (dest.isEmpty())
                    text += QChar(q9::core::Cp1252Codec::toUnicode(uchar(byte)));
                // Together with the loop's increment, this steps past the backslash, the quote and
                // both hex digits.
                i += 3;
            } else {
                qsizetype j = i + 1;
                while (j < rtf.size() && std::isalpha(uchar(rtf.at(j))))
                    ++j;
                const QByteArray word = rtf.mid(i + 1, j - i - 1);
                qsizetype k = j;
                if (k < rtf.size() && (rtf.at(k) == '-' || std::isdigit(uchar(rtf.at(k)))))
                    ++k;
                while (k < rtf.size() && std::isdigit(uchar(rtf.at(k))))
                    ++k;
                const QByteArray arg = rtf.mid(j, k - j);
                // A backslash followed by anything other than a letter, an escaped symbol or a
                // quote has no word and is refused.
                if (word.isEmpty()) {
                    out.error = QStringLiteral("empty control word");
                    return out;
                }
                if (k < rtf.size() && rtf.at(k) == ' ')
                    ++k; // the delimiting space belongs to the word
                i = k - 1;
                if (word == "colortbl" || word == "fonttbl")
                    groupDestination.last() = QString::fromLatin1(word);
                else if (dest == QLatin1String("colortbl") && (word == "red" || word == "green" || word == "blue"))
                    colourEntry += QString::fromLatin1(arg) + (word == "blue" ? QString() : QStringLiteral(","));
                else if (word == "cf")
                    colour = arg.toInt();
                else if (word == "par") {
                    out.paragraphs.append({colour, text});
                    text.clear();
                } else if (word == "line")
                    text += QLatin1Char('\n');
                else if (word == "u") {
                    // The argument is read as a signed 16-bit value and reinterpreted, so -255
                    // becomes 0xFF01.
                    text += QChar(char16_t(arg.toShort()));
                    skipFallback = 1;
                }
            }
        } else if (c == ';' && dest == QLatin1String("colortbl")) {
            // The default entry is a bare ';' with no components, so it is not listed and index 1
            // is the first real colour.
            if (!colourEntry.isEmpty())
                out.colours << colourEntry;
            colourEntry.clear();
        } else if (c == '\r' || c == '\n') {
        } else if (dest.isEmpty()) {
            if (skipFallback > 0)
                --skipFallback;
            else
                text += QLatin1Char(c);
        }
    }
    // Groups still open at the end make the document malformed even when every paragraph was read.
    if (depth != 0)
        out.error = QStringLiteral("unclosed group");
    return out;
}

} // namespace

TEST(EventLog, LinesCarryTheTimeOfDayWithMillisecondsAndStayBounded)
{
    // Starts at 09:07:03.045 with room for three lines.
    ManualClock clock(QDateTime(QDate(2026, 5, 4), QTime(9, 7, 3, 45)));
    EventLog log(clock, 3);
    log.informacao(QStringLiteral("Coleta Automática: Portaria"));
    // Only the first line keeps 045; b, c and d are all stamped 046.
    clock.advanceMs(1);
    log.falha(QStringLiteral("b"));
    log.resultado(QStringLiteral("c"));
    log.add(QStringLiteral("d"), EventLogLine::Template);
    const QList<EventLogLine> lines = log.lines();
    ASSERT_EQ(lines.size(), 3); // the oldest went
    // Four lines went into a log of three, so the first survivor is b, written by falha with the
    // Failure colour; a colon separates the milliseconds.
    EXPECT_EQ(lines.at(0), (EventLogLine{QStringLiteral("09:07:03:046 - b"), EventLogLine::Failure}));
    EXPECT_EQ(lines.at(2).colour, EventLogLine::Template);
    log.clear();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(EventLog, WritersOnOtherThreadsReachTheGuiThreadQueued)
{
    ManualClock clock;
    // Capacity is far above the 2000 lines written, so none is dropped.
    EventLog log(clock, 100000);
    QList<QThread *> seenOn;
    int received = 0;
    // With the log as context, the slot runs on the log's thread, so emissions from the writer
    // threads are queued rather than run on them.
    QObject::connect(&log, &EventLog::lineAdded, &log, [&](const EventLogLine &) {
        ++received;
        if (!seenOn.contains(QThread::currentThread()))
            seenOn << QThread::currentThread();
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i)
                log.resultado(QStringLiteral("w%1 %2").arg(t).arg(i));
        });
    for (std::thread &w : writers)
        w.join();
    // The list is filled during each writer's call, even though no signal has been delivered yet.
    EXPECT_EQ(log.lines().size(), 2000);
    EXPECT_EQ(received, 0); // nothing ran on the writers' threads
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 2000);
    EXPECT_EQ(seenOn, QList<QThread *>{QThread::currentThread()});
}

TEST(EventLog, RtfIsWellFormedAndKeepsEveryCharacter)
{
    ManualClock clock(QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
    EventLog log(clock);
    // Accented letters that Windows-1252 holds, braces, a backslash and the euro sign, characters
    // outside that code page, and a carriage return inside one line.
    const QString texts[] = {
        QStringLiteral("Informações recebidas"),
        QStringLiteral("Falha ao enviar data e hora: {C:\\dados} € 100"),
        QString::fromUtf16(u"Ω 中 ！ Ação"),
        QStringLiteral("linha 1\rlinha 2"),
    };
    log.informacao(texts[0]);
    log.falha(texts[1]);
    log.resultado(texts[2]);
    log.add(texts[3], EventLogLine::Template);

    const QByteArray rtf = log.toRtf();
    // Only 7-bit bytes: everything else is escaped.
    for (const char c : rtf)
        ASSERT_EQ(uchar(c) & 0x80, 0) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\'e7\\'f5es"));       // ç õ in Windows-1252
    EXPECT_TRUE(rtf.contains("\\'80 100"));          // the euro sign is 0x80 there
    EXPECT_TRUE(rtf.contains("\\u937?"));            // Ω has no Windows-1252 form
    EXPECT_TRUE(rtf.contains("\\u-255?"));           // U+FF01 as a signed 16-bit value
    EXPECT_TRUE(rtf.contains("\\{C:\\\\dados\\}"));

    const ParsedRtf parsed = readRtf(rtf);
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString() << rtf.constData();
    // Four colours follow the default, so paragraphs use indexes 1 to 4 in the order the writers
    // were called.
    EXPECT_EQ(parsed.colours, (QStringList{QStringLiteral("0,0,255"), QStringLiteral("255,0,0"),
                                           QStringLiteral("0,0,0"), QStringLiteral("0,128,0")}));
    ASSERT_EQ(parsed.paragraphs.size(), 4);
    const int colours[] = {1, 2, 3, 4}; // blue, red, black, green
    for (int i = 0; i < 4; ++i) {
        // The clock never moves, so every line has the same stamp.
        QString expected = QStringLiteral("10:00:00:000 - ") + texts[i];
        // A carriage return in a line comes back as '\n', which the reader makes from \line.
        expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        EXPECT_EQ(parsed.paragraphs.at(i).text, expected) << i;
        EXPECT_EQ(parsed.paragraphs.at(i).colour, colours[i]) << i;
    }
}

TEST(EventLog, SavesTheLogAndTheViewCopy)
{
    // Supplies the scratch paths and the user data folder checked below.
    q9::test::TestEnv env;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // Points the temporary directory into the test environment so the view copy lands there; the
    // directory is created because it may not exist yet.
    qputenv("TMPDIR", env.path(QStringLiteral("tmp")).toUtf8());
    QDir().mkpath(env.path(QStringLiteral("tmp")));
    ManualClock clock;
    EventLog log(clock);
    log.resultado(QStringLiteral("Relógio - Informações recebidas"));

    ASSERT_TRUE(log.salvaLog());
    QFile saved(env.userDataDir() + QStringLiteral("log.rtf"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), log.toRtf());

    const QString view = log.exibirEmRtf();
    // The view copy goes to meutxt.rtf in the temporary directory, and its path is returned.
    EXPECT_EQ(view, env.path(QStringLiteral("tmp/meutxt.rtf")));
    EXPECT_TRUE(QFile::exists(view));
    qputenv("TMPDIR", oldTmp);

    // Saving into a directory that does not exist reports false.
    EXPECT_FALSE(log.saveRtf(env.path(QStringLiteral("no/such/dir/x.rtf"))));
}
