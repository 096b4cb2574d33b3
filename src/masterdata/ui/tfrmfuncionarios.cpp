/*
 * Shows employer groups as top-level tree nodes, each holding a placeholder child until it is
 * expanded. Expanding a group opens an EmployeeStream kept in m_filling. fillSlice then adds up to
 * kSlice rows per event-loop turn through zero-delay timers, until the stream ends and groupLoaded
 * is emitted. Dropping selected employees on a group goes from EmployeeTreeWidget::onDrop to
 * moveToGroup, which asks EmployeeTree to move them and then relocates the nodes without a reload.
 * Text searches load a whole group first. New, change and delete actions go through dialogs or
 * EmployeeDeleter and rebuild the tree with reload.
 */
#include "masterdata/ui/tfrmfuncionarios.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "db/tpreference.h"
#include "biometrics/readerenrolment.h"
#include "masterdata/ui/tfrmaddfuncionario.h"
#include "masterdata/ui/tfrmmodobusca.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <limits>

namespace q9::masterdata::ui {

using core::Translate;

namespace {

const QString kCarregando = QStringLiteral("Carregando funcionários. Favor aguardar");
const QString kNaoEncontrado = QStringLiteral("Funcionário não encontrado.");
// Every node keeps its data in column 0: the group or employee code, the NodeKind, and for
// employees the badge (Matricula) that the edit dialog is opened with.
constexpr int kCodeRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kBadgeRole = Qt::UserRole + 2;
// Nodes added per event-loop turn while a group fills: a few milliseconds of work.
constexpr int kSlice = 1000;
// A Placeholder child marks a group whose employees have not been read yet; loadGroup recognizes a
// group as unread by its single Placeholder child.
enum NodeKind { Placeholder = 0, GroupNode = 1, EmployeeNode = 2 };

int kindOf(const QTreeWidgetItem *item)
{
    // A null item gives -1, which matches no NodeKind, so callers can test kinds without checking
    // for null first.
    return item ? item->data(0, kKindRole).toInt() : -1;
}

// The tree takes drops of its own employee nodes only and never moves
// items itself: the window decides and reloads.
class EmployeeTreeWidget : public QTreeWidget
{
public:
    using DropHandler = std::function<void(const QList<QTreeWidgetItem *> &, QTreeWidgetItem *)>;
    explicit EmployeeTreeWidget(QWidget *parent) : QTreeWidget(parent) {}
    DropHandler onDrop;

protected:
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // Drags coming from any other widget are refused while they move, so only the tree's own
        // items can be dropped.
        if (event->source() != this) {
            event->ignore();
            return;
        }
        QTreeWidget::dragMoveEvent(event);
    }
    void dropEvent(QDropEvent *event) override
    {
        // The drop is accepted with IgnoreAction so QTreeWidget never moves the dragged items
        // itself; any change to the tree comes from onDrop.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        if (event->source() != this || !onDrop)
            return;
        QTreeWidgetItem *target = itemAt(event->position().toPoint());
        // A drop on an employee or on a placeholder counts as a drop on its group; a drop on empty
        // space leaves target null and nothing is passed on.
        if (kindOf(target) == EmployeeNode || kindOf(target) == Placeholder)
            target = target->parent();
        QList<QTreeWidgetItem *> nodes;
        for (QTreeWidgetItem *item : selectedItems()) {
            if (kindOf(item) == EmployeeNode)
                nodes.append(item);
        }
        if (target && !nodes.isEmpty())
            onDrop(nodes, target);
    }
};

} // namespace

