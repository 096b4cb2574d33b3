/*
 * One schedule is edited here: its description and its links to the shared pool of periods. The
 * description field enables both Salvar and the periods group. Each row is one pool period,
 * checked when it is linked to this schedule. A check change is written at once through Vincula
 * and undone if the store refuses it. The context menu links or unlinks every period. The period
 * buttons open TfrmAddPeriodo or delete periods, and then rebuild the list from the store. Salvar
 * only renames the schedule and closes, since the links are already written.
 */
#include "masterdata/ui/tfrmaddhorario.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "masterdata/ui/tfrmaddperiodo.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

namespace {
// Each list item keeps its period's Code under this role. itemChanged, alteraPeriodo and
// excluiPeriodos read it back to tell the store which period is meant.
constexpr int kCodeRole = Qt::UserRole;
}

TfrmAddHorario::TfrmAddHorario(ScheduleStore &store, int horario, QWidget *parent)
    : QDialog(parent), m_store(store), m_horario(horario)
{
    setObjectName(QStringLiteral("frmAddHorario"));
    setWindowTitle(Translate(QStringLiteral("Adicionando Horário")));
    resize(420, 460);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_descricao = new QLineEdit(this);
    m_descricao->setObjectName(QStringLiteral("edtDescricao"));
    m_descricao->setMaxLength(ScheduleStore::kMaxDescricao);
    m_salvar = new QPushButton(Translate(QStringLiteral("Salvar")), this);
    m_salvar->setObjectName(QStringLiteral("btnSalvar"));
    top->addWidget(m_descricao);
    top->addWidget(m_salvar);
    layout->addLayout(top);

    m_periodos = new QGroupBox(Translate(QStringLiteral("Períodos deste horário")), this);
    auto *group = new QVBoxLayout(m_periodos);
    m_lista = new QListWidget(m_periodos);
    m_lista->setObjectName(QStringLiteral("lstPeriodos"));
    m_lista->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lista->setContextMenuPolicy(Qt::CustomContextMenu);
    group->addWidget(m_lista);
    auto *buttons = new QHBoxLayout;
    auto *novo = new QPushButton(Translate(QStringLiteral("Novo Período")), m_periodos);
    novo->setObjectName(QStringLiteral("btnNovoPeriodo"));
    auto *altera = new QPushButton(Translate(QStringLiteral("Alterar Período")), m_periodos);
    altera->setObjectName(QStringLiteral("btnAlterarPeriodo"));
    auto *exclui = new QPushButton(Translate(QStringLiteral("Excluir Período")), m_periodos);
    exclui->setObjectName(QStringLiteral("btnExcluirPeriodo"));
    // Enter anywhere in the dialog is "Salvar", never one of the period buttons.
    m_salvar->setDefault(true);
    for (QPushButton *b : {novo, altera, exclui})
        b->setAutoDefault(false);
    buttons->addWidget(novo);
    buttons->addWidget(altera);
    buttons->addWidget(exclui);
    group->addLayout(buttons);
    layout->addWidget(m_periodos);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    layout->addWidget(m_status);

    connect(m_descricao, &QLineEdit::textChanged, this, &TfrmAddHorario::descricaoChanged);
    connect(m_salvar, &QPushButton::clicked, this, &TfrmAddHorario::salva);
    connect(novo, &QPushButton::clicked, this, &TfrmAddHorario::novoPeriodo);
    connect(altera, &QPushButton::clicked, this, &TfrmAddHorario::alteraPeriodo);
    connect(exclui, &QPushButton::clicked, this, &TfrmAddHorario::excluiPeriodos);
    connect(m_lista, &QListWidget::itemChanged, this, &TfrmAddHorario::itemChanged);
    connect(m_lista, &QListWidget::itemDoubleClicked, this, &TfrmAddHorario::alteraPeriodo);
    connect(m_lista, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(Translate(QStringLiteral("Todos marcados")), this, [this] { marcaTodos(true); });
        menu.addAction(Translate(QStringLiteral("Nenhum marcado")), this, [this] { marcaTodos(false); });
        menu.exec(m_lista->viewport()->mapToGlobal(pos));
    });
    new QShortcut(QKeySequence::Delete, m_lista, [this] { excluiPeriodos(); }, Qt::WidgetShortcut);

    // If the lookup fails, the error box is shown but the dialog still opens, and the field is
    // filled from descricao.value.
    const auto descricao = m_store.Descricao(m_horario);
    if (!descricao)
        core::showMessage(Translate(kProblemasBanco) + descricao.error, core::BoxKind::ErrorOk);
    m_descricao->setText(descricao.value);
    // setText emits textChanged only when the text actually changes. With an empty description no
    // signal fires, so this explicit call sets the initial disabled state of Salvar and the group.
    descricaoChanged();
    reloadPool();
}

