/*
 * Builds the schedule and scale tree: reload reads schedules with their periods, then scales with
 * their days, tagging each node with its kind and code in data roles and restoring each root's
 * saved expansion state. Buttons and shortcuts lead to create, edit, delete and search; schedules
 * and periods are edited in modal editors, while a scale opens in one non-modal editor kept docked
 * to this dialog's right edge that reloads the tree on every change. Dragging a node hands its
 * kind and code to that scale editor.
 */
#include "masterdata/ui/tfrmhorarios.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "db/tpreference.h"
#include "masterdata/ui/tfrmaddhorario.h"
#include "masterdata/ui/tfrmaddperiodo.h"
#include "masterdata/ui/tfrmescala.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

namespace {
// Every node keeps its code in kCodeRole and its HorarioNodeKind in kKindRole, both on column 0;
// for a scale day the code is the day's schedule code.
constexpr int kCodeRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kHorarioRole = Qt::UserRole + 2;   // a period's schedule
// How long, in seconds, the deletion balloon stays up.
constexpr int kBalloonSeconds = 10;

HorarioNodeKind kindOf(const QTreeWidgetItem *item)
{
    return HorarioNodeKind(item->data(0, kKindRole).toInt());
}

// Schedule nodes are dragged onto the scale editor as kind and code.
class HorariosTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {TfrmEscala::kMimeType}; }
    // Only the first dragged item is packed, as two ints written with QDataStream, kind first and
    // code second, so a multi-item drag carries one node and the receiver must read in that order.
    // An empty drag returns nullptr, so no drag starts.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        if (items.isEmpty())
            return nullptr;
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << items.first()->data(0, kKindRole).toInt() << items.first()->data(0, kCodeRole).toInt();
        auto *mime = new QMimeData;
        mime->setData(TfrmEscala::kMimeType, bytes);
        return mime;
    }
};

// Makes a top-level item when parent is null and a child otherwise; tree is used only in the first
// case.
QTreeWidgetItem *node(QTreeWidgetItem *parent, QTreeWidget *tree, const QString &text, HorarioNodeKind kind, int code)
{
    auto *item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(tree, {text});
    item->setData(0, kKindRole, int(kind));
    item->setData(0, kCodeRole, code);
    return item;
}
} // namespace

TfrmHorarios::TfrmHorarios(db::TdmMain &dm, QWidget *parent) : QDialog(parent), m_horarios(dm), m_escalas(dm)
{
    setObjectName(QStringLiteral("frmHorarios"));
    setWindowTitle(Translate(QStringLiteral("Horários e Períodos")));
    resize(420, 520);
    auto *layout = new QVBoxLayout(this);
    m_tvw = new HorariosTree(this);
    m_tvw->setObjectName(QStringLiteral("tvwHorarios"));
    m_tvw->setHeaderHidden(true);
    // Extended selection lets several schedules or scales be deleted at once; DragOnly means the
    // tree never accepts drops.
    m_tvw->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tvw->setDragEnabled(true);
    m_tvw->setDragDropMode(QAbstractItemView::DragOnly);
    // A double click toggles the node itself and then starts "Alterar".
    m_tvw->setExpandsOnDoubleClick(false);
    m_tvw->setToolTip(Translate(QStringLiteral("Selecione uma escala, horário ou período para alterar ou excluir\r"
                                               "As escalas são ciclícas, após o último dia retornam ao primeiro")));
    layout->addWidget(m_tvw);
    auto *buttons = new QHBoxLayout;
    // autoDefault is switched off so Enter in the dialog does not press one of these buttons.
    const auto button = [this, buttons](const char *name, const QString &caption, void (TfrmHorarios::*slot)()) {
        auto *b = new QPushButton(Translate(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button("btnNovoHorario", QStringLiteral("Novo Horário"), &TfrmHorarios::novoHorario);
    button("btnNovaEscala", QStringLiteral("Nova Escala"), &TfrmHorarios::novaEscala);
    button("btnAlterar", QStringLiteral("Alterar"), &TfrmHorarios::altera);
    button("btnExcluir", QStringLiteral("Excluir"), &TfrmHorarios::exclui);
    button("btnProcurar", QStringLiteral("Procurar"), &TfrmHorarios::procura);
    layout->addLayout(buttons);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    // Expansion on double click is done here by hand, since the tree's own toggling is off, and
    // the edit follows.
    connect(m_tvw, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        item->setExpanded(!item->isExpanded());
        altera();
    });
    // Expansion is saved on every expand or collapse, keyed by the node's text, so nodes with
    // equal text share one saved state.
    connect(m_tvw, &QTreeWidget::itemExpanded, this,
            [](QTreeWidgetItem *item) { db::TPreference::SetExpanded(item->text(0), true); });
    connect(m_tvw, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem *item) { db::TPreference::SetExpanded(item->text(0), false); });
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this, this, &TfrmHorarios::procura);
    new QShortcut(QKeySequence(Qt::Key_F3), this, this, &TfrmHorarios::continuaBusca);
    new QShortcut(QKeySequence(Qt::Key_F5), this, this, &TfrmHorarios::reload);
    // A widget shortcut, so Delete only deletes while the tree has focus.
    new QShortcut(QKeySequence::Delete, m_tvw, [this] { exclui(); }, Qt::WidgetShortcut);
    reload();
}

