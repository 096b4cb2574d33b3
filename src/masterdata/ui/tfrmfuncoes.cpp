/*
 * Lists the functions of device m_code as read by Funcoes::lista, one row per TFuncao in m_funcoes
 * order. selecionadas turns the tree selection into sorted row indexes, which edita, move and
 * exclui use to reach m_funcoes. Every change is written through Funcoes, reported through
 * avisaFalha, and followed by a full reload with carrega.
 */
#include "masterdata/ui/tfrmfuncoes.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "masterdata/ui/tfrmaddfuncao.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace q9::masterdata::ui {

using core::Translate;

TfrmFuncoes::TfrmFuncoes(DeviceListAccess access, int code, QWidget *parent) : DeviceListDialog(access, code, parent)
{
    setObjectName(QStringLiteral("frmFuncoes"));
    setWindowTitle(Translate(QStringLiteral("Funções")));
    auto *layout = new QVBoxLayout(this);
    m_lista = new QTreeWidget(this);
    m_lista->setObjectName(QStringLiteral("lvFuncoes"));
    m_lista->setRootIsDecorated(false);
    m_lista->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lista->setHeaderLabels({Translate(QStringLiteral("Atalho")), Translate(QStringLiteral("Função")),
                              Translate(QStringLiteral("Ativa")), Translate(QStringLiteral("Lib. Acesso")),
                              Translate(QStringLiteral("Mensagem")), Translate(QStringLiteral("Tempo"))});
    layout->addWidget(m_lista);
    auto *row = new QHBoxLayout;
    adicionaBotao(row, Translate(QStringLiteral("Novo")), "btnNovo", [this] { edita(true); });
    adicionaBotao(row, Translate(QStringLiteral("Alterar")), "btnAlterar", [this] { edita(false); });
    adicionaBotao(row, Translate(QStringLiteral("Acima")), "btnAcima", [this] { move(-1); });
    adicionaBotao(row, Translate(QStringLiteral("Abaixo")), "btnAbaixo", [this] { move(1); });
    m_btnExcluir = adicionaBotao(row, Translate(QStringLiteral("Excluir")), "btnExcluir", [this] { exclui(); });
    adicionaTransferencias(row, kPreparandoFuncoes, &Funcoes::envia, kRecebendoFuncoes, &Funcoes::recebe,
                           [this] { carrega(); });
    layout->addLayout(row);
    layout->addWidget(m_status);
    carrega();
}

void TfrmFuncoes::carrega()
{
    // The rows are rebuilt in m_funcoes order, so a row index picks the same function; the number
    // is padded to two digits, e.g. 7 shows as "07".
    m_funcoes = Funcoes::lista(m_access.dm, m_code).value;
    m_lista->clear();
    const QString sim = Translate(QStringLiteral("Sim"));
    const QString nao = Translate(QStringLiteral("Não"));
    for (const TFuncao &f : std::as_const(m_funcoes)) {
        m_lista->addTopLevelItem(new QTreeWidgetItem(
            {AtalhoDaFuncao(f.numero), QString::number(f.numero).rightJustified(2, QLatin1Char('0')),
             f.ativa ? sim : nao, f.libAcesso ? sim : nao, f.mensagem.trimmed(), QString::number(f.tempo)}));
    }
}

// Sorted by row, so the first index is the topmost selected row whatever order the items were
// selected in.
QList<int> TfrmFuncoes::selecionadas() const
{
    QList<int> rows;
    for (QTreeWidgetItem *item : m_lista->selectedItems())
        rows.append(m_lista->indexOfTopLevelItem(item));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TfrmFuncoes::edita(bool nova)
{
    TFuncao f;
    // Alterar edits the topmost selected function; with no selection nothing happens.
    if (!nova) {
        const QList<int> rows = selecionadas();
        if (rows.isEmpty())
            return;
        f = m_funcoes.at(rows.first());
    }
    const auto livres = Funcoes::numerosLivres(m_access.dm, m_code);
    // A new function is offered the first free number when one exists; the editor receives the
    // free numbers in both modes.
    if (nova && !livres.value.isEmpty())
        f.numero = livres.value.first();
    TfrmAddFuncao editor(f, livres.value, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    avisaFalha(bool(Funcoes::grava(m_access.dm, m_code, editor.funcao())));
    carrega();
}

void TfrmFuncoes::move(int delta)
{
    const QList<int> rows = selecionadas();
    // Moving needs exactly one selected row, and the neighbour must exist, e.g. row 0 cannot move
    // up.
    if (rows.size() != 1)
        return;
    const int other = rows.first() + delta;
    if (other < 0 || other >= m_funcoes.size())
        return;
    avisaFalha(bool(Funcoes::troca(m_access.dm, m_funcoes.at(rows.first()), m_funcoes.at(other))));
    carrega();
    // After the reload the current item follows the swapped function to its new row, e.g. row 3
    // moved up becomes row 2.
    if (QTreeWidgetItem *item = m_lista->topLevelItem(other))
        m_lista->setCurrentItem(item);
}

void TfrmFuncoes::exclui()
{
    const QList<int> rows = selecionadas();
    if (rows.isEmpty())
        return;
    // perguntaExclusao receives the number of listed functions; only Yes goes on to the delete.
    if (core::fncMensagem(Funcoes::perguntaExclusao(int(m_funcoes.size())), core::BoxKind::WarningYesNoDefaultNo)
        != core::BoxButton::Yes)
        return;
    QList<int> codes;
    // Row indexes become function codes through m_funcoes before the delete.
    for (int r : rows)
        codes.append(m_funcoes.at(r).code);
    avisaFalha(bool(Funcoes::exclui(m_access.dm, m_code, codes)));
    carrega();
}

void TfrmFuncoes::keyPressEvent(QKeyEvent *event)
{
    // Delete triggers exclusion only while the Excluir button is enabled; every other key goes to
    // DeviceListDialog.
    if (event->key() == Qt::Key_Delete && m_btnExcluir->isEnabled()) {
        exclui();
        return;
    }
    DeviceListDialog::keyPressEvent(event);
}

void TfrmFuncoes::executa(DeviceListAccess access, int code, QWidget *parent)
{
    // Opens the window through the base's abre template with the same access and device code.
    abre<TfrmFuncoes>(access, code, parent);
}

} // namespace q9::masterdata::ui
