/*
 * Edits one TItemAciona in a dialog seeded from the given item: a time, a duration in seconds and
 * eight day flags. item() copies the original and overwrites only those three parts, so other
 * fields pass through unchanged. Ok stays enabled only while at least one day is checked. valida
 * runs on each day toggle and once at the end of construction.
 */
#include "masterdata/ui/tfrmaddsirene.h"

#include "core/translate.h"
#include "masterdata/ui/okcancelbuttons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

namespace q9::masterdata::ui {

using core::Translate;

namespace {
// Position matches the Dias index: 0 Sunday to 6 Saturday, 7 holiday.
const char *const kDias[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado", "Feriado"};
}

TfrmAddSirene::TfrmAddSirene(const TItemAciona &item, QWidget *parent) : QDialog(parent), m_item(item)
{
    setObjectName(QStringLiteral("frmAddSirene"));
    setWindowTitle(Translate(QStringLiteral("Novo Acionamento / Sirene")));
    // An invalid stored time opens as 00:00.
    m_time = new QTimeEdit(item.Horario.isValid() ? item.Horario : QTime(0, 0), this);
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_time->setObjectName(QStringLiteral("edtHorario"));
    // The spin box refuses typing that would leave 1-255.
    m_seconds = new QSpinBox(this);
    m_seconds->setObjectName(QStringLiteral("edtSegundos"));
    m_seconds->setRange(1, 255);
    // QSpinBox clamps to its range, so a stored 0 shows as 1, and item() then returns 1.
    m_seconds->setValue(item.Segundos);

    auto *group = new QGroupBox(this);
    auto *grid = new QGridLayout(group);
    for (size_t i = 0; i < m_days.size(); ++i) {
        m_days[i] = new QCheckBox(Translate(QString::fromUtf8(kDias[i])), group);
        m_days[i]->setChecked(item.Dias[i]);
        connect(m_days[i], &QCheckBox::toggled, this, &TfrmAddSirene::valida);
        grid->addWidget(m_days[i], int(i / 4), int(i % 4));
    }
    auto *todos = new QPushButton(Translate(QStringLiteral("Todos")), this);
    auto *nenhum = new QPushButton(Translate(QStringLiteral("Nenhum")), this);
    // Each box that changes state fires toggled, so valida follows these bulk changes.
    connect(todos, &QPushButton::clicked, this, [this] { for (QCheckBox *c : m_days) c->setChecked(true); });
    connect(nenhum, &QPushButton::clicked, this, [this] { for (QCheckBox *c : m_days) c->setChecked(false); });
    grid->addWidget(todos, 2, 0);
    grid->addWidget(nenhum, 2, 1);

    QDialogButtonBox *buttons = okCancelButtons(this);
    m_ok = buttons->button(QDialogButtonBox::Ok);

    auto *form = new QFormLayout(this);
    form->addRow(Translate(QStringLiteral("Horário")), m_time);
    form->addRow(Translate(QStringLiteral("Segundos")), m_seconds);
    form->addRow(group);
    form->addRow(buttons);
    valida();
}

TItemAciona TfrmAddSirene::item() const
{
    // Starting from the stored copy keeps every field the dialog does not edit.
    TItemAciona out = m_item;
    out.Horario = m_time->time();
    out.Segundos = m_seconds->value();
    for (size_t i = 0; i < m_days.size(); ++i)
        out.Dias[i] = m_days[i]->isChecked();
    return out;
}

bool TfrmAddSirene::okEnabled() const
{
    return m_ok->isEnabled();
}

void TfrmAddSirene::valida()
{
    // Ok is enabled when any of the eight boxes is checked and disabled when none is.
    m_ok->setEnabled(std::any_of(m_days.cbegin(), m_days.cend(), [](QCheckBox *c) { return c->isChecked(); }));
}

} // namespace q9::masterdata::ui