void TfrmAddHorario::descricaoChanged()
{
    // The text is trimmed, so a description such as "   " counts as empty and keeps Salvar and the
    // periods group disabled.
    const bool filled = !m_descricao->text().trimmed().isEmpty();
    m_salvar->setEnabled(filled);
    m_periodos->setEnabled(filled);
}

void TfrmAddHorario::showFailure(const HorarioOutcome &outcome)
{
    core::showMessage(outcome.shown(), outcome.kind);
}

void TfrmAddHorario::reloadPool()
{
    // The blocker stops itemChanged while rows are created and checked. Without it, every
    // setCheckState below would call Vincula and rewrite the links the store just reported.
    const QSignalBlocker block(m_lista);
    m_lista->clear();
    const auto pool = m_store.Pool(m_horario);
    // On a read failure the list stays empty, because it was already cleared above.
    if (!pool) {
        core::showMessage(Translate(kProblemasBanco) + pool.error, core::BoxKind::ErrorOk);
        return;
    }
    for (const PeriodoPool &p : pool.value) {
        auto *item = new QListWidgetItem(p.periodo.texto(), m_lista);
        item->setData(kCodeRole, p.periodo.Code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(p.vinculado ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmAddHorario::itemChanged(QListWidgetItem *item)
{
    const bool on = item->checkState() == Qt::Checked;
    // The period is linked when the box is now checked and unlinked when it is unchecked, for this
    // schedule only.
    const HorarioOutcome r = m_store.Vincula(m_horario, item->data(kCodeRole).toInt(), on);
    if (r)
        return;
    // The check is undone: the link was refused or not written.
    const QSignalBlocker block(m_lista);
    // The revert runs under the blocker. Otherwise this setCheckState would fire itemChanged again
    // and call Vincula with the opposite value.
    item->setCheckState(on ? Qt::Unchecked : Qt::Checked);
    showFailure(r);
}

void TfrmAddHorario::marcaTodos(bool on)
{
    const HorarioOutcome r = m_store.VinculaTodos(m_horario, on);
    if (!r)
        showFailure(r);
    // The list is reloaded even after a failure, so the check boxes show whatever the store holds
    // after the attempt.
    reloadPool();
}

void TfrmAddHorario::salva()
{
    // salva is public and can be called directly, so the empty-description rule is checked here as
    // well as by disabling the button.
    if (m_descricao->text().trimmed().isEmpty())
        return;
    // The untrimmed text is passed to Renomeia. Only the emptiness test uses the trimmed text.
    const HorarioOutcome r = m_store.Renomeia(m_horario, m_descricao->text());
    if (!r) {
        showFailure(r);
        return;
    }
    accept();
}

void TfrmAddHorario::novoPeriodo()
{
    // Code 0 opens the period editor for a new period attached to this schedule. The list is
    // rebuilt only if the editor is accepted.
    TfrmAddPeriodo editor(m_store, 0, m_horario, this);
    if (editor.exec() == QDialog::Accepted)
        reloadPool();
}

void TfrmAddHorario::alteraPeriodo()
{
    const QList<QListWidgetItem *> selected = m_lista->selectedItems();
    // Exactly one row must be selected. With none, or several rows in the extended selection, the
    // button and a double-click do nothing.
    if (selected.size() != 1)
        return;
    TfrmAddPeriodo editor(m_store, selected.first()->data(kCodeRole).toInt(), m_horario, this);
    if (editor.exec() == QDialog::Accepted)
        reloadPool();
}

void TfrmAddHorario::excluiPeriodos()
{
    const QList<QListWidgetItem *> selected = m_lista->selectedItems();
    // An empty selection returns before the confirmation box is shown. Any answer other than Yes
    // also returns without deleting.
    if (selected.isEmpty()
        || core::fncMensagem(QStringLiteral("Deseja realmente excluir o(s) período(s)?"), core::BoxKind::WarningYesNo)
               != core::BoxButton::Yes)
        return;
    QList<int> codes;
    for (const QListWidgetItem *item : selected)
        codes << item->data(kCodeRole).toInt();
    if (const db::ExecResult r = m_store.ExcluiPeriodos(codes); !r)
        core::showMessage(Translate(kProblemasBanco) + r.error, core::BoxKind::ErrorOk);
    // The list is reloaded even after a failed delete, so the rows match what the store still
    // holds.
    reloadPool();
}

} // namespace q9::masterdata::ui
