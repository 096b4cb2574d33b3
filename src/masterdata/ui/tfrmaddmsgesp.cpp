/*
 * Two dialogs for specific messages are defined here. TfrmAddMsgEspec shows a TMsgEspecifica in a
 * TfrmDisplay, with a date field and an "every day" box, and saves it on OK through
 * MsgEspecificas::grava. Only a successful save replaces m_msg, which callers read through
 * mensagem(). TfrmFuncsMsgEsp lists the message's employees with check boxes. Each toggle is
 * written at once through MsgEspecificas::marca and is undone when marca returns a refusal text.
 */
#include "masterdata/ui/tfrmaddmsgesp.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "masterdata/displaymessage.h"
#include "masterdata/ui/tfrmdisplay.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

TfrmAddMsgEspec::TfrmAddMsgEspec(db::TdmMain &dm, const TMsgEspecifica &m, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_msg(m)
{
    setObjectName(QStringLiteral("frmAddMsgEspec"));
    setWindowTitle(Translate(QStringLiteral("Mensagens Específicas")));
    auto *form = new QFormLayout(this);
    m_display = new TfrmDisplay(DisplayMessage::estilosEntradaSaida(), true, this);
    kernel::SMensagem s;
    s.Estilo = m.estilo;
    // The stored text is split into the display's two lines. accept writes back textoArmazenado
    // instead of joining Linha1 and Linha2 itself.
    s.Linha1 = DisplayMessage::linha1De(m.texto);
    s.Linha2 = DisplayMessage::linha2De(m.texto);
    s.Duracao = m.duracao;
    m_display->setMensagem(s);
    form->addRow(m_display);
    // A message without a valid date opens showing today's date.
    m_data = new QDateEdit(m.data.isValid() ? m.data : QDate::currentDate(), this);
    m_data->setObjectName(QStringLiteral("edtData"));
    m_data->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_todos = new QCheckBox(Translate(kTodosOsDias), this);
    m_todos->setObjectName(QStringLiteral("chkTodosDias"));
    m_todos->setChecked(m.todosDias);
    connect(m_todos, &QCheckBox::toggled, m_data, &QWidget::setDisabled);
    // toggled fires only on later changes, so the date field's initial disabled state is set here
    // from the stored flag.
    m_data->setDisabled(m.todosDias);
    form->addRow(m_data);
    form->addRow(m_todos);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmAddMsgEspec::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void TfrmAddMsgEspec::accept()
{
    // The edits go into a copy, so m_msg and its other fields stay as they were when the save is
    // refused.
    TMsgEspecifica m = m_msg;
    const kernel::SMensagem s = m_display->mensagem();
    m.estilo = s.Estilo;
    m.texto = m_display->textoArmazenado();
    m.duracao = s.Duracao;
    // The date is stored even when "every day" is checked.
    m.data = m_data->date();
    m.todosDias = m_todos->isChecked();
    // Sobreposta and Falha show a box and return, which keeps the editor open. Every other result
    // closes it.
    switch (MsgEspecificas::grava(m_dm, m)) {
    case MsgEspecificas::Gravacao::Sobreposta: core::fncMensagem(kMsgSobreposta, core::BoxKind::WarningOk); return;
    case MsgEspecificas::Gravacao::Falha:
        core::fncMensagem(QStringLiteral("Falha ao gravar"), core::BoxKind::ErrorOk);
        return;
    default: break;
    }
    m_msg = m;
    QDialog::accept();
}

TfrmFuncsMsgEsp::TfrmFuncsMsgEsp(db::TdmMain &dm, const TMsgEspecifica &m, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFuncsMsgEsp"));
    setWindowTitle(Translate(QStringLiteral("Funcionários")));
    auto *layout = new QVBoxLayout(this);
    auto *list = new QListWidget(this);
    list->setObjectName(QStringLiteral("lvFuncionarios"));
    layout->addWidget(list);
    for (const FuncionarioMensagem &f : MsgEspecificas::funcionarios(dm, m.code).value) {
        auto *item = new QListWidgetItem(f.matricula + QStringLiteral(" - ") + f.nome, list);
        item->setData(Qt::UserRole, f.code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(f.marcado ? Qt::Checked : Qt::Unchecked);
    }
    // The lambda keeps a copy of the message and a reference to dm, so dm must outlive this
    // dialog.
    connect(list, &QListWidget::itemChanged, this, [&dm, m, list](QListWidgetItem *item) {
        const bool marcado = item->checkState() == Qt::Checked;
        // An empty refusal means the mark was accepted and the box keeps its new state.
        const QString refusal = MsgEspecificas::marca(dm, m, item->data(Qt::UserRole).toInt(), marcado);
        if (refusal.isEmpty())
            return;
        // Put the box back as it was, without asking again.
        const QSignalBlocker block(list);
        // The blocker keeps this revert from calling marca again with the opposite value.
        item->setCheckState(marcado ? Qt::Unchecked : Qt::Checked);
        core::fncMensagem(refusal, core::BoxKind::WarningOk);
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace q9::masterdata::ui
