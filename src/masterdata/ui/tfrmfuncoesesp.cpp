/*
 * Shows employees on the left and the shared functions on the right, each function with a check
 * box telling whether the selected employee has it. Selecting an employee redraws the checks from
 * funcoesDe, and a check change is written at once with liga. Novo, Alterar and Excluir go through
 * FuncoesEspecificas and then carrega reloads both lists; the transfer buttons from the base
 * dialog are also given carrega as their follow-up.
 */
#include "masterdata/ui/tfrmfuncoesesp.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "masterdata/ui/tfrmaddfuncao.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

TfrmFuncoesEsp::TfrmFuncoesEsp(DeviceListAccess access, int code, QWidget *parent)
    : DeviceListDialog(access, code, parent)
{
    setObjectName(QStringLiteral("frmFuncoesEsp"));
    setWindowTitle(Translate(QStringLiteral("Funções Especificas")));
    auto *layout = new QVBoxLayout(this);
    auto *lists = new QHBoxLayout;
    m_funcionarios = new QListWidget(this);
    m_funcionarios->setObjectName(QStringLiteral("lvFuncionarios"));
    m_lista = new QTreeWidget(this);
    m_lista->setObjectName(QStringLiteral("lvFuncoes"));
    m_lista->setRootIsDecorated(false);
    m_lista->setHeaderLabels({Translate(QStringLiteral("Função")), Translate(QStringLiteral("Mensagem")),
                              Translate(QStringLiteral("Tempo"))});
    lists->addWidget(m_funcionarios);
    lists->addWidget(m_lista);
    layout->addLayout(lists);
    auto *row = new QHBoxLayout;
    adicionaBotao(row, Translate(QStringLiteral("Novo")), "btnNovo", [this] { edita(true); });
    adicionaBotao(row, Translate(QStringLiteral("Alterar")), "btnAlterar", [this] { edita(false); });
    adicionaBotao(row, Translate(QStringLiteral("Excluir")), "btnExcluir", [this] { exclui(); });
    adicionaTransferencias(row, kPreparandoFuncoes, &FuncoesEspecificas::envia, kRecebendoFuncoes, &FuncoesEspecificas::recebe,
                           [this] { carrega(); });
    layout->addLayout(row);
    layout->addWidget(m_status);
    connect(m_funcionarios, &QListWidget::currentRowChanged, this, &TfrmFuncoesEsp::mostraLigacoes);
    // A toggled check is written at once through liga. Changes are ignored while mostraLigacoes
    // rebuilds the items, because setCheckState also emits itemChanged, and when no employee is
    // selected (funcionario() is 0). The row index is valid in m_funcoes because mostraLigacoes
    // adds one item per entry in that same order.
    connect(m_lista, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        if (m_carregando || funcionario() <= 0)
            return;
        const int row = m_lista->indexOfTopLevelItem(item);
        avisaFalha(bool(FuncoesEspecificas::liga(m_access.dm, funcionario(), m_funcoes.at(row).code,
                                                 item->checkState(0) == Qt::Checked)));
    });
    carrega();
}

// Code of the selected employee from its UserRole data, or 0 when no item is current.
int TfrmFuncoesEsp::funcionario() const
{
    const QListWidgetItem *item = m_funcionarios->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TfrmFuncoesEsp::carrega()
{
    // The selected employee is remembered by code and reselected while the list is rebuilt, so a
    // reload keeps the same employee when that code is still present.
    const int atual = funcionario();
    m_funcionarios->clear();
    for (const FuncionarioFuncoes &f : FuncoesEspecificas::funcionarios(m_access.dm).value) {
        auto *item = new QListWidgetItem(f.matricula + QStringLiteral(" - ") + f.nome, m_funcionarios);
        item->setData(Qt::UserRole, f.code);
        if (f.code == atual)
            m_funcionarios->setCurrentItem(item);
    }
    // Refreshed after the employee list, so a mostraLigacoes run triggered by the reselection
    // still sees the previous functions; the explicit call below redraws with the new list.
    m_funcoes = FuncoesEspecificas::lista(m_access.dm).value;
    mostraLigacoes();
}

void TfrmFuncoesEsp::mostraLigacoes()
{
    m_carregando = true;
    m_lista->clear();
    const QList<int> ligadas = FuncoesEspecificas::funcoesDe(m_access.dm, funcionario()).value;
    for (const TFuncao &f : std::as_const(m_funcoes)) {
        // The number is shown with two digits, e.g. 7 becomes 07 and 12 stays 12.
        auto *item = new QTreeWidgetItem({QString::number(f.numero).rightJustified(2, QLatin1Char('0')),
                                          f.mensagem.trimmed(), QString::number(f.tempo)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, ligadas.contains(f.code) ? Qt::Checked : Qt::Unchecked);
        m_lista->addTopLevelItem(item);
    }
    m_carregando = false;
}

void TfrmFuncoesEsp::edita(bool nova)
{
    TFuncao f;
    const int row = m_lista->indexOfTopLevelItem(m_lista->currentItem());
    if (!nova) {
        if (row < 0)
            return;
        f = m_funcoes.at(row);
    }
    const auto livres = FuncoesEspecificas::numerosLivres(m_access.dm);
    // A new function starts with the first free number when there is one; the editor also receives
    // the whole free list.
    if (nova && !livres.value.isEmpty())
        f.numero = livres.value.first();
    TfrmAddFuncao editor(f, livres.value, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    avisaFalha(bool(FuncoesEspecificas::grava(m_access.dm, editor.funcao())));
    carrega();
}

void TfrmFuncoesEsp::exclui()
{
    const int row = m_lista->indexOfTopLevelItem(m_lista->currentItem());
    if (row < 0)
        return;
    // Deletion needs a Yes on a warning whose default button is No.
    if (core::fncMensagem(kExcluirFuncao, core::BoxKind::WarningYesNoDefaultNo) != core::BoxButton::Yes)
        return;
    avisaFalha(bool(FuncoesEspecificas::exclui(m_access.dm, {m_funcoes.at(row).code})));
    carrega();
}

void TfrmFuncoesEsp::executa(DeviceListAccess access, int code, QWidget *parent)
{
    abre<TfrmFuncoesEsp>(access, code, parent);
}

} // namespace q9::masterdata::ui