QString TfrmHorarios::statusText() const
{
    return m_status->text();
}

// The tree is cleared first; a failure reading schedules leaves it empty, and a failure reading
// scales leaves only the schedules, with no expansion restored.
void TfrmHorarios::reload()
{
    m_tvw->clear();
    const auto horarios = m_horarios.Horarios();
    if (!horarios) {
        core::showMessage(Translate(kProblemasBanco) + horarios.error, core::BoxKind::ErrorOk);
        return;
    }
    // Maps each schedule code to its description; it is the only schedule data handed to Escalas.
    QHash<int, QString> nomes;
    QList<QTreeWidgetItem *> roots;
    for (const TItemHorario &h : horarios.value) {
        nomes.insert(h.Code, h.Descricao);
        QTreeWidgetItem *root = node(nullptr, m_tvw, h.Descricao, HorarioNodeKind::Horario, h.Code);
        for (const TItemDataPer &p : h.Periodos) {
            QTreeWidgetItem *child = node(root, nullptr, p.texto(), HorarioNodeKind::Periodo, p.Code);
            child->setData(0, kHorarioRole, h.Code);
        }
        roots << root;
    }
    const auto escalas = m_escalas.Escalas(nomes);
    if (!escalas) {
        core::showMessage(Translate(kProblemasBanco) + escalas.error, core::BoxKind::ErrorOk);
        return;
    }
    for (const TItemEscalaNode &e : escalas.value) {
        QTreeWidgetItem *root = node(nullptr, m_tvw, e.texto(), HorarioNodeKind::Escala, e.Code);
        for (const TItemDiaEscala &d : e.Dias)
            node(root, nullptr, d.texto(), HorarioNodeKind::DiaEscala, d.Horario);
        roots << root;
    }
    // Restoring the states would otherwise fire itemExpanded and itemCollapsed and write each
    // preference back with the value just read. Only roots are restored.
    const QSignalBlocker block(m_tvw);
    for (QTreeWidgetItem *root : std::as_const(roots))
        root->setExpanded(db::TPreference::IsExpanded(root->text(0)));
}

void TfrmHorarios::novoHorario()
{
    // Nothing happens when input yields no value; otherwise the text goes to NovoHorario as typed
    // and showCreated reports the outcome.
    const auto text = core::Notifier::instance().input(QStringLiteral("Novo Horário"),
                                                       QStringLiteral("Digite uma descrição para o novo horário"), {});
    if (text)
        showCreated(m_horarios.NovoHorario(*text), kDescricaoHorarioInvalida,
                    QStringLiteral("Horário criado.\rAltere o horário para inserir períodos."));
}

