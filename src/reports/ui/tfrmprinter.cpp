/*
 * Progress dialog for a run over several employees. The bar counts finished employees against the
 * maximum given at construction. Cancelar sets a shared atomic flag that the worker reads through
 * cancelFlag(). After a cancel the label keeps its cancelling text while the bar still advances.
 */
#include "reports/ui/tfrmprinter.h"

#include "core/translate.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace q9::reports::ui {

using core::Translate;

// maximum is kept so setPosition can tell when the last employee is done.
TfrmPrinter::TfrmPrinter(int maximum, QWidget *parent) : QDialog(parent), m_maximum(maximum)
{
    setObjectName(QStringLiteral("frmPrinter"));
    setWindowTitle(Translate(QStringLiteral("Progresso da Impressão")));
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(Translate(QStringLiteral("Preparando ...")), this);
    m_label->setObjectName(QStringLiteral("lbProgresso"));
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, maximum);
    m_bar->setValue(0);
    m_cancelar = new QPushButton(Translate(QStringLiteral("Cancelar")), this);
    m_cancelar->setObjectName(QStringLiteral("btnCancelar"));
    connect(m_cancelar, &QPushButton::clicked, this, &TfrmPrinter::cancelar);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancelar, 0, Qt::AlignRight);
    setMinimumWidth(320);
}

void TfrmPrinter::setPosition(int position)
{
    m_bar->setValue(position);
    if (cancelled())
        return;
    // Shows the employee now printing: position 2 of 5 reads "3 de 5". At position == maximum the
    // label keeps its last text.
    if (position < m_maximum)
        m_label->setText(core::TranslateFill(QStringLiteral("Imprimindo %d de %d ..."),
                                             {QString::number(position + 1), QString::number(m_maximum)}));
}

void TfrmPrinter::cancelar()
{
    // The flag is shared with the worker, which sees the store before its next employee. Disabling
    // the button makes further clicks impossible.
    m_cancel->store(true);
    m_cancelar->setEnabled(false);
    m_label->setText(Translate(QStringLiteral("Cancelando...")));
}

} // namespace q9::reports::ui