// m_deleter is built with m_photos, so m_photos must stay declared before m_deleter in the header,
// since members are initialized in declaration order.
TfrmFuncionarios::TfrmFuncionarios(db::TdmMain &dm, biometrics::CameraFactory cameras, bool porMatricula,
                                   QWidget *parent)
    : QDialog(parent), m_service(dm), m_tree(dm), m_photos(dm), m_deleter(dm, m_photos),
      m_cameras(std::move(cameras)), m_porMatricula(porMatricula)
{
    setObjectName(QStringLiteral("frmFuncionarios"));
    setWindowTitle(Translate(QStringLiteral("Funcionários e Visitantes")));
    resize(640, 520);
    auto *layout = new QVBoxLayout(this);
    auto *tree = new EmployeeTreeWidget(this);
    m_tvw = tree;
    m_tvw->setObjectName(QStringLiteral("tvwFuncionarios"));
    m_tvw->setHeaderHidden(true);
    m_tvw->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // InternalMove lets employee nodes be dragged inside the tree; the custom dropEvent decides
    // what the drop does.
    m_tvw->setDragDropMode(QAbstractItemView::InternalMove);
    m_tvw->setAutoScroll(true);
    m_tvw->setAutoScrollMargin(14);
    m_tvw->setUniformRowHeights(true);
    tree->onDrop = [this](const QList<QTreeWidgetItem *> &nodes, QTreeWidgetItem *group) { moveToGroup(nodes, group); };
    layout->addWidget(m_tvw);

    auto *buttons = new QHBoxLayout;
    m_btnNovo = new QPushButton(Translate(QStringLiteral("+ Funcionário")), this);
    m_btnNovo->setObjectName(QStringLiteral("btnNovo"));
    m_btnAlterar = new QPushButton(Translate(QStringLiteral("Alterar")), this);
    m_btnAlterar->setObjectName(QStringLiteral("btnAlterar"));
    m_btnExcluir = new QPushButton(Translate(QStringLiteral("Excluir")), this);
    m_btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
    auto *procurar = new QPushButton(Translate(QStringLiteral("Procurar")), this);
    procurar->setObjectName(QStringLiteral("btnProcurar"));
    buttons->addWidget(m_btnNovo);
    buttons->addWidget(m_btnAlterar);
    buttons->addWidget(m_btnExcluir);
    buttons->addStretch();
    buttons->addWidget(procurar);
    layout->addLayout(buttons);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    layout->addWidget(m_status);

    connect(m_btnNovo, &QPushButton::clicked, this, &TfrmFuncionarios::novo);
    connect(m_btnAlterar, &QPushButton::clicked, this, &TfrmFuncionarios::altera);
    connect(m_btnExcluir, &QPushButton::clicked, this, &TfrmFuncionarios::exclui);
    connect(procurar, &QPushButton::clicked, this, &TfrmFuncionarios::modoBusca);
    connect(m_tvw, &QTreeWidget::itemSelectionChanged, this, &TfrmFuncionarios::selectionChanged);
    connect(m_tvw, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (kindOf(item) == EmployeeNode)
            altera();
    });
    // The expanded state is remembered by the group's displayed text, and the group starts filling
    // slice by slice.
    connect(m_tvw, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        db::TPreference::SetExpanded(item->text(0), true);
        loadGroup(item, false);
    });
    connect(m_tvw, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem *item) { db::TPreference::SetExpanded(item->text(0), false); });
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this, this, &TfrmFuncionarios::procura);
    new QShortcut(QKeySequence(Qt::Key_F3), this, this, &TfrmFuncionarios::continuaBusca);
    new QShortcut(QKeySequence(Qt::Key_F5), this, this, &TfrmFuncionarios::reload);
    // Delete acts only while at least one employee node is selected.
    auto *del = new QShortcut(QKeySequence::Delete, m_tvw);
    connect(del, &QShortcut::activated, this, [this] {
        if (!selectedEmployees().isEmpty())
            exclui();
    });

    reload();
}

// Linear scan of the top-level nodes; nullptr when no group has the code, e.g. after reload has
// rebuilt the tree.
QTreeWidgetItem *TfrmFuncionarios::groupItem(int code) const
{
    for (int i = 0; i < m_tvw->topLevelItemCount(); ++i) {
        if (m_tvw->topLevelItem(i)->data(0, kCodeRole).toInt() == code)
            return m_tvw->topLevelItem(i);
    }
    return nullptr;
}

void TfrmFuncionarios::reload()
{
    // Signals stay blocked for the whole rebuild, so clearing and re-expanding fire neither
    // itemSelectionChanged nor itemExpanded; for that reason the groups marked for expansion are
    // loaded explicitly at the end.
    const QSignalBlocker block(m_tvw);
    // Dropping every open stream makes any slice still queued on a timer find no stream and stop.
    m_filling.clear();
    m_tvw->clear();
    const auto groups = m_tree.Grupos();
    if (!groups) {
        core::showMessage(Translate(kProblemasBanco) + groups.error, core::BoxKind::ErrorOk);
        return;
    }
    QList<QTreeWidgetItem *> toExpand;
    for (const TItemGrupo &g : groups.value) {
        // Only the two fixed groups have names run through Translate; user groups show their
        // stored names.
        const bool fixed = g.Code == TItemGrupo::kSemEmpresa || g.Code == TItemGrupo::kTodos;
        auto *item = new QTreeWidgetItem(m_tvw, {fixed ? Translate(g.Name) : g.Name});
        item->setData(0, kCodeRole, g.Code);
        item->setData(0, kKindRole, GroupNode);
        auto *placeholder = new QTreeWidgetItem(item, {Translate(kCarregando)});
        placeholder->setData(0, kKindRole, Placeholder);
        // Enabled only: the placeholder can be neither selected nor dragged.
        placeholder->setFlags(Qt::ItemIsEnabled);
        if (db::TPreference::IsExpanded(item->text(0)))
            toExpand.append(item);
    }
    m_status->setText(Translate(QStringLiteral("Clique sobre um grupo para exibir seus funcionários")));
    selectionChanged();
    for (QTreeWidgetItem *item : toExpand) {
        loadGroup(item, false);
        item->setExpanded(true);
    }
}

