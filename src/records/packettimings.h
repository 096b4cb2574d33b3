#pragma once

#include <QElapsedTimer>
#include <QtGlobal>
#include <array>

namespace q9::records {

// Where the time of a collection's packets goes, summed over its packets, so
// that the next speed change is measured rather than guessed. Collections
// keep none unless asked (the collection benchmark asks).
class PacketTimings
{
public:
    enum Phase { Reads, Updates, Files, Device, Format, Insert, PhaseCount };

    void add(Phase phase, qint64 ns) { m_ns[phase] += ns; }
    qint64 ns(Phase phase) const { return m_ns[phase]; }
    static const char *name(Phase phase);

private:
    std::array<qint64, PhaseCount> m_ns{};
};

// Adds the time from its creation to its end (or to stop()) to a phase; does
// nothing without timings.
class PhaseTimer
{
public:
    PhaseTimer(PacketTimings *timings, PacketTimings::Phase phase) : m_timings(timings), m_phase(phase)
    {
        if (m_timings)
            m_timer.start();
    }
    ~PhaseTimer() { stop(); }
    PhaseTimer(const PhaseTimer &) = delete;
    PhaseTimer &operator=(const PhaseTimer &) = delete;

    void stop()
    {
        if (m_timings && m_timer.isValid()) {
            m_timings->add(m_phase, m_timer.nsecsElapsed());
            m_timer.invalidate();
        }
    }

private:
    PacketTimings *m_timings;
    PacketTimings::Phase m_phase;
    QElapsedTimer m_timer;
};

} // namespace q9::records
