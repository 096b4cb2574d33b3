/*
 * Edits a blocking period: an enabled flag plus start and end dates, with Ok enabled only while
 * the start is not after the end. Changing the start raises the end editor's minimum date.
 * QDateEdit then moves an earlier end up to the start, and both changes re-run valida.
 */
#include "masterdata/ui/tfrmedtbloqueio.h"

#include "core/translate.h"
#include "masterdata/ui/okcancelbuttons.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

namespace q9::masterdata::ui {

using core::Translate;

TfrmEdtBloqueio::TfrmEdtBloqueio(bool habilitado, const QDate &inicio, const QDate &fim, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEdtBloqueio"));
    setWindowTitle(Translate(QStringLiteral("Alterando Bloqueio")));
    m_chkHabilitado = new QCheckBox(Translate(QStringLiteral("Habilitado")), this);
    m_chkHabilitado->setObjectName(QStringLiteral("chkHabilitado"));
    m_chkHabilitado->setChecked(habilitado);
    // Dates that cannot be shown open as today.
    const QDate hoje = QDate::currentDate();
    // While not habilitado, the given dates are ignored and both editors open at today.
    m_inicio = new QDateEdit(habilitado && inicio.isValid() ? inicio : hoje, this);
    m_inicio->setObjectName(QStringLiteral("dtInicio"));
    m_fim = new QDateEdit(habilitado && fim.isValid() ? fim : hoje, this);
    m_fim->setObjectName(QStringLiteral("dtTermino"));
    for (QDateEdit *d : {m_inicio, m_fim})
        d->setCalendarPopup(true);

    QDialogButtonBox *buttons = okCancelButtons(this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(m_inicio, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        m_fim->setMinimumDate(d); // the end follows the start
        valida();
    });
    connect(m_fim, &QDateEdit::dateChanged, this, &TfrmEdtBloqueio::valida);

    auto *form = new QFormLayout(this);
    form->addRow(m_chkHabilitado);
    form->addRow(Translate(QStringLiteral("Início")), m_inicio);
    form->addRow(Translate(QStringLiteral("Término")), m_fim);
    form->addRow(buttons);
    // Sets Ok's state for the starting dates.
    valida();
}

bool TfrmEdtBloqueio::habilitado() const { return m_chkHabilitado->isChecked(); }
QDate TfrmEdtBloqueio::inicio() const { return m_inicio->date(); }
QDate TfrmEdtBloqueio::fim() const { return m_fim->date(); }
bool TfrmEdtBloqueio::okEnabled() const { return m_ok->isEnabled(); }

void TfrmEdtBloqueio::valida()
{
    // Equal dates are allowed: a one-day block keeps Ok enabled.
    m_ok->setEnabled(m_inicio->date() <= m_fim->date());
}

} // namespace q9::masterdata::ui
