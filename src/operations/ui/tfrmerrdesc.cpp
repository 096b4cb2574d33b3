/*
 * Shows one error as a code, a read-only description and an icon. The constructor lays out the
 * widgets and then calls ExibeErro(0), so the dialog opens with code 0's view. Each later
 * ExibeErro call replaces all three widgets with what operations::ExibeErro returns for the code.
 */
#include "operations/ui/tfrmerrdesc.h"

#include "core/translate.h"
#include "operations/transfererror.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace q9::operations::ui {

using core::Translate;

TfrmErrDesc::TfrmErrDesc(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmErrDesc"));
    setWindowTitle(Translate(QStringLiteral("Descrição de Imperfeição")));
    auto *grid = new QGridLayout(this);
    m_image = new QLabel(this);
    // Placeholder only; the ExibeErro(0) call at the end of the constructor overwrites it.
    m_lbErrorCode = new QLabel(QStringLiteral("0x0000"), this);
    m_lbErrorCode->setObjectName(QStringLiteral("lbErrorCode"));
    m_mErrorDesc = new QPlainTextEdit(this);
    m_mErrorDesc->setObjectName(QStringLiteral("mErrorDesc"));
    m_mErrorDesc->setReadOnly(true);
    // Present but never shown.
    auto *dontShow = new QCheckBox(Translate(QStringLiteral("Não exibir esta janela novamente")), this);
    dontShow->setVisible(false);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(Translate(QStringLiteral("Ok")), QDialogButtonBox::AcceptRole);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // The icon spans the code and description rows in column 0; the labels sit in column 1 and the
    // values in column 2.
    grid->addWidget(m_image, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(Translate(QStringLiteral("Código:")), this), 0, 1);
    grid->addWidget(m_lbErrorCode, 0, 2);
    grid->addWidget(new QLabel(Translate(QStringLiteral("Descrição:")), this), 1, 1, Qt::AlignTop);
    grid->addWidget(m_mErrorDesc, 1, 2);
    grid->addWidget(dontShow, 2, 1, 1, 2);
    grid->addWidget(buttons, 3, 0, 1, 3);
    ExibeErro(0);
}

void TfrmErrDesc::ExibeErro(int code)
{
    // The code text, the description and the warning flag all come from this one view, so the
    // three widgets always describe the same code.
    const ErrorView v = operations::ExibeErro(code);
    m_lbErrorCode->setText(v.codigo);
    m_mErrorDesc->setPlainText(v.descricao);
    // A warning view gets the style's warning icon and any other view the apply icon, drawn at
    // 32x32 pixels.
    const QIcon icon = style()->standardIcon(v.warning ? QStyle::SP_MessageBoxWarning
                                                       : QStyle::SP_DialogApplyButton);
    m_image->setPixmap(icon.pixmap(32, 32));
}

} // namespace q9::operations::ui