void TfrmHorarios::novaEscala()
{
    const auto text = core::Notifier::instance().input(QStringLiteral("Nova Escala"),
                                                       QStringLiteral("Altere a escala para inserir horários"), {});
    if (text)
        showCreated(m_escalas.NovaEscala(*text), kDescricaoEscalaInvalida,
                    QStringLiteral("Escala criada\rAltere a escala para inserir horários"));
}

// The blank-description check runs before the generic failure test so that refusal reaches only
// the status line; success reloads the tree before the confirmation box.
void TfrmHorarios::showCreated(const HorarioOutcome &r, const QString &blank, const QString &created)
{
    // A blank description only goes to the status line; other refusals are boxes.
    if (r.aviso == blank) {
        m_status->setText(Translate(blank));
        return;
    }
    if (!r) {
        core::showMessage(r.shown(), r.kind);
        return;
    }
    reload();
    core::fncMensagem(created, core::BoxKind::InfoOk);
}

void TfrmHorarios::altera()
{
    QTreeWidgetItem *item = m_tvw->currentItem();
    // Both are checked because a current item can remain after the selection has been cleared.
    if (!item || m_tvw->selectedItems().isEmpty()) {
        m_status->setText(Translate(QStringLiteral("Selecione um horário para alterar.")));
        return;
    }
    const int code = item->data(0, kCodeRole).toInt();
    switch (kindOf(item)) {
    case HorarioNodeKind::Horario: {
        // The schedule editor reloads the tree whatever exec returns, while a period edit reloads
        // only on Accepted.
        TfrmAddHorario editor(m_horarios, code, this);
        editor.exec();
        reload();
        break;
    }
    case HorarioNodeKind::Periodo: {
        TfrmAddPeriodo editor(m_horarios, code, 0, this);
        if (editor.exec() == QDialog::Accepted)
            reload();
        break;
    }
    case HorarioNodeKind::Escala:
        abreEscala(code);
        break;
    // Scale days have no editor here.
    case HorarioNodeKind::DiaEscala:
        break;
    }
}

// Any open scale editor is closed before a new one is made, and each change it signals reloads the
// tree.
void TfrmHorarios::abreEscala(int escala)
{
    if (m_escala)
        m_escala->close();
    m_escala = new TfrmEscala(m_escalas, escala, this);
    connect(m_escala, &TfrmEscala::changed, this, &TfrmHorarios::reload);
    placeScaleEditor();
    m_escala->show();
}

// Places the editor just past this dialog's outer frame, e.g. a frame whose right edge is x=419 at
// top 100 puts it at (420, 100); it keeps its width and takes this dialog's height. Called on
// every move and resize so it follows.
void TfrmHorarios::placeScaleEditor()
{
    if (!m_escala)
        return;
    const QRect frame = frameGeometry();
    m_escala->move(frame.right() + 1, frame.top());
    m_escala->resize(m_escala->width(), height());
}

void TfrmHorarios::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    placeScaleEditor();
}

void TfrmHorarios::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeScaleEditor();
}

// Closing this dialog also closes the scale editor.
void TfrmHorarios::closeEvent(QCloseEvent *event)
{
    if (m_escala)
        m_escala->close();
    QDialog::closeEvent(event);
}

