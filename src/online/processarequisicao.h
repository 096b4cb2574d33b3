#pragma once

#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "online/burstcommitter.h"
#include "online/onlinedecider.h"
#include "online/onlinelog.h"
#include "online/onlinerepository.h"
#include "kernel/tkernel.h"
#include "records/deferredoutput.h"
#include "records/outputfilewriter.h"
#include "records/persistcache.h"

#include <QHash>
#include <QSet>

#include <atomic>
#include <chrono>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace q9::core {
class Clock;
}
namespace q9::device {
class TThreadData;
}

namespace q9::online {

class OnlineStore;

// Where the decision thread's time goes, summed over every request
// (nanoseconds); read from any thread.
struct OnlineTimings
{
    std::atomic<qint64> readNs{0};     // requests read from the library, devices found
    std::atomic<qint64> lookupNs{0};   // the decisions' database reads
    std::atomic<qint64> decisionNs{0}; // the rest of the decisions
    std::atomic<qint64> storeNs{0};    // punches' rows stored
    std::atomic<qint64> textNs{0};     // punches' lines written, at the end of each burst
    std::atomic<qint64> commitNs{0};   // on the committer's thread when there is one
    std::atomic<qint64> answerNs{0};   // answers sent, log lines, withdrawals
    std::atomic<qint64> requests{0};
    std::atomic<qint64> commits{0};      // transactions committed: commitNs / commits is one commit's cost
    std::atomic<qint64> leftToDevice{0}; // not decided: their device's time-out had passed
    std::atomic<qint64> withdrawn{0};    // stored, then taken back: the answer came too late
};

// Runs online requests end to end on the decision thread, one at a time in
// arrival order: reads each from its channel, decides it, stores its punch,
// answers the device and writes the event-log lines.
//
// Requests that wait together are decided as one burst in one transaction,
// each inside a savepoint of its own, so a failed request takes back only
// its own writes. Its rows are stored as it is decided, the burst's text
// lines when the burst ends. The burst commits once (the embedded engine
// writes its pages synchronously at every commit) and only then are its
// requests answered: nobody is released on a decision that was not stored.
//
// With a second connection the commit runs on a thread of its own while the
// next burst is decided on the other connection, in a transaction that sees
// what the first one commits. A row both bursts change makes the later wait
// for that commit and be decided again; the later burst writes its lines
// only once the earlier one has committed, so the files' sizes commit in order.
class ProcessaRequisicao
{
public:
    // The device of a channel and line number, as a snapshot; null when none.
    using DeviceLookup =
        std::function<std::shared_ptr<const device::TThreadData>(int threadIndex, int numero)>;
    using OptionsSource = std::function<db::Q9OptionsData()>;
    // The channel of the next waiting request, or none. With a wait, it
    // waits up to that long for one while waitWhile holds, and is woken
    // when it may no longer hold (the owner's answersBack).
    using NextChannel =
        std::function<std::optional<int>(std::chrono::milliseconds wait, const std::function<bool()> &waitWhile)>;

    // A burst takes no new request after this long, so its first answer is
    // not held back behind an endless queue.
    static constexpr int kBurstMs = 30;
    // What a decision needs after it starts until its answer reaches the
    // device: the rest of its burst, the commit and the way back. A request
    // with less left of its device's time-out is not decided: the device
    // would have decided on its own by the time the answer came.
    static constexpr int kAnswerMarginMs = 250;

    // answersBack runs on any thread once the answers of a burst all came
    // back, or a commit ended: the owner then calls settle() on the decision
    // thread. second (may be null): the connection the bursts alternate with.
    ProcessaRequisicao(kernel::TKernel &kernel, db::TdmMain &dm, db::TdmMain *second, const core::Clock &clock,
                       DeviceLookup lookup, OptionsSource optionsSource, OnlineStore &store,
                       OnlineLog &log, OnlineTimings &timings, std::function<void()> answersBack = {});

    // Waits for the answers still on their way, as settle(true).
    ~ProcessaRequisicao();
    ProcessaRequisicao(const ProcessaRequisicao &) = delete;
    ProcessaRequisicao &operator=(const ProcessaRequisicao &) = delete;

