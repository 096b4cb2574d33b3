/*
 * Lists every specific message, with a checkbox that shows whether this device has it, and offers
 * new, edit, employees and delete actions plus send and receive through DeviceListDialog. Ticking
 * a box links or unlinks the message at once through MsgEspecificas::liga. carrega rebuilds the
 * whole list from the database, with m_carregando silencing the itemChanged handler while it runs.
 * Tree rows are matched to m_msgs by position, so both are always rebuilt together.
 */
#include "masterdata/ui/tfrmmsgesp.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "masterdata/displaymessage.h"
#include "masterdata/ui/tfrmaddmsgesp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

TfrmMsgEspec::TfrmMsgEspec(DeviceListAccess access, int code, QWidget *parent) : DeviceListDialog(access, code, parent)
{
    setObjectName(QStringLiteral("frmMsgEspec"));
    setWindowTitle(Translate(QStringLiteral("Mensagens Específicas")));
    auto *layout = new QVBoxLayout(this);
    m_lista = new QTreeWidget(this);
    m_lista->setObjectName(QStringLiteral("lvMensagens"));
    m_lista->setRootIsDecorated(false);
    m_lista->setHeaderLabels({Translate(QStringLiteral("Estilo")), Translate(QStringLiteral("Mensagem")),
                              Translate(QStringLiteral("Data")), Translate(QStringLiteral("Duração"))});
    layout->addWidget(m_lista);
    auto *row = new QHBoxLayout;
    adicionaBotao(row, Translate(QStringLiteral("Novo")), "btnNovo", [this] { edita(true); });
    adicionaBotao(row, Translate(QStringLiteral("Alterar")), "btnAlterar", [this] { edita(false); });
    adicionaBotao(row, Translate(QStringLiteral("Funcionários")), "btnFuncionarios", [this] { funcionarios(); });
    adicionaBotao(row, Translate(QStringLiteral("Excluir")), "btnExcluir", [this] { exclui(); });
    adicionaTransferencias(row, kPreparandoMensagens, &MsgEspecificas::envia, QString(), &MsgEspecificas::recebe,
                           [this] { carrega(); });
    layout->addLayout(row);
    layout->addWidget(m_status);
    // itemChanged also fires for setCheckState inside carrega, so the m_carregando guard keeps
    // loading from writing links back.
    connect(m_lista, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        if (m_carregando)
            return;
        // The item's top-level position is also its index in m_msgs.
        const int row = m_lista->indexOfTopLevelItem(item);
        avisaFalha(bool(MsgEspecificas::liga(m_access.dm, m_code, m_msgs.at(row).code,
                                             item->checkState(0) == Qt::Checked)));
    });
    carrega();
}

void TfrmMsgEspec::carrega()
{
    m_carregando = true;
    // m_msgs is replaced in the same order that the items are added below.
    m_msgs = MsgEspecificas::lista(m_access.dm, m_code).value;
    m_lista->clear();
    for (const TMsgEspecifica &m : std::as_const(m_msgs)) {
        // Messages shown on every day display the translated kTodosOsDias instead of a date.
        auto *item = new QTreeWidgetItem({Translate(DisplayMessage::nomeEstilo(m.estilo)), m.texto,
                                          m.todosDias ? Translate(kTodosOsDias) : m.data.toString(QStringLiteral("dd/MM/yyyy")),
                                          QString::number(m.duracao)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, m.ligada ? Qt::Checked : Qt::Unchecked);
        m_lista->addTopLevelItem(item);
    }
    m_carregando = false;
}

int TfrmMsgEspec::linha() const
{
    return m_lista->indexOfTopLevelItem(m_lista->currentItem());
}

void TfrmMsgEspec::edita(bool nova)
{
    TMsgEspecifica m;
    // A new message starts with EstiloPersonalizado; editing starts from a copy of the selected
    // message.
    m.estilo = EstiloPersonalizado;
    if (!nova) {
        if (linha() < 0)
            return;
        m = m_msgs.at(linha());
    }
    TfrmAddMsgEspec editor(m_access.dm, m, this);
    // Reloads only when the editor is accepted.
    if (editor.exec() == QDialog::Accepted)
        carrega();
}

void TfrmMsgEspec::funcionarios()
{
    if (linha() < 0)
        return;
    TfrmFuncsMsgEsp chooser(m_access.dm, m_msgs.at(linha()), this);
    chooser.exec();
}

void TfrmMsgEspec::exclui()
{
    if (linha() < 0)
        return;
    // Deletes the selected message, lets avisaFalha handle the result, then reloads whether it
    // succeeded or not.
    avisaFalha(bool(MsgEspecificas::exclui(m_access.dm, {m_msgs.at(linha()).code})));
    carrega();
}

void TfrmMsgEspec::executa(DeviceListAccess access, int code, QWidget *parent)
{
    abre<TfrmMsgEspec>(access, code, parent);
}

} // namespace q9::masterdata::ui
