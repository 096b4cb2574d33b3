/*
 * Runs the built program with the afd verb on temporary files and checks its exit code and merged
 * output. Good input prints the last event's date and minute and a count per type. A bad line
 * exits 1 after printing what was read before it, and the output names the line. An empty file
 * prints nothing and exits 0, and a missing file exits 1.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct VerbRun { int exitCode; QString output; };

VerbRun runAfd(const QString &path)
{
    QProcess process;
    // Merged, so the error text written to stderr lands in the same output the test reads.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VELMARQ9_BIN), {QStringLiteral("afd"), path});
    // Waits up to 20 s for the program to finish.
    process.waitForFinished(20000);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    // The file is closed when f goes out of scope, before the program reads the path.
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

TEST(AfdVerb, PrintsLastEventAndCountsOrTheErrorWithTheDateReadBeforeIt)
{
    QTemporaryDir dir;
    const VerbRun good = runAfd(writeFile(dir, "good.txt",
        "0000000033140320240805012345678901\r\n0000000043150320240810012345678901\r\n"));
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.output, QStringLiteral("15/03/2024 08:10\nTipo 3: 2\n"));

    const VerbRun bad = runAfd(writeFile(dir, "bad.txt",
        "0000000033140320240805012345678901\r\n0000000X43150320240810012345678901\r\n"));
    EXPECT_EQ(bad.exitCode, 1);
    // The counts printed before the error cover only the first line.
    EXPECT_TRUE(bad.output.startsWith(QStringLiteral("14/03/2024 08:05\nTipo 3: 1\n")));
    EXPECT_TRUE(bad.output.contains(QStringLiteral("linha 2")));

    const VerbRun empty = runAfd(writeFile(dir, "empty.txt", ""));
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_TRUE(empty.output.isEmpty());

    // A path that was never written gives exit code 1.
    EXPECT_EQ(runAfd(dir.filePath(QStringLiteral("missing.txt"))).exitCode, 1);
}

} // namespace
