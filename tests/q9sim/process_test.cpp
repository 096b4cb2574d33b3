// The q9sim executable as a demo or a benchmark runs it.
#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"
#include "kernel/transport/framelink.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace q9::kernel::protocol;

TEST(SimProcess, ServesUntilSigtermAndTakesCommands)
{
    QProcess sim;
    sim.start(QStringLiteral(Q9SIM_EXE), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                          QStringLiteral("--model"), QStringLiteral("6"),
                                          QStringLiteral("--records"), QStringLiteral("30")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const QString banner = QString::fromUtf8(sim.readLine()).trimmed();
    // A listen port of 0 lets the system choose, so the banner is the only place the real port
    // shows up; the capture group takes it.
    const auto match = QRegularExpression(QStringLiteral("^device model 6 number 1 127\\.0\\.0\\.1:(\\d+)$")).match(banner);
    ASSERT_TRUE(match.hasMatch()) << banner.toStdString();

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), match.captured(1).toUShort());
    ASSERT_TRUE(socket.waitForConnected(3000));
    q9::kernel::transport::FrameLink link(&socket);
    QList<Frame> answers;
    // The lambda appends to answers by reference; the loop below polls the socket in 50 ms steps
    // for up to 3 s until the first answer lands there.
    QObject::connect(&link, &q9::kernel::transport::FrameLink::frameReceived,
                     [&](const Frame &f) { answers.append(f); });
    Frame req;
    req.opcode = quint16(Opcode::QuantidadeRegistros);
    req.id = 1;
    ASSERT_TRUE(link.send(req));
    QElapsedTimer t;
    t.start();
    while (answers.isEmpty() && t.elapsed() < 3000)
        socket.waitForReadyRead(50);
    ASSERT_EQ(answers.size(), 1);
    int n = 0;
    ASSERT_TRUE(unpack(answers[0].payload, n));
    // The count is the value passed as --records.
    EXPECT_EQ(n, 30);

    // Each command answers with one line, hence the wait for two newlines; the punch adds one
    // record, so the count asked for afterwards is 30 + 1 = 31.
    sim.write("punch 0 1234\nrecords device\n");
    QByteArray replies;
    t.restart();
    while (replies.count('\n') < 2 && t.elapsed() < 3000) {
        sim.waitForReadyRead(50);
        replies += sim.readAll();
    }
    EXPECT_EQ(replies, QByteArray("ok\n31\n"));

    // Only a normal exit with code 0 passes, so the simulator has to handle the signal itself and
    // shut down on its own.
    sim.terminate();   // SIGTERM
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
}

TEST(SimProcess, RefusesToListenOutsideLoopback)
{
    // A public address, the wildcard address and a host name are each refused, even though the
    // name is meant for loopback; only a numeric address in the loopback range is accepted.
    for (const char *address : {"203.0.113.1:3000", "0.0.0.0:3000", "localhost:3000"}) {
        QProcess sim;
        sim.start(QStringLiteral(Q9SIM_EXE), {QStringLiteral("--listen"), QString::fromLatin1(address),
                                              QStringLiteral("--model"), QStringLiteral("1")});
        // The process has to end by itself within 5 s, since nothing terminates it here.
        ASSERT_TRUE(sim.waitForFinished(5000)) << address;
        EXPECT_EQ(sim.exitCode(), 1) << address;
        EXPECT_TRUE(sim.readAllStandardError().contains("127.0.0.0/8")) << address;
    }
}

TEST(SimProcess, BootLoaderListensBesideTheDeviceAndAnswersItsHandshake)
{
    QProcess sim;
    sim.start(QStringLiteral(Q9SIM_EXE), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                          QStringLiteral("--model"), QStringLiteral("3"), QStringLiteral("--bootloader")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // The device banner and the boot-loader banner may come in separate reads, so output is
    // gathered until two newlines are seen or 5 s pass.
    while (out.count('\n') < 2 && t.elapsed() < 5000) {
        sim.waitForReadyRead(50);
        out += sim.readAll();
    }
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << out.constData();
    EXPECT_TRUE(lines[0].startsWith("device model 3 number 1 127.0.0.1:"));
    const auto match = QRegularExpression(QStringLiteral("^bootloader device 127\\.0\\.0\\.1:(\\d+)$"))
                           .match(QString::fromUtf8(lines[1]));
    ASSERT_TRUE(match.hasMatch()) << lines[1].constData();

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), match.captured(1).toUShort());
    ASSERT_TRUE(socket.waitForConnected(3000));
    // "U" wakes it; a record with a wrong checksum is refused with "X" alone.
    socket.write("U:0100000216E8");
    QByteArray got;
    t.restart();
    // The read stops once two bytes are in, one answering the wake byte and one refusing the
    // record; the equality check fails on any extra byte that arrived in the same read.
    while (got.size() < 2 && t.elapsed() < 3000) {
        socket.waitForReadyRead(50);
        got += socket.readAll();
    }
    EXPECT_EQ(got, QByteArray("UX"));

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
}
