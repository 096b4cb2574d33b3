#pragma once

#include "core/notifier.h"
#include "db/tq9options.h"
#include "device/tthreaddata.h"
#include "records/persistcache.h"
#include "records/tmarcacao.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::collection {

// How one pass of a record collection ends.
enum EstadoColeta : int {
    ColetaSucesso = 0,
    ColetaFalhaQuantidade = 1,
    ColetaFalhaPacote = 2,
    ColetaFalhaGravacao = 3,
    ColetaFalhaExclusao = 4,
    ColetaBancoIndisponivel = 5,
    ColetaOnline = 6,
    ColetaSemRegistros = 7,
    ColetaReiniciar = 8,
};

enum class CorRelatorio { Preto, Azul, Vermelho };

// What a finished collection tells the user and the scheduler.
struct CollectionOutcome
{
    struct Linha
    {
        QString texto;
        CorRelatorio cor = CorRelatorio::Preto;
    };

    int estado = ColetaSucesso;
    bool abortada = false;       // by the user
    int passes = 0;
    int coletados = 0;           // records stored and deleted (or read from a cartridge)
    int restantes = -1;          // records the device reported last; -1 unknown
    QList<Linha> log;            // event-log lines, in order
    QString falha;               // why it failed, translated; empty unless it failed (not the user's abort)
    QString caixa;               // a box for the GUI thread once it ended, translated and filled
    QString statusPainel;        // last text of the collection's own status bar
    QString statusPrincipal;     // the main window's status bar, when it changes
    int reagendarMinutos = 0;    // > 0: add a one-off collection this many minutes ahead
    QString reagendamento;       // the event-log line that announces that retry
    bool pacotesIniciados = false; // the packet loop began: coletados is the device's new total
};

// One device's record collection, run on an operation worker with that
// worker's data module: count, then per packet receive, read, store
// (TPersistRegs) and, only after a committed store, delete on the device.
// The may-proceed flag (cleared by the online processing to take the device
// over) and the user's abort are checked between steps.
class RecordCollection
{
public:
    static constexpr int kMaxRestarts = 3;

    struct Callbacks
    {
        std::function<void(const QString &text)> status;
        std::function<void(int index, int count)> packets;
        std::function<void(int index, int count)> storing;    // punches of the packet being stored
        // Titled with the device's name; the text is translated and filled.
        // outputList: a click on it may open the list of output files.
        std::function<void(const QString &title, const QString &text, core::BalloonKind kind, int seconds,
                           bool outputList)> balloon;
    };

    RecordCollection(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                     const db::Q9OptionsData &options, bool agendada);

    void SetCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    // Set from any thread ("Finalizar"); the packet in hand is finished first.
    void SetAbortFlag(const std::atomic<bool> *abort) { m_abort = abort; }
    // Sums where the packets' time goes (benchmarks).
    void SetTimings(records::PacketTimings *timings) { m_cache.timings = timings; }

    // Passes while the device asks to start over (code 25), at most
    // kMaxRestarts times, then the report.
    CollectionOutcome Executa();

    static QString failureText(int estado);

private:
    int runPass();
    // Calls `call` up to `tries` times while the device may proceed (else
    // ColetaOnline). `call` answers `failure` to be tried again; any other
    // state (success, or a failure that ends at once) is the result. With
    // `yields` false the take-over is not looked at.
    template <class Call>
    int retry(int tries, int failure, Call call, bool yields = true);
    bool countPackets(int &pacotes);
    int storePacket(const records::TRegList &list);
    bool mayProceed() const { return m_device.flags->mayProceed.load(); }
    bool aborted() const { return m_abort && m_abort->load(); }
    void status(const QString &text);
    void report(CollectionOutcome &out) const;
    bool selectLine();

    kernel::TKernel &m_kernel;
    db::TdmMain &m_dm;
    device::TThreadData m_device;
    db::Q9OptionsData m_options;
    bool m_scheduled;
    int m_threadIndex;
    Callbacks m_callbacks;
    const std::atomic<bool> *m_abort = nullptr;
    int m_collected = 0;
    bool m_packetsBegan = false;
    int m_remaining = -1;
    // Read once for every packet of the collection.
    records::PersistCache m_cache;
    bool m_probed = false;
};

} // namespace q9::collection
