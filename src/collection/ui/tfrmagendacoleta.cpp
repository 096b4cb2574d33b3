#include "collection/ui/tfrmagendacoleta.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "collection/tagendaeventsstore.h"
#include "collection/ui/tfrmaddcoleta.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace q9::collection::ui {

using core::Translate;

namespace {
// Device nodes hold 0; schedule nodes their KV25 key.
constexpr int kCodeRole = Qt::UserRole;
}

TfrmAgendaColeta::TfrmAgendaColeta(TAgendaEventsStore &store, const core::Clock &clock,
                                   QWidget *parent)
    : QDialog(parent), m_store(store), m_clock(clock)
{
    setObjectName(QStringLiteral("frmAgendaColeta"));
    setWindowTitle(Translate(QStringLiteral("Coletas agendadas")));

    m_tvwAgenda = new QTreeWidget(this);
    m_tvwAgenda->setObjectName(QStringLiteral("tvwAgenda"));
    m_tvwAgenda->setHeaderHidden(true);
    m_tvwAgenda->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_tvwAgenda, &QTreeWidget::itemSelectionChanged, this,
            &TfrmAgendaColeta::updateButtons);

    auto *addButton = new QPushButton(Translate(QStringLiteral("Adicionar")), this);
    addButton->setObjectName(QStringLiteral("btnAdicionar"));
    m_btnAlterar = new QPushButton(Translate(QStringLiteral("Alterar")), this);
    m_btnAlterar->setObjectName(QStringLiteral("btnAlterar"));
    m_btnExcluir = new QPushButton(Translate(QStringLiteral("Excluir")), this);
    m_btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
    auto *closeButton = new QPushButton(Translate(QStringLiteral("Fechar")), this);
    closeButton->setObjectName(QStringLiteral("btnFechar"));
    connect(addButton, &QPushButton::clicked, this, &TfrmAgendaColeta::addEntry);
    connect(m_btnAlterar, &QPushButton::clicked, this, &TfrmAgendaColeta::editEntry);
    connect(m_btnExcluir, &QPushButton::clicked, this, &TfrmAgendaColeta::deleteEntries);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbStatus"));
    status->setSizeGripEnabled(false);
    status->showMessage(Translate(QStringLiteral("Agende em horários em que não há fluxo no equipamento")));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(m_btnAlterar);
    buttons->addWidget(m_btnExcluir);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tvwAgenda);
    layout->addLayout(buttons);
    layout->addWidget(status);

    reload();
}

void TfrmAgendaColeta::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_warned)
        return;
    m_warned = true;
    core::Notifier::instance().balloon(
        QString(),
        QStringLiteral("Agende as coletas nos horários em que não há fluxo de pessoas no "
                       "equipamento. \rCaso ocorra marcação de ponto no momento da coleta o "
                       "processo será finalizado para priorizar o ponto do funcionário e os "
                       "registros serão coletados somente na próxima coleta."),
        core::BalloonKind::Warning, 60);
}

void TfrmAgendaColeta::reload()
{
    m_tvwAgenda->clear();
    const auto rows = m_store.Lista();
    if (!rows) {
        core::fncMensagem(TAgendaEventsStore::kErroGravar, core::BoxKind::ErrorOk);
        updateButtons();
        return;
    }
    QTreeWidgetItem *device = nullptr;
    int deviceCode = -1;
    for (const TItemAgendaColeta &row : rows.value) {
        if (!device || row.deviceCode != deviceCode) {
            deviceCode = row.deviceCode;
            device = new QTreeWidgetItem(m_tvwAgenda, {row.deviceDescription});
            device->setData(0, kCodeRole, 0);
            device->setExpanded(true);
        }
        auto *node = new QTreeWidgetItem(device, {row.Texto()});
        node->setData(0, kCodeRole, row.code);
    }
    updateButtons();
}

QList<int> TfrmAgendaColeta::selectedCodes() const
{
    QList<int> codes;
    for (QTreeWidgetItem *item : m_tvwAgenda->selectedItems()) {
        if (const int code = item->data(0, kCodeRole).toInt(); code > 0)
            codes << code;
    }
    return codes;
}

void TfrmAgendaColeta::updateButtons()
{
    const QList<int> codes = selectedCodes();
    m_btnAlterar->setEnabled(codes.size() == 1 && m_tvwAgenda->selectedItems().size() == 1);
    m_btnExcluir->setEnabled(!codes.isEmpty());
}

void TfrmAgendaColeta::editor(int code)
{
    TfrmAddColeta dialog(m_store, code, m_clock, this);
    if (dialog.exec() == QDialog::Accepted)
        reload();
}

void TfrmAgendaColeta::addEntry()
{
    editor(0);
}

void TfrmAgendaColeta::editEntry()
{
    const QList<int> codes = selectedCodes();
    if (codes.size() == 1)
        editor(codes.first());
}

void TfrmAgendaColeta::deleteEntries()
{
    const QList<int> codes = selectedCodes();
    if (codes.isEmpty())
        return;
    if (core::fncMensagem(QStringLiteral("Deseja realmente excluir a coleta?"),
                          core::BoxKind::WarningYesNoDefaultNo) != core::BoxButton::Yes)
        return;
    const AgendaResultado result = m_store.Exclui(codes);
    if (!result.ok)
        core::fncMensagem(result.texto, result.kind);
    reload();
}

} // namespace q9::collection::ui