void TfrmHorarios::exclui()
{
    const QList<QTreeWidgetItem *> selected = m_tvw->selectedItems();
    if (selected.isEmpty()) {
        m_status->setText(Translate(QStringLiteral("Selecione um horário para excluir.")));
        return;
    }
    // The kind comes from the current item, else the first selected one, and only selected items
    // of that kind are deleted: with two schedules and a scale selected and a schedule current,
    // only the two schedules go.
    const HorarioNodeKind kind = kindOf(m_tvw->currentItem() ? m_tvw->currentItem() : selected.first());
    if (kind == HorarioNodeKind::Periodo) {
        core::fncMensagem(QStringLiteral("Para excluir um período edite o horário"), core::BoxKind::InfoOk);
        return;
    }
    if (kind == HorarioNodeKind::DiaEscala) {
        core::fncMensagem(QStringLiteral("Para excluir um dia edite a escala."), core::BoxKind::InfoOk);
        return;
    }
    QList<int> codes;
    for (const QTreeWidgetItem *item : selected) {
        if (kindOf(item) == kind)
            codes << item->data(0, kCodeRole).toInt();
    }
    const bool escala = kind == HorarioNodeKind::Escala;
    if (core::fncMensagem(escala ? QStringLiteral("Deseja realmente excluir a escala?")
                                 : QStringLiteral("Deseja realmente excluir o horário?"),
                          core::BoxKind::WarningYesNo)
        != core::BoxButton::Yes)
        return;
    // The codes go to the store matching the kind; a failure shows the database error and leaves
    // the tree as it is.
    const db::ExecResult r = escala ? m_escalas.Exclui(codes) : m_horarios.Exclui(codes);
    if (!r) {
        core::showMessage(Translate(kProblemasBanco) + r.error, core::BoxKind::ErrorOk);
        return;
    }
    // A scale editor showing a deleted scale is closed.
    if (m_escala && escala && codes.contains(m_escala->escala()))
        m_escala->close();
    reload();
    // The balloon text comes from AvisoExclusao with the kind and the number of deleted codes.
    core::Notifier::instance().showBalloon(windowTitle(), AvisoExclusao(kind, int(codes.size())),
                                           core::BalloonKind::Info, kBalloonSeconds);
}

// Pre-order walk of every item, children of collapsed nodes included, so the order matches the
// tree's top-to-bottom order when fully expanded.
QList<QTreeWidgetItem *> TfrmHorarios::allNodes() const
{
    QList<QTreeWidgetItem *> out;
    for (QTreeWidgetItemIterator it(m_tvw); *it; ++it)
        out << *it;
    return out;
}

// The prompt is prefilled with the last term; a blank answer keeps the old term and searches
// nothing. The search starts at the current node itself, or at the first node when none is
// current.
void TfrmHorarios::procura()
{
    const auto text = core::Notifier::instance().input(QStringLiteral("Busca de item"),
                                                       QStringLiteral("Digite abaixo o texto de busca"), m_busca);
    if (!text || text->trimmed().isEmpty())
        return;
    m_busca = text->trimmed();
    const QList<QTreeWidgetItem *> nodes = allNodes();
    searchFrom(m_tvw->currentItem() ? int(nodes.indexOf(m_tvw->currentItem())) : 0, true);
}

// F3 without a stored term opens the prompt; otherwise it starts after the current node, or at the
// first node inclusive when none is current.
void TfrmHorarios::continuaBusca()
{
    if (m_busca.isEmpty()) {
        procura();
        return;
    }
    const QList<QTreeWidgetItem *> nodes = allNodes();
    searchFrom(m_tvw->currentItem() ? int(nodes.indexOf(m_tvw->currentItem())) : 0, !m_tvw->currentItem());
}

// Searches from index from and wraps around, case-insensitively, on column 0. E.g. with 5 nodes
// and from 3, includeFrom true tries 3, 4, 0, 1, 2 and false tries 4, 0, 1, 2, never 3 itself. A
// from of -1 counts as 0, and an empty tree skips the loop and reports not found.
void TfrmHorarios::searchFrom(int from, bool includeFrom)
{
    const QList<QTreeWidgetItem *> nodes = allNodes();
    int found = -1;
    const int n = int(nodes.size());
    for (int step = includeFrom ? 0 : 1; step < n && found < 0; ++step) {
        const int i = (std::max(from, 0) + step) % n;
        if (nodes.at(i)->text(0).contains(m_busca, Qt::CaseInsensitive))
            found = i;
    }
    if (found < 0) {
        m_status->setText(Translate(QStringLiteral("Item não encontrado.")));
        return;
    }
    QTreeWidgetItem *item = nodes.at(found);
    // The match becomes the only selected item and the current one, scrolled into view.
    m_tvw->clearSelection();
    m_tvw->setCurrentItem(item);
    item->setSelected(true);
    m_tvw->scrollToItem(item);
    m_status->setText(core::TranslateFill(QStringLiteral("Pressione F3 para continuar a busca por %s."), {m_busca}));
}

} // namespace q9::masterdata::ui
