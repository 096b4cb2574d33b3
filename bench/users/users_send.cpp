// Prints users_send_ms (5,000 users sent to an emulated model 3 clock with the
// user list's send, over loopback TCP), bip_ms (the baseline from the same
// run: 5,000 EnviaBip round trips on the same channel) and send_ratio.
#include "core/clock.h"
#include "db/tconnectionmonitor.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"
#include "masterdata/usersexchange.h"
#include "simserver.h"
#include "support/simchannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace q9::kernel;

// Times sending 5,000 users to an emulated AFD-model device over a loopback channel, against 5,000
// EnviaBip round trips on the same channel, and prints both times and their ratio. The emulator
// must be started before openSimChannel can reach it. The bip loop runs before the send, so both
// use the channel as it was opened. Any failure prints a message to stderr and ends with exit code
// 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kUsers = 5000;

    q9::sim::SimServer sim(q9::core::Clock::system());
    q9::sim::SimDeviceConfig dc;
    dc.modelo = ModeloAfd;
    const int dev = sim.addDevice(dc);
    QString error;
    if (!sim.start(&error)) {
        fprintf(stderr, "bench_users_send: emulator: %s\n", qPrintable(error));
        return 1;
    }
    TKernel kernel;
    const int ti = q9::bench::openSimChannel(kernel, sim, dev);
    if (ti < 0) {
        fprintf(stderr, "bench_users_send: no channel\n");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kUsers; ++i) {
        // The second argument alternates 0, 1, 0, 1 over the loop; the first failure stops the
        // whole run.
        if (!kernel.EnviaBip(ti, i & 1)) {
            fprintf(stderr, "bench_users_send: EnviaBip failed: %d\n", kernel.UltimoErro(ti));
            return 1;
        }
    }
    const double bipMs = double(timer.nsecsElapsed()) / 1e6;

    QList<q9::masterdata::TUsuarioEquipamento> rows;
    for (int i = 1; i <= kUsers; ++i) {
        q9::masterdata::TUsuarioEquipamento u;
        u.Code = i;
        // For user 7 the matrícula is "100007" padded on the left with zeros to 20 characters.
        u.Matricula = QString::number(100000 + i).rightJustified(20, QLatin1Char('0'));
        u.Nome = QStringLiteral("Funcionário %1").arg(i);
        u.Pis = QString::number(100000000000LL + i);
        u.Listado = true;
        u.Operacao = OperacaoInclusao;
        // Every fifth user carries one reference, so 1,000 of the 5,000 rows also exercise
        // references.
        if (i % 5 == 0)
            u.Referencias = {QString::number(900000 + i).rightJustified(20, QLatin1Char('0'))};
        rows.append(u);
    }
    q9::device::TThreadData device(1);
    // The device record borrows the channel index returned by openSimChannel, so the send goes to
    // the same emulated device as the bips.
    device.threadIndex = ti;
    device.commType = ComTcpIp;
    // The database is touched only for users removed from the device: none here.
    q9::db::TConnectionMonitor monitor;
    q9::db::TdmMain dm(monitor);
    timer.restart();
    const q9::masterdata::EnvioUsuarios sent = q9::masterdata::EnviaUsuarios(kernel, dm, device, rows, nullptr);
    const double sendMs = double(timer.nsecsElapsed()) / 1e6;
    // The send counts only if the transfer reports success and all 5,000 users are counted as
    // sent.
    if (!sent.transfer.ok || sent.enviados != kUsers) {
        fprintf(stderr, "bench_users_send: send failed: %s (%d sent)\n", qPrintable(sent.mostrado), sent.enviados);
        return 1;
    }
    printf("users_send_ms %.1f\n", sendMs);
    printf("bip_ms %.1f\n", bipMs);
    // For example, 500 ms of sending against 250 ms of bips prints 2.000.
    printf("send_ratio %.3f\n", sendMs / bipMs);
    return 0;
}