// The first call on a group with a placeholder opens its stream and removes the placeholder; later
// calls continue the open stream. A group that has neither a placeholder nor a stream is already
// complete, and nothing happens.
void TfrmFuncionarios::loadGroup(QTreeWidgetItem *group, bool whole)
{
    const int code = group->data(0, kCodeRole).toInt();
    const bool placeholder = group->childCount() == 1 && kindOf(group->child(0)) == Placeholder;
    if (placeholder && !m_filling.count(code)) {
        m_filling[code] = m_tree.AbreFuncionarios(code, m_porMatricula);
        delete group->takeChild(0);
    }
    if (!m_filling.count(code))
        return;
    // whole reads every remaining row now. E.g. a group of 2500 employees filled slice-wise gets
    // 1000, 1000 and 500 rows over three turns.
    if (whole) {
        fillSlice(code, std::numeric_limits<int>::max());
        return;
    }
    fillSlice(code, kSlice);
}

void TfrmFuncionarios::fillSlice(int code, int count)
{
    const auto it = m_filling.find(code);
    QTreeWidgetItem *group = groupItem(code);
    // If the group or its stream is gone (a reload came in between), the queued slice does
    // nothing.
    if (it == m_filling.end() || !group)
        return;
    const auto rows = it->second->next(count);
    // On a read error the stream is dropped; the rows already added stay in the tree.
    if (!rows) {
        m_filling.erase(it);
        core::showMessage(Translate(kProblemasBanco) + rows.error, core::BoxKind::ErrorOk);
        return;
    }
    QList<QTreeWidgetItem *> nodes;
    nodes.reserve(rows.value.size());
    for (const TItemFuncionario &f : rows.value) {
        auto *node = new QTreeWidgetItem({f.texto()});
        node->setData(0, kCodeRole, f.Code);
        node->setData(0, kKindRole, EmployeeNode);
        node->setData(0, kBadgeRole, f.Matricula);
        // Employee nodes can be selected and dragged, but not dropped onto.
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        nodes.append(node);
    }
    group->addChildren(nodes);
    // While rows remain, the next slice is queued with a zero-delay timer instead of looping, so
    // the UI stays responsive.
    if (!it->second->atEnd()) {
        // The next slice after the events that waited meanwhile.
        QTimer::singleShot(0, this, [this, code] { fillSlice(code, kSlice); });
        return;
    }
    m_filling.erase(it);
    // The stream is erased before the signal, so a handler sees the group as fully loaded.
    emit groupLoaded(code);
}

QList<QTreeWidgetItem *> TfrmFuncionarios::selectedEmployees() const
{
    QList<QTreeWidgetItem *> list;
    for (QTreeWidgetItem *item : m_tvw->selectedItems()) {
        if (kindOf(item) == EmployeeNode)
            list.append(item);
    }
    return list;
}

QTreeWidgetItem *TfrmFuncionarios::currentGroup() const
{
    // For an employee or a placeholder the group is its parent; with no current item the first
    // group is used, and an empty tree gives nullptr.
    QTreeWidgetItem *item = m_tvw->currentItem();
    if (kindOf(item) == EmployeeNode || kindOf(item) == Placeholder)
        item = item->parent();
    return item ? item : m_tvw->topLevelItem(0);
}

// Alterar and Excluir need selected employees and Novo needs none. The count uses the first
// selected employee's group, e.g. "Selecionados 3 de 120"; with nothing selected the status text
// is left as it was.
void TfrmFuncionarios::selectionChanged()
{
    const QList<QTreeWidgetItem *> employees = selectedEmployees();
    const bool any = !employees.isEmpty();
    m_btnAlterar->setEnabled(any);
    m_btnExcluir->setEnabled(any);
    m_btnNovo->setEnabled(!any);
    if (any) {
        QTreeWidgetItem *group = employees.first()->parent();
        m_status->setText(core::TranslateFill(QStringLiteral("Selecionados %d de %d"),
                                              {QString::number(employees.size()),
                                               QString::number(group ? group->childCount() : 0)}));
    }
}

