/*
 * Binds the schedule tree window to TAgendaEventsStore for collection schedules. nodes() turns
 * each row of Lista() into a tree node keyed by the row's code, openEditor runs TfrmAddColeta
 * modally, and removeRows hands the selected codes to Exclui. A status bar with a scheduling hint
 * is added below the base window's buttons.
 */
#include "collection/ui/tfrmagendacoleta.h"

#include "core/translate.h"
#include "collection/tagendaeventsstore.h"
#include "collection/ui/tfrmaddcoleta.h"

#include <QStatusBar>
#include <QVBoxLayout>

namespace q9::collection::ui {

TfrmAgendaColeta::TfrmAgendaColeta(TAgendaEventsStore &store, const core::Clock &clock,
                                   QWidget *parent)
    : ScheduleTreeDialog("frmAgendaColeta", core::Translate(QStringLiteral("Coletas agendadas")), "tvwAgenda",
                         core::Translate(QStringLiteral("Agende as coletas nos horários em que não há fluxo de pessoas no "
                                        "equipamento. \rCaso ocorra marcação de ponto no momento da coleta o "
                                        "processo será finalizado para priorizar o ponto do funcionário e os "
                                        "registros serão coletados somente na próxima coleta.")),
                         parent),
      m_store(store), m_clock(clock)
{
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbStatus"));
    status->setSizeGripEnabled(false);
    status->showMessage(core::Translate(QStringLiteral("Agende em horários em que não há fluxo no equipamento")));
    mainLayout()->addWidget(status);

    // The tree is filled here rather than in the base constructor: during base construction the
    // pure virtual nodes() cannot be dispatched to this class.
    reload();
}

std::optional<QList<ScheduleNode>> TfrmAgendaColeta::nodes(QString &error)
{
    // A failed read returns nullopt with the store's error, which reload logs and reports.
    const auto rows = m_store.Lista();
    if (!rows) {
        error = rows.error;
        return std::nullopt;
    }
    QList<ScheduleNode> out;
    for (const TItemAgendaColeta &row : rows.value)
        out.append({row.deviceCode, row.deviceDescription, row.Texto(), row.code, {}});
    return out;
}

bool TfrmAgendaColeta::openEditor(int code)
{
    // Modal: exec blocks until the entry dialog closes, and TfrmAddColeta accepts only after a
    // successful save, so true means the row changed.
    TfrmAddColeta dialog(m_store, code, m_clock, this);
    return dialog.exec() == QDialog::Accepted;
}

AgendaResultado TfrmAgendaColeta::removeRows(const QList<int> &codes)
{
    return m_store.Exclui(codes);
}

} // namespace q9::collection::ui
