#include "masterdata/ui/tfrmdisplay.h"

#include "core/translate.h"
#include "masterdata/displaymessage.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>

namespace q9::masterdata::ui {

using core::Translate;

TfrmDisplay::TfrmDisplay(const QList<int> &estilos, bool comDuracao, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmDisplay"));
    auto *form = new QFormLayout(this);
    m_estilo = new QComboBox(this);
    m_estilo->setObjectName(QStringLiteral("cbxEstilo"));
    // Each entry stores its style code as item data, so estilo() returns the code rather than the
    // row.
    for (int e : estilos)
        m_estilo->addItem(Translate(DisplayMessage::nomeEstilo(e)), e);
    form->addRow(m_estilo);
    m_duracao = new QSpinBox(this);
    m_duracao->setObjectName(QStringLiteral("edtDuracao"));
    // When comDuracao is false the spin box is hidden but still read by mensagem(), which returns
    // whatever setMensagem loaded.
    m_duracao->setRange(0, 255);
    if (comDuracao)
        form->addRow(Translate(QStringLiteral("Duração (Segundos)")), m_duracao);
    else
        m_duracao->hide();

    m_preview1 = new QLabel(this);
    m_preview1->setObjectName(QStringLiteral("lbLinha1"));
    m_preview1->setFont(QFont(QStringLiteral("Monospace")));
    form->addRow(m_preview1);
    const QString hint = Translate(QStringLiteral("Clique com o botão direito para aplicar alinhamento"));
    for (QLineEdit **line : {&m_linha1, &m_linha2}) {
        *line = new QLineEdit(this);
        (*line)->setMaxLength(kLinhaDisplay);
        (*line)->setFont(QFont(QStringLiteral("Monospace")));
        (*line)->setToolTip(hint);
        (*line)->setContextMenuPolicy(Qt::CustomContextMenu);
        QLineEdit *l = *line;
        // l is captured by value, so each lambda acts on its own editor.
        connect(l, &QLineEdit::customContextMenuRequested, this, [this, l](const QPoint &p) { menuAlinhamento(l, p); });
        // textEdited fires only for user edits, not for setText, so writing back the filtered text
        // does not trigger this handler again.
        connect(l, &QLineEdit::textEdited, this, [this, l](const QString &text) {
            const QString clean = DisplayMessage::filtraLinha(text);
            if (clean != text)
                l->setText(clean);
            atualizaPreview();
        });
        form->addRow(l);
    }
    m_linha1->setObjectName(QStringLiteral("edtLinha1"));
    m_linha2->setObjectName(QStringLiteral("edtLinha2"));
    // activated fires only on a user choice, so setMensagem's setCurrentIndex does not reach
    // estiloMudou and overwrite the loaded lines.
    connect(m_estilo, &QComboBox::activated, this, &TfrmDisplay::estiloMudou);
    atualizaPreview();
}

int TfrmDisplay::estilo() const
{
    return m_estilo->currentData().toInt();
}

void TfrmDisplay::setMensagem(const kernel::SMensagem &m)
{
    const int index = m_estilo->findData(m.Estilo);
    // A style code missing from the combo falls back to the first entry.
    m_estilo->setCurrentIndex(index < 0 ? 0 : index);
    m_duracao->setValue(m.Duracao);
    m_linha1->setText(DisplayMessage::filtraLinha(m.Linha1));
    m_linha2->setText(DisplayMessage::filtraLinha(m.Linha2));
    atualizaPreview();
}

kernel::SMensagem TfrmDisplay::mensagem() const
{
    kernel::SMensagem m;
    m.Estilo = estilo();
    m.Linha1 = DisplayMessage::linha1Editavel(m.Estilo) ? m_linha1->text() : QString();
    m.Linha2 = m_linha2->text();
    m.Duracao = m_duracao->value(); // each kind of message has its own rule for 0
    return m;
}

QString TfrmDisplay::textoArmazenado() const
{
    const kernel::SMensagem m = mensagem();
    return DisplayMessage::textoArmazenado(m.Estilo, m.Linha1, m.Linha2);
}

void TfrmDisplay::estiloMudou()
{
    if (estilo() == EstiloPersonalizado) {
        m_linha1->setText(DisplayMessage::linha1Inicial());
        m_linha2->setText(DisplayMessage::linha2Inicial());
    } else {
        m_linha2->clear();
    }
    atualizaPreview();
}

void TfrmDisplay::atualizaPreview()
{
    const int e = estilo();
    const bool visivel = e != EstiloDesativada;
    m_linha1->setVisible(visivel && DisplayMessage::linha1Editavel(e));
    m_preview1->setVisible(visivel && !DisplayMessage::linha1Editavel(e));
    m_linha2->setVisible(visivel);
    // The preview is built from the current date and time and changes only when atualizaPreview
    // runs again.
    m_preview1->setText(DisplayMessage::previewLinha1(e, m_linha1->text(), QDateTime::currentDateTime()));
}

void TfrmDisplay::menuAlinhamento(QLineEdit *line, const QPoint &pos)
{
    QMenu menu(this);
    auto add = [&](const QString &shown, Alinhamento a) {
        // Each action replaces the line with DisplayMessage::alinha applied to its current text;
        // menu.exec blocks until an action is chosen or the menu closes.
        menu.addAction(shown, this, [line, a] { line->setText(DisplayMessage::alinha(line->text(), a)); });
    };
    add(Translate(QStringLiteral("Alinhar texto a direita")), Alinhamento::Direita);
    add(Translate(QStringLiteral("Centralizar")), Alinhamento::Centro);
    add(Translate(QStringLiteral("Alinhar texto a esquerda")), Alinhamento::Esquerda);
    menu.exec(line->mapToGlobal(pos));
}

} // namespace q9::masterdata::ui
