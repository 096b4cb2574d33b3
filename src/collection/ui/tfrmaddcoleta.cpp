/*
 * Binds the schedule entry dialog to TAgendaEventsStore. Code 0 means a new entry that lists every
 * device from Equipamentos(); any other code loads that row with Carrega and shows its single
 * device checked. Saving uses Adiciona with all checked devices for a new entry, or Altera with
 * only the code, days and time for an edit.
 */
#include "collection/ui/tfrmaddcoleta.h"

#include "collection/tagendaeventsstore.h"
#include "core/translate.h"

namespace q9::collection::ui {

TfrmAddColeta::TfrmAddColeta(TAgendaEventsStore &store, int code, const core::Clock &clock,
                             QWidget *parent)
    : ScheduleEntryDialog("frmAddColeta",
                          core::Translate(code == 0 ? QStringLiteral("Nova Coleta")
                                                    : QStringLiteral("Editar Agendamento")),
                          "chklsDias", code != 0, clock, parent),
      m_store(store), m_code(code)
{
    load();
}

void TfrmAddColeta::load()
{
    static const QString kClass = QStringLiteral("TfrmAddColeta");
    if (m_code == 0) {
        showDevices(kClass, m_store.Equipamentos());
        return;
    }
    // A row not found while the read itself succeeded is still a failed load and gets its own log
    // text; otherwise the store's error is logged.
    const auto row = m_store.Carrega(m_code);
    if (row.found)
        showRow({row.value.deviceCode, row.value.deviceDescription}, row.value.days, row.value.time);
    else
        loadFailed(kClass, row.ok ? QStringLiteral("KV25 row %1 not found").arg(m_code) : row.error);
}

AgendaResultado TfrmAddColeta::save(const QList<int> &devices, const QString &days, const QTime &time)
{
    return m_code == 0 ? m_store.Adiciona(devices, days, time) : m_store.Altera(m_code, days, time);
}

} // namespace q9::collection::ui