    // One burst: the requests next gives until it has none or kBurstMs has
    // passed; while the burst before still commits, it waits for more (this
    // one could not commit before it anyway). Returns how many requests were
    // read. Its answers are sent and not waited for: the next burst is
    // decided while the devices acknowledge them.
    int runBurst(const NextChannel &next);
    // The bursts whose answers all came back (every one, waiting for them,
    // with wait), oldest first: their event-log lines are written and the
    // punches whose answers came too late are taken back. Called between
    // bursts; a commit that ended lets its files go here. Returns the sizes
    // (as runBurst gave them) of the bursts now settled to the end.
    QList<int> settle(bool wait);

private:
    struct Request
    {
        int threadIndex = -1;
        kernel::SRegistro request;
        kernel::OnlineRequestId id;   // what the answer is addressed to
        std::shared_ptr<const device::TThreadData> device;
        kernel::SResposta answer;
        records::TMarcacao punch;
        bool decided = false; // went through the decision and the store
        bool conflict = false; // a row changed by the burst committing meanwhile: decide it again
        bool unanswered = false; // its device is not known yet: the device decides on its own
        bool leftToDevice = false; // its device's time-out passed in the queue: not decided
        bool stored = false;     // its punch is in the burst's transaction
        qint64 deadlineMs = 0;   // when its device stops waiting (OnlineRequestId clock); 0: never waits
        size_t outputFrom = 0;   // its stores' places in the burst's held output
        size_t outputTo = 0;
        int vaga = 0;            // the passage slot it took
        std::optional<EstadoPessoa> presencaAntes;
        QList<std::pair<QString, CorLog>> lines; // event-log lines, written with the answer
        QList<records::OutputAppender::Appended> written; // its lines, once its burst let its files go
    };
    // A committed burst whose answers are on their way.
    struct Answering
    {
        std::vector<Request> requests;
        std::vector<qsizetype> answerOf; // each request's answer in `sent`; -1: none sent
        std::unique_ptr<kernel::TKernel::RespostasEnviadas> sent;
        std::optional<int> burstSize; // the last part of a burst: how many requests it read
    };
    struct Burst
    {
        std::vector<Request> requests;
        records::DeferredOutput output;
        // Each device's output files and parsed layouts, read once per
        // transaction instead of once per punch; a new transaction reads them again.
        std::map<int, records::PersistCache> caches;
        bool inTransaction = false;
    };
    // A burst handed over to be committed and answered.
    struct Ending
    {
        size_t lane = 0;
        std::vector<Request> requests;
        records::DeferredOutput output;
        std::optional<int> burstSize;
        bool inTransaction = false;
        db::DetachedTransaction detached; // committed on the committer's thread
        QSet<QString> badges;             // whose punches it stores: read again only once it committed
        bool committed = false;
        QString commitError;
    };
    // A connection with the decision's reads over it.
    struct Lane
    {
        Lane(db::TdmMain &dm, const core::Clock &clock) : dm(dm), repo(dm), decider(repo, clock) {}
        db::TdmMain &dm;
        SqlOnlineRepository repo;
        OnlineDecider decider;
    };

    Lane &lane() { return *m_lanes[m_lane]; }
    bool read(int threadIndex, const db::Q9OptionsData &options, Request &p);
    void prepareDevice(const Request &p, const db::Q9OptionsData &options, Burst &burst);
    void process(Request p, const db::Q9OptionsData &options, Burst &burst);
    void decide(Request &p, const db::Q9OptionsData &options, Burst &burst);
    // The output files of the burst's punches.
    QStringList outputFiles(Burst &burst, const db::Q9OptionsData &options);
    // The burst's lines, every file locked first, each request's in a savepoint.
    void writeText(Burst &burst, const db::Q9OptionsData &options, const QStringList &files);
    // A file the burst needs is held elsewhere: the burst goes back whole,
    // waits for its files holding no row, and decides its requests again.
    records::OutputFileWriter::Locks decideAgain(Burst &burst, const db::Q9OptionsData &options,
                                                 const QStringList &files);
    // Commits the burst (on the committer's thread when it can go there) and
    // answers it; the next burst goes to the other connection.
    void finish(Burst &burst, const db::Q9OptionsData &options, std::optional<int> burstSize = {});
    // Any thread: the commit, the answers of what it stored and their dispatch.
    void commitAndAnswer(Ending &e);
    // Decision thread: the commit handed over (waiting for it, with wait)
    // has ended: its connection takes the result and its files are let go.
    // False when none was in hand.
    bool join(bool wait);
    void conclude(Ending &e);
    void rollBackRequest();
    // The device waits for this request's answer.
    static bool awaitedAnswer(const Request &p);
    static bool pastDeadline(const Request &p);
    // The request's log lines and how its answer went (`result`: the
    // library's code, 18 for one held back as too late). False when the
    // answer did not reach the device in time.
    bool report(const Request &p, const db::Q9OptionsData &options, int result);
    // The committed punches of answers that never reached their devices go
    // again, rows and lines, in a transaction of their own.
    void withdraw(const std::vector<const Request *> &late, const db::Q9OptionsData &options);
    void logRequest(const db::Q9OptionsData &options, const QString &deviceText,
                    const records::TMarcacao &marcacao, Request &p);

    kernel::TKernel &m_kernel;
    const core::Clock &m_clock;
    DeviceLookup m_lookup;
    OptionsSource m_optionsSource;
    OnlineStore &m_store;
    OnlineLog &m_log;
    OnlineTimings &m_timings;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    size_t m_lane = 0;
    // The device snapshots whose store was prepared (a reloaded device is
    // prepared again).
    QHash<int, std::weak_ptr<const device::TThreadData>> m_prepared;
    std::function<void()> m_answersBack;
    std::mutex m_answeringMutex;
    std::deque<Answering> m_answering; // oldest first
    std::shared_ptr<Ending> m_inHand;  // handed to the committer, not concluded yet
    std::unique_ptr<BurstCommitter> m_committer; // with a second connection
};

} // namespace q9::online
