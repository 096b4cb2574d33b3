// Prints bip_p50_ms, bip_p99_ms (EnviaBip round trips), echo_p50_ms (a bare
// TCP echo of the same size on the same loopback, the baseline) and
// records_per_s (RecebePacote/ProximoRegistro/ApagaPacote over 100,000
// records), all over 127.0.0.1.
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"

#ifdef VQ9_BENCH_SIM
#include "core/clock.h"
#include "devicememory.h"
#include "simserver.h"
#else
#include "fakedevice.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace q9::kernel;

namespace {

// Takes the samples by value, so sorting leaves the caller's vector untouched. Nearest rank with
// rounding: for 5000 samples at p = 0.99, 0.99 × 4999 + 0.5 = 4949.51, which gives index 4949; the
// min keeps p = 1 on the last index.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// A bare echo server on its own thread: the floor any request/answer pays.
class EchoServer : public QObject
{
public:
    quint16 start()
    {
        // The object moves to its own thread before that thread starts, so the queued lambda below
        // runs there. BlockingQueuedConnection makes start() wait until the lambda has filled
        // port, which is why capturing locals by reference holds.
        moveToThread(&m_thread);
        m_thread.start();
        quint16 port = 0;
        QMetaObject::invokeMethod(this, [&] {
            m_server = new QTcpServer(this);
            // Port 0 lets the system pick a free port; serverPort() then reports it.
            m_server->listen(QHostAddress::LocalHost, 0);
            port = m_server->serverPort();
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                QTcpSocket *s = m_server->nextPendingConnection();
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                // Whatever arrives is written straight back, however the bytes are split. The
                // socket is a child of the server, so deleting the server in stop() also closes
                // it.
                connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
            });
        }, Qt::BlockingQueuedConnection);
        return port;
    }
    void stop()
    {
        // The server is deleted on its own thread before that thread is quit and joined.
        QMetaObject::invokeMethod(this, [this] { delete m_server; m_server = nullptr; },
                                  Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    QTcpServer *m_server = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kRoundTrips = 5000;
    constexpr int kRecords = 100000;

#ifdef VQ9_BENCH_SIM
    q9::sim::SimServer sim(q9::core::Clock::system());
    q9::sim::SimDeviceConfig dc;
    dc.modelo = ModeloVornI;
    const int dev = sim.addDevice(dc);
    QString error;
    if (!sim.start(&error)) {
        fprintf(stderr, "bench_kernel: emulator: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 port = sim.port(dev);
    const char *against = "q9sim";
#else
    q9::test::FakeDevice fake;
    const quint16 port = fake.listenTcp();
    const char *against = "fakedevice";
#endif

    TKernel kernel;
    SComConfig cfg;
    cfg.TipoComunicacao = ComTcpIp;
    cfg.Tcpip.IP = QStringLiteral("127.0.0.1");
    cfg.Tcpip.Porta = port;
    int ti = -1;
    if (!kernel.AdicionaEquipamento(cfg, ti)) {
        fprintf(stderr, "bench_kernel: no channel\n");
        return 1;
    }
    // These 200 untimed bips open the connection first, so connection setup stays out of the
    // samples.
    for (int i = 0; i < 200; ++i) // connect and warm up
        kernel.EnviaBip(ti, 0);

    std::vector<double> bip;
    bip.reserve(kRoundTrips);
    QElapsedTimer t;
    for (int i = 0; i < kRoundTrips; ++i) {
        t.start();
        // i & 1 alternates the second argument between 0 and 1 on successive round trips.
        if (!kernel.EnviaBip(ti, i & 1)) {
            fprintf(stderr, "bench_kernel: EnviaBip failed: %d\n", kernel.UltimoErro(ti));
            return 1;
        }
        bip.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // Baseline: the same number of bytes (a bip request frame) echoed.
    EchoServer echo;
    const quint16 echoPort = echo.start();
    std::vector<double> echoMs;
    {
        QTcpSocket s;
        s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        s.connectToHost(QHostAddress::LocalHost, echoPort);
        s.waitForConnected(2000);
        const QByteArray msg(26, 'x');
        // The first 200 rounds warm up and are not recorded, so echoMs ends with kRoundTrips
        // samples, the same count as bip.
        for (int i = 0; i < kRoundTrips + 200; ++i) {
            t.start();
            s.write(msg);
            s.waitForBytesWritten(1000);
            qint64 got = 0;
            // A reply may come back in several pieces; reading stops once all 26 bytes are in, or
            // after 1 s with no new data.
            while (got < msg.size() && s.waitForReadyRead(1000))
                got += s.readAll().size();
            if (i >= 200)
                echoMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    echo.stop();

    // Collection: the device memory holds fewer than 100,000 records, so it
    // is refilled between rounds; only collecting is timed.
    qint64 collectNs = 0;
    int collected = 0;
    quint64 lastSeq = 0;
    bool inOrder = true;
    while (collected < kRecords) {
#ifdef VQ9_BENCH_SIM
        int room = 0;
        sim.withMemory(dev, [&](q9::sim::DeviceMemory &m) {
            // Each fill is capped by the free capacity and by what is still needed. For example,
            // with 30,000 records still needed and room for 8,000, 8,000 are added.
            room = qMin(m.capacidadeRegistros() - m.QuantidadeRegistros(), kRecords - collected);
            m.fillRecords(room);
        });
#else
        const int room = qMin(5000, kRecords - collected);
        fake.addRecords(room);
#endif
        // Here collected is below kRecords, so room can only be zero or less when the device
        // memory has no free capacity.
        if (room <= 0) {
            fprintf(stderr, "bench_kernel: device memory full\n");
            return 1;
        }
        t.start();
        int n = 0;
        // The memory is drained packet by packet for as long as the device reports records left.
        while (kernel.QuantidadeRegistros(ti, n) && n > 0) {
            if (!kernel.RecebePacote(ti)) {
                fprintf(stderr, "bench_kernel: RecebePacote failed: %d\n", kernel.UltimoErro(ti));
                return 1;
            }
            SRegistro r;
            while (kernel.ProximoRegistro(ti, r)) {
                // Sequences must rise strictly across every packet and round; since lastSeq starts
                // at 0, the first sequence must be above 0.
                inOrder = inOrder && r.Sequencia > lastSeq;
                lastSeq = r.Sequencia;
                ++collected;
            }
            // A packet that is already deleted does not count as a failure.
            if (!kernel.ApagaPacote(ti) && kernel.UltimoErro(ti) != ErroPacoteJaApagado) {
                fprintf(stderr, "bench_kernel: ApagaPacote failed: %d\n", kernel.UltimoErro(ti));
                return 1;
            }
        }
        // Only the drain is timed; refilling the memory stays outside the clock.
        collectNs += t.nsecsElapsed();
    }
    if (!inOrder)
        fprintf(stderr, "bench_kernel: sequences out of order\n");

    printf("device %s\n", against);
    printf("bip_p50_ms %.4f\n", percentile(bip, 0.50));
    printf("bip_p99_ms %.4f\n", percentile(bip, 0.99));
    printf("echo_p50_ms %.4f\n", percentile(echoMs, 0.50));
    // Records per second is the number collected divided by the timed collection in seconds.
    printf("records_per_s %.0f\n", double(collected) / (double(collectNs) / 1e9));
#ifdef VQ9_BENCH_SIM
    sim.stop();
#endif
    // Out-of-order sequences still print every figure, but the exit code becomes 1.
    return inOrder ? 0 : 1;
}