void TfrmFuncionarios::openDialog(const QStringList &matriculas, const QString &grupo)
{
    // Modal; the saved signal rebuilds the tree before employeeSaved is emitted, because the
    // connections are made in that order.
    TfrmAddFuncionario dialog(m_service, m_photos, m_cameras, matriculas, grupo, this);
    dialog.setFingerprints(m_fingerprints);
    connect(&dialog, &TfrmAddFuncionario::saved, this, &TfrmFuncionarios::reload);
    connect(&dialog, &TfrmAddFuncionario::saved, this, &TfrmFuncionarios::employeeSaved);
    dialog.exec();
}

void TfrmFuncionarios::novo()
{
    QTreeWidgetItem *group = currentGroup();
    const int code = group ? group->data(0, kCodeRole).toInt() : 0;
    // The group's name is passed as a preset only when its code is above 0; otherwise the dialog
    // gets an empty group.
    openDialog({}, code > 0 ? group->text(0) : QString());
}

void TfrmFuncionarios::altera()
{
    // Several selected employees open one dialog with all of their badges.
    QStringList badges;
    for (QTreeWidgetItem *node : selectedEmployees())
        badges.append(node->data(0, kBadgeRole).toString());
    if (!badges.isEmpty())
        openDialog(badges, {});
}

void TfrmFuncionarios::exclui()
{
    QList<int> codes;
    for (QTreeWidgetItem *node : selectedEmployees())
        codes.append(node->data(0, kCodeRole).toInt());
    if (codes.isEmpty())
        return;
    // The confirmation defaults to No, and only Yes goes on.
    if (core::fncMensagem(kConfirmaExcluirFuncionarios, core::BoxKind::WarningYesNoDefaultNo) != core::BoxButton::Yes)
        return;
    m_status->setText(Translate(kApagandoRegistros));
    const db::ExecResult r = m_deleter.Exclui(codes, [this](int done, int total) {
        // Progress is shown on every fifth record and on the last one, e.g. for 12 codes at 5, 10
        // and 12.
        if (done % 5 == 0 || done == total) {
            m_status->setText(core::TranslateFill(kExecutandoOperacao, {QString::number(done), QString::number(total)}));
            // Painted now: the delete runs on this thread until it ends.
            m_status->repaint();
        }
    });
    if (!r)
        core::showMessage(Translate(kProblemasBanco) + r.error, core::BoxKind::ErrorOk);
    // The tree is rebuilt whether the delete succeeded or not.
    reload();
}

void TfrmFuncionarios::moveToGroup(const QList<QTreeWidgetItem *> &nodes, QTreeWidgetItem *group)
{
    if (kindOf(group) != GroupNode || nodes.isEmpty())
        return;
    // Employees shown under "Todos" have no single group to leave.
    QTreeWidgetItem *source = nodes.first()->parent();
    // The source group is taken from the first node only.
    if (!source || source->data(0, kCodeRole).toInt() == TItemGrupo::kTodos)
        return;
    const int target = group->data(0, kCodeRole).toInt();
    // A group still filling is read to its end first, before the rows move.
    if (m_filling.count(target))
        loadGroup(group, true);
    QList<int> codes;
    for (QTreeWidgetItem *node : nodes)
        codes.append(node->data(0, kCodeRole).toInt());
    // A refused move returns silently; a database error shows a message; skipped codes only raise
    // a warning, and the codes in out.moved are still relocated.
    const MoveOutcome out = m_tree.MoveParaGrupo(codes, target);
    if (out.refused)
        return;
    if (!out.result) {
        core::showMessage(Translate(kProblemasBanco) + out.result.error, core::BoxKind::ErrorOk);
        return;
    }
    if (!out.skipped.isEmpty())
        core::fncMensagem(kMesmasCaracteristicas, core::BoxKind::WarningOk);
    // The target opens first (a group loaded now already holds the moved
    // rows); the moved nodes then leave their group without a reload.
    const bool wasLoaded = !(group->childCount() == 1 && kindOf(group->child(0)) == Placeholder);
    {
        // Blocked so itemExpanded does not store a preference or start a second, slice-wise load.
        const QSignalBlocker block(m_tvw);
        loadGroup(group);
        group->setExpanded(true);
    }
    for (QTreeWidgetItem *node : nodes) {
        QTreeWidgetItem *parent = node->parent();
        // Only codes the store reports as moved leave their group; nodes already under the target
        // stay put.
        if (!out.moved.contains(node->data(0, kCodeRole).toInt()) || !parent || parent == group)
            continue;
        parent->removeChild(node);
        // A group loaded before the move receives the existing nodes; a group read just now
        // already has those rows, so the old nodes are deleted to avoid duplicates.
        if (wasLoaded)
            group->addChild(node);
        else
            delete node;
    }
    selectionChanged();
}

