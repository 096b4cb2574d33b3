#pragma once

#include "db/sqlresult.h"
#include "db/tq9options.h"
#include "records/persistresult.h"
#include "records/tmarcacao.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace q9::core {
class Clock;
}
namespace q9::db {
class TdmMain;
}

namespace q9::records {

class BadgeRows;
class DeferredOutput;
class OutputAppender;
struct PersistCache;

// Stores punches exactly once: in KV22 (option "Gravar em Banco de Dados")
// and as lines of the device's output files ("Gravar em Arquivo Texto").
//
// Everything that can fail before writing (output configurations, layouts)
// is resolved first. One transaction then reads each output file's committed
// size and counter (KV42) and the packet's badges, appends the lines, and
// commits the KV22 rows, the device's last stored record sequence (KV41) and
// the files' new sizes and counters once the lines are flushed to disk.
// Only after a successful Persist may the caller delete the packet on the
// device. A re-delivered packet is recognised by its sequence numbers and
// records (StoredPacket) and skipped; an output file longer than its
// committed size holds lines of an uncommitted packet and is cut back before
// the next write.
class TPersistRegs
{
public:
    using Progress = std::function<void(int count, int index)>;

    explicit TPersistRegs(int deviceCode);

    // An online punch: never taken as re-delivered and never moves the
    // device's recorded sequence range, which belongs to its collected packets.
    void AddPunch(const TMarcacao &punch);
    // A collected packet (the caller keeps the list alive): its records are
    // checked against, and then recorded as, the device's last stored packet.
    void SetList(const TRegList &list);
    // Online punches: the moment stored is the server's when the option
    // "Data e Hora do Servidor" is on too.
    void SetServerTime(bool on) { m_serverTime = on; }
    void SetOptions(const db::Q9OptionsData &options) { m_options = options; }
    void SetClock(const core::Clock &clock) { m_clock = &clock; }
    void SetProgress(Progress progress) { m_progress = std::move(progress); }
    // A collected packet needs somewhere to go in text (on by default); an
    // online punch is stored in the database even when the device has no
    // output file.
    void SetRequireOutputConfig(bool on) { m_requireOutput = on; }
    // The store joins a transaction its caller commits later: the output
    // files go to `held` (locked until that transaction ends) instead of
    // being let go here, and the caller runs held->CommitStatements() before
    // that commit. While `held` keeps other files, a file another writer
    // holds ends the store with PersistFailure::Busy, nothing stored.
    void SetDeferredOutput(DeferredOutput *held) { m_held = held; }
    // The punches carry their replacement already (an online decision read
    // the badge's row): no lookup.
    void SetReplacementsKnown(bool on) { m_replacementsKnown = on; }
    // A collection's packets share what it read once (kept by the caller).
    void SetCache(PersistCache *cache) { m_cache = cache; }

    const TRegList &list() const { return m_external ? *m_external : m_own; }

    // Looks up replacement registrations (KV02_ST_MATRICULA_DESCRIPTO) for
    // punches without one, then stores. Records with sequence 0 carry none
    // and are never taken as re-delivered.
    PersistResult Persist(db::TdmMain &dm);

    // The device's output files (canonical), resolved into the cache as
    // Persist resolves them, for a caller that stores several devices'
    // punches in one transaction and locks all their files first. Empty
    // when the options write no text or nothing resolves (Persist then says why).
    QStringList OutputFiles(db::TdmMain &dm);

    // Start-up: cuts every recorded output file back to its committed size.
    static bool CutBackOutputFiles(db::TdmMain &dm);

private:
    struct Pending;

    struct Presence;

    // One try of Persist.
    PersistResult store(db::TdmMain &dm);
    // Splits the list into punches to store and those of a packet stored before.
    PersistResult selectFresh(db::TdmMain &dm, const TRegList &regs, Pending &pending, PersistCache &cache) const;
    // The device's output configurations with their layouts, into the cache.
    PersistResult loadOutputs(db::TdmMain &dm, PersistCache &cache) const;
    PersistResult resolveOutput(db::TdmMain &dm, const QList<TMarcacao> &fresh, OutputAppender &output,
                                PersistCache &cache) const;
    // The files' locks and, for a store that commits itself, a committed
    // state for every file before the transaction begins.
    PersistResult lockOutput(db::TdmMain &dm, OutputAppender &output, PersistCache &cache) const;
    // In the transaction: replacement registrations and the presence
    // updates that find a row (before the lines are formatted), then the
    // route updates that find one.
    PersistResult readEmployees(db::TdmMain &dm, QList<TMarcacao> &fresh, const QDateTime &now,
                                Presence &presence) const;
    PersistResult readRoutes(db::TdmMain &dm, Presence &presence) const;
    QDateTime storedMoment(const TMarcacao &punch, const QDateTime &now) const;
    QList<db::SqlStatement> punchStatements(const QList<TMarcacao> &fresh, const QDateTime &now) const;
    QList<db::SqlStatement> presenceStatements(const Presence &presence, const QDateTime &now) const;
    // Runs statements in the open transaction, reporting progress from `done` of `total`.
    PersistResult run(db::TdmMain &dm, const QList<db::SqlStatement> &batch, int punches, int done,
                      int total) const;

    int m_deviceCode;
    TRegList m_own;
    const TRegList *m_external = nullptr;
    bool m_serverTime = false;
    db::Q9OptionsData m_options;
    const core::Clock *m_clock = nullptr;
    Progress m_progress;
    bool m_requireOutput = true;
    DeferredOutput *m_held = nullptr;
    bool m_replacementsKnown = false;
    PersistCache *m_cache = nullptr;
};

} // namespace q9::records
