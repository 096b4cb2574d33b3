/*
 * Edits one TFuncao: its number, picked from the free numbers, its active and access flags, and a
 * two-line display message with its duration, shown in an embedded TfrmDisplay. funcao() starts
 * from the copy given to the constructor and overwrites only the edited fields, so every other
 * field passes through unchanged.
 */
#include "masterdata/ui/tfrmaddfuncao.h"

#include "core/translate.h"
#include "masterdata/displaymessage.h"
#include "masterdata/ui/tfrmdisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

#include <algorithm>

namespace q9::masterdata::ui {

using core::Translate;

TfrmAddFuncao::TfrmAddFuncao(const TFuncao &funcao, QList<int> livres, QWidget *parent)
    : QDialog(parent), m_funcao(funcao)
{
    setObjectName(QStringLiteral("frmAddFuncao"));
    setWindowTitle(Translate(QStringLiteral("Adicionando Função")));
    auto *form = new QFormLayout(this);
    m_numero = new QComboBox(this);
    m_numero->setObjectName(QStringLiteral("cbxNumero"));
    // An existing function (code > 0) keeps its own number selectable even though it is in use.
    // For example, free numbers {7, 3} and own number 5 give the choices 03, 05, 07 after sorting.
    if (funcao.code > 0 && !livres.contains(funcao.numero))
        livres.append(funcao.numero);
    std::sort(livres.begin(), livres.end());
    for (int n : std::as_const(livres))
        m_numero->addItem(QString::number(n).rightJustified(2, QLatin1Char('0')), n);
    // If the number is not among the choices, findData gives -1 and the first entry is selected.
    m_numero->setCurrentIndex(std::max(0, int(m_numero->findData(funcao.numero))));
    form->addRow(Translate(QStringLiteral("Função")), m_numero);
    m_ativa = new QCheckBox(Translate(QStringLiteral("Ativa")), this);
    m_ativa->setObjectName(QStringLiteral("chkAtiva"));
    m_ativa->setChecked(funcao.ativa);
    m_libera = new QCheckBox(Translate(QStringLiteral("Libera Acesso")), this);
    m_libera->setObjectName(QStringLiteral("chkLibera"));
    m_libera->setChecked(funcao.libAcesso);
    form->addRow(m_ativa);
    form->addRow(m_libera);
    m_display = new TfrmDisplay({EstiloPersonalizado}, true, this);
    kernel::SMensagem m;
    m.Estilo = EstiloPersonalizado;
    // The stored message is split into its two lines, and each is trimmed before it is shown.
    m.Linha1 = DisplayMessage::linha1De(funcao.mensagem).trimmed();
    m.Linha2 = DisplayMessage::linha2De(funcao.mensagem).trimmed();
    m.Duracao = funcao.tempo;
    m_display->setMensagem(m);
    form->addRow(m_display);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

TFuncao TfrmAddFuncao::funcao() const
{
    TFuncao f = m_funcao;
    f.numero = m_numero->currentData().toInt();
    f.ativa = m_ativa->isChecked();
    f.libAcesso = m_libera->isChecked();
    const kernel::SMensagem m = m_display->mensagem();
    // The stored text is taken from the display as a whole rather than rebuilt from m's lines;
    // only the duration comes from m.
    f.mensagem = m_display->textoArmazenado();
    f.tempo = m.Duracao;
    return f;
}

} // namespace q9::masterdata::ui