void TfrmFuncionarios::procura()
{
    QTreeWidgetItem *group = currentGroup();
    if (!group)
        return;
    const std::optional<QString> text = core::Notifier::instance().input(
        QStringLiteral("Busca de item"), QStringLiteral("Digite abaixo o texto de busca"), db::TPreference::LastSearch());
    if (!text || text->trimmed().isEmpty())
        return;
    m_busca = *text;
    // Kept in m_busca for F3 and stored as the next prompt's default; the search starts at the
    // beginning of the current group.
    db::TPreference::SetLastSearch(m_busca);
    searchFrom(group, 0, false);
}

void TfrmFuncionarios::modoBusca()
{
    // The reader is opened once: to offer the search and to run it.
    const std::unique_ptr<biometrics::FingerprintReader> reader =
        m_fingerprints.kernel && m_fingerprints.readers ? m_fingerprints.readers() : nullptr;
    // The dialog is told whether a group exists for a text search and whether a reader is
    // available.
    TfrmModoBusca dialog(currentGroup() != nullptr, reader != nullptr, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (dialog.modo() == TfrmModoBusca::PorTexto)
        procura();
    else if (dialog.modo() == TfrmModoBusca::PorDigital && reader)
        procuraDigital(*reader);
}

void TfrmFuncionarios::procuraDigital(biometrics::FingerprintReader &reader)
{
    // Failed capture, no match and a declined question each end the search before the database is
    // read.
    const biometrics::FingerprintSearchOutcome out = biometrics::BuscaDigital(reader, *m_fingerprints.kernel);
    if (!out.captured) {
        core::fncMensagem(biometrics::texts::kFalhaCaptura, core::BoxKind::WarningOk);
        return;
    }
    if (!out.matricula) {
        core::fncMensagem(QStringLiteral("Digital não encontrada."), core::BoxKind::WarningOk);
        return;
    }
    QString question = Translate(QStringLiteral("Colaborador encontrado com a matrícula: ")) + *out.matricula;
    question += QStringLiteral("\r") + Translate(QStringLiteral("Deseja editar o registro?"));
    if (core::showMessage(question, core::BoxKind::InfoYesNo) != core::BoxButton::Yes)
        return;
    // A finger enrolled under a reference opens the reference's owner.
    const db::ReadResult<QString> titular = m_service.MatriculaDoTitular(*out.matricula);
    if (!titular) {
        core::showMessage(Translate(kProblemasBanco) + titular.error, core::BoxKind::ErrorOk);
        return;
    }
    if (!titular.found) {
        core::fncMensagem(QStringLiteral("Digital não encontrada."), core::BoxKind::WarningOk);
        return;
    }
    // The dialog opens on the owner's badge, which can differ from the badge the finger matched.
    openDialog({titular.value}, {});
}

void TfrmFuncionarios::continuaBusca()
{
    QTreeWidgetItem *current = m_tvw->currentItem();
    // F3 needs an earlier search and a current employee node; the search continues inside that
    // node's group from its row index.
    if (m_busca.isEmpty() || kindOf(current) != EmployeeNode)
        return;
    searchFrom(current->parent(), current->parent()->indexOfChild(current), true);
}

void TfrmFuncionarios::searchFrom(QTreeWidgetItem *group, int start, bool continuing)
{
    // The whole group is loaded first, so every employee can be found.
    loadGroup(group);
    QStringList texts;
    for (int i = 0; i < group->childCount(); ++i)
        texts.append(group->child(i)->text(0));
    // The texts follow child order, so the returned index selects the matching child directly; a
    // negative result means no match.
    const int found = continuing ? ProximoFuncionario(texts, m_busca, start) : ProcuraFuncionario(texts, m_busca);
    if (found < 0) {
        core::fncMensagem(kNaoEncontrado, core::BoxKind::InfoOk);
        return;
    }
    group->setExpanded(true);
    // The selection is cleared first, so only the match is selected and the action buttons follow
    // it.
    m_tvw->clearSelection();
    m_tvw->setCurrentItem(group->child(found));
    group->child(found)->setSelected(true);
    m_tvw->scrollToItem(group->child(found));
    m_status->setText(core::TranslateFill(QStringLiteral("Pressione F3 para continuar a busca por: %s"), {m_busca}));
}

} // namespace q9::masterdata::ui
