/*
 * Builds a modal dialog for one period: a normal or folga choice, start and end times, and eight
 * day checkboxes. Each control change calls validate. validate asks PeriodSplit::invalidReason
 * about the current input(), shows the reason and disables Ok while one exists. When periodo is
 * positive, the constructor reads that period from ScheduleStore and writes it into the controls
 * through setInput. accept repeats the check and saves through ScheduleStore::SalvaPeriodo, and
 * closes only when the save succeeds.
 */
#include "masterdata/ui/tfrmaddperiodo.h"

#include "core/notifier.h"
#include "core/translate.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

TfrmAddPeriodo::TfrmAddPeriodo(ScheduleStore &store, int periodo, int horario, QWidget *parent)
    : QDialog(parent), m_store(store), m_periodo(periodo), m_horario(horario)
{
    setObjectName(QStringLiteral("frmAddPeriodo"));
    setWindowTitle(Translate(QStringLiteral("Adicionando Período")));
    auto *layout = new QVBoxLayout(this);
    m_normal = new QRadioButton(Translate(QStringLiteral("Normal")), this);
    m_normal->setObjectName(QStringLiteral("rbNormal"));
    m_folga = new QRadioButton(Translate(QStringLiteral("Usar como folga")), this);
    m_folga->setObjectName(QStringLiteral("rbFolga"));
    m_normal->setChecked(true);
    auto *tipo = new QHBoxLayout;
    tipo->addWidget(m_normal);
    tipo->addWidget(m_folga);
    layout->addLayout(tipo);

    m_detalhes = new QWidget(this);
    auto *form = new QFormLayout(m_detalhes);
    m_inicio = new QTimeEdit(m_detalhes);
    m_inicio->setObjectName(QStringLiteral("edtInicio"));
    m_fim = new QTimeEdit(m_detalhes);
    m_fim->setObjectName(QStringLiteral("edtFinal"));
    // Both time editors open at the current clock time, and every change to either one re-runs
    // validation.
    for (QTimeEdit *e : {m_inicio, m_fim}) {
        e->setDisplayFormat(QStringLiteral("HH:mm"));
        e->setTime(QTime::currentTime());
        connect(e, &QTimeEdit::timeChanged, this, &TfrmAddPeriodo::validate);
    }
    form->addRow(Translate(QStringLiteral("Ínicio:")), m_inicio);
    form->addRow(Translate(QStringLiteral("Final:")), m_fim);
    auto *dias = new QGridLayout;
    static const char *const nomes[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado", "Feriado"};
    // Index i is the day code. Checkbox i sits at m_dias[i] and is encoded as the character '0'+i.
    // Its grid cell is row i/4, column i%4, so Sábado (6) lands at row 1, column 2.
    for (int i = 0; i < 8; ++i) {
        auto *box = new QCheckBox(Translate(QString::fromUtf8(nomes[i])), m_detalhes);
        box->setObjectName(QStringLiteral("chkDia%1").arg(i));
        connect(box, &QCheckBox::toggled, this, &TfrmAddPeriodo::validate);
        dias->addWidget(box, i / 4, i % 4);
        m_dias << box;
    }
    form->addRow(dias);
    auto *todos = new QPushButton(Translate(QStringLiteral("Todos")), m_detalhes);
    auto *nenhum = new QPushButton(Translate(QStringLiteral("Nenhum")), m_detalhes);
    connect(todos, &QPushButton::clicked, this, [this] { setAllDays(true); });
    connect(nenhum, &QPushButton::clicked, this, [this] { setAllDays(false); });
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(todos);
    botoes->addWidget(nenhum);
    form->addRow(botoes);
    layout->addWidget(m_detalhes);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    layout->addWidget(m_status);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("Ok")));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancelar")));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &TfrmAddPeriodo::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &TfrmAddPeriodo::reject);
    layout->addWidget(m_buttons);
    // Folga hides the time and day controls without clearing them, so input() still reports their
    // values.
    connect(m_folga, &QRadioButton::toggled, this, [this](bool on) {
        m_detalhes->setVisible(!on);
        validate();
    });

    // Only a positive periodo loads; 0 keeps the defaults. A database error is shown and the
    // dialog stays open with the defaults. A stored period with no days loads as folga.
    if (m_periodo > 0) {
        const auto stored = m_store.Periodo(m_periodo);
        if (!stored.ok)
            core::showMessage(Translate(kProblemasBanco) + stored.error, core::BoxKind::ErrorOk);
        else if (stored.found)
            setInput({stored.value.Dias.isEmpty(), stored.value.Inicio, stored.value.Fim, stored.value.Dias});
    }
    // Runs even when nothing was loaded, so the status text and Ok's state match the starting
    // controls.
    validate();
}

// Days become a string of digit characters in ascending index order. For example, Sunday, Tuesday
// and holiday checked give "027".
PeriodInput TfrmAddPeriodo::input() const
{
    PeriodInput in;
    in.folga = m_folga->isChecked();
    in.inicio = m_inicio->time();
    in.fim = m_fim->time();
    for (int i = 0; i < m_dias.size(); ++i) {
        if (m_dias[i]->isChecked())
            in.dias.append(QChar(u'0' + i));
    }
    return in;
}

// A day is checked exactly when its digit appears anywhere in in.dias, and other characters are
// ignored. The setters may already fire validate through signals; the last call also covers input
// that changed nothing.
void TfrmAddPeriodo::setInput(const PeriodInput &in)
{
    (in.folga ? m_folga : m_normal)->setChecked(true);
    m_inicio->setTime(in.inicio);
    m_fim->setTime(in.fim);
    for (int i = 0; i < m_dias.size(); ++i)
        m_dias[i]->setChecked(in.dias.contains(QChar(u'0' + i)));
    validate();
}

void TfrmAddPeriodo::setAllDays(bool on)
{
    // Each box whose state changes fires toggled, so validate runs once per changed box.
    for (QCheckBox *box : std::as_const(m_dias))
        box->setChecked(on);
}

void TfrmAddPeriodo::validate()
{
    // The second argument tells PeriodSplit whether an existing period is being edited. An empty
    // reason means the input is valid: the status clears and Ok is enabled.
    const QString reason = PeriodSplit::invalidReason(input(), m_periodo > 0);
    m_status->setText(reason.isEmpty() ? QString() : Translate(reason));
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(reason.isEmpty());
}

void TfrmAddPeriodo::accept()
{
    // accept is public and can be reached without the Ok button, so the rule is checked again here
    // before anything is saved.
    if (!PeriodSplit::invalidReason(input(), m_periodo > 0).isEmpty())
        return;
    const HorarioOutcome saved = m_store.SalvaPeriodo(input(), m_periodo, m_horario);
    // On failure the outcome's own text and box kind are shown and the dialog stays open.
    // QDialog::accept runs only after a successful save.
    if (!saved) {
        core::showMessage(saved.shown(), saved.kind);
        return;
    }
    QDialog::accept();
}

} // namespace q9::masterdata::ui
