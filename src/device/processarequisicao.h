#pragma once

#include "db/tq9options.h"
#include "device/onlinedecider.h"
#include "device/onlinerepository.h"

#include <functional>
#include <memory>

namespace q9::core {
class Clock;
}
namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::device {

class OnlineLog;
class OnlineStore;
class TThreadData;

// Runs one online request end to end on the decision thread: reads it from
// the channel, decides it in one transaction with storing its punch, answers
// the device and writes the event-log lines. One request at a time.
class ProcessaRequisicao
{
public:
    // The device of a channel and line number, as a snapshot; null when none.
    using Localiza = std::function<std::shared_ptr<const TThreadData>(int threadIndex, int numero)>;
    using Opcoes = std::function<db::Q9OptionsData()>;

    ProcessaRequisicao(kernel::TKernel &kernel, db::TdmMain &dm, const core::Clock &clock,
                       Localiza localiza, Opcoes opcoes, OnlineStore &store, OnlineLog &log);

    // False when no request was waiting on the channel.
    bool executa(int threadIndex);

private:
    struct Resultado;
    Resultado decide(const TThreadData &device, const db::Q9OptionsData &options,
                     const kernel::SRegistro &request);
    void logRequisicao(const db::Q9OptionsData &options, const QString &textoEquipamento,
                       const records::TMarcacao &marcacao);

    kernel::TKernel &m_kernel;
    db::TdmMain &m_dm;
    const core::Clock &m_clock;
    Localiza m_localiza;
    Opcoes m_opcoes;
    OnlineStore &m_store;
    OnlineLog &m_log;
    SqlOnlineRepository m_repo;
    OnlineDecider m_decider;
};

} // namespace q9::device
