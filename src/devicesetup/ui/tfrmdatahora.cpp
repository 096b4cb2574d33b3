/*
 * Shows and edits a device's date, time and daylight-saving period, and moves them to and from the
 * device. The constructor builds a date and a time editor, a checkbox that shows or hides a group
 * box holding the period's start and end dates, and the send, receive and status controls of
 * DeviceDialog. Whenever the main date changes or the checkbox is clicked, keepPeriodValid passes
 * the main date and the current period through AjustaVerao and writes both ends back. enviar
 * checks the period with VeraoValido, builds a kernel::SDataHora and runs
 * EnviaDataHoraEquipamento. receber runs RecebeDataHoraEquipamento and, only on success, copies
 * the received values into the widgets.
 */
#include "devicesetup/ui/tfrmdatahora.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "devicesetup/datahora.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace q9::devicesetup::ui {

namespace {
// Literals here carry accented characters, so they are read as UTF-8 before translation.
QString T(const char *text)
{
    return core::Translate(QString::fromUtf8(text));
}

// The main date and both period ends are built here, so all three start at today's date and share
// the day/month/year format and the calendar popup.
QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    auto *e = new QDateEdit(QDate::currentDate(), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return e;
}
} // namespace

TfrmDataHora::TfrmDataHora(const DeviceAccess &access, int deviceCode, QWidget *parent)
    : DeviceDialog(access, deviceCode, QStringLiteral("TfrmDataHora"), parent)
{
    setWindowTitle(core::TranslateFill(QStringLiteral("Data e Hora - [%s]"), {device().description}));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_data = dateEdit(this, "dtpData");
    m_hora = new QTimeEdit(QTime::currentTime(), this);
    m_hora->setObjectName(QStringLiteral("dtpHora"));
    m_hora->setDisplayFormat(QStringLiteral("HH:mm"));
    row->addWidget(m_data);
    row->addWidget(m_hora);
    layout->addLayout(row);

    m_verao = new QCheckBox(T("Ativar horário de verão"), this);
    m_verao->setObjectName(QStringLiteral("cbVerao"));
    layout->addWidget(m_verao);
    m_periodo = new QGroupBox(this);
    m_periodo->setObjectName(QStringLiteral("gbVerao"));
    auto *periodo = new QHBoxLayout(m_periodo);
    m_inicio = dateEdit(m_periodo, "dtpInicio");
    m_fim = dateEdit(m_periodo, "dtpFim");
    periodo->addWidget(new QLabel(T("De:"), m_periodo));
    periodo->addWidget(m_inicio);
    periodo->addWidget(new QLabel(T("até"), m_periodo));
    periodo->addWidget(m_fim);
    // The period stays hidden until the checkbox is clicked or a receive reports a daylight-saving
    // period.
    m_periodo->setVisible(false);
    layout->addWidget(m_periodo);

    addSendReceive(layout, [this] { enviar(); }, [this] { receber(); });
    addStatus(layout);

    // QCheckBox::clicked is emitted on user clicks but not on setChecked, so the setChecked in
    // receber neither shows the box through this lambda nor re-adjusts the period.
    connect(m_verao, &QCheckBox::clicked, this, [this](bool on) {
        m_periodo->setVisible(on);
        keepPeriodValid();
    });
    // This runs whatever the checkbox state, so the hidden period dates are adjusted too.
    connect(m_data, &QDateEdit::dateChanged, this, &TfrmDataHora::keepPeriodValid);
}

void TfrmDataHora::keepPeriodValid()
{
    const PeriodoVerao p = AjustaVerao(m_data->date(), {m_inicio->date(), m_fim->date()});
    m_inicio->setDate(p.inicio);
    m_fim->setDate(p.fim);
}

void TfrmDataHora::enviar()
{
    // The period is built and checked even when the checkbox is off; VeraoValido receives the
    // checkbox state and decides. On failure nothing is sent.
    const PeriodoVerao periodo{m_inicio->date(), m_fim->date()};
    if (!VeraoValido(m_verao->isChecked(), periodo)) {
        core::fncMensagem(kVeraoInvalido, core::BoxKind::ErrorOk);
        return;
    }
    const kernel::SDataHora dh = MontaDataHora(m_data->date(), m_hora->time(), m_verao->isChecked(), periodo);
    // The work lambda captures a copy of the access data and of the device record instead of this,
    // so it reads no widget or member of the dialog.
    const DeviceAccess a = m_access;
    run<operations::TransferResult>(
        [a, d = device(), dh](db::TdmMain &) { return EnviaDataHoraEquipamento(a.kernel, d, dh, a.window); },
        [this](const operations::TransferResult &r) { setStatus(r.texto); });
}

void TfrmDataHora::receber()
{
    // run carries a single value, so the transfer result and the filled SDataHora travel together.
    struct Recebida
    {
        operations::TransferResult r;
        kernel::SDataHora dh;
    };
    const DeviceAccess a = m_access;
    run<Recebida>(
        [a, d = device()](db::TdmMain &) {
            Recebida out;
            out.r = RecebeDataHoraEquipamento(a.kernel, d, out.dh, a.window);
            return out;
        },
        [this](const Recebida &out) {
            // On failure the widgets keep what they showed, and only the status text changes.
            if (out.r.ok) {
                m_data->setDate(out.dh.DataHora.date());
                m_hora->setTime(out.dh.DataHora.time());
                m_verao->setChecked(out.dh.Verao);
                m_periodo->setVisible(out.dh.Verao);
                if (out.dh.Verao) {
                    m_inicio->setDate(out.dh.InicioVerao);
                    m_fim->setDate(out.dh.FimVerao);
                }
            }
            setStatus(out.r.texto);
        });
}

// The dialog lives on the stack and exec blocks, so it is destroyed when the user closes it.
void TfrmDataHora::executa(const DeviceAccess &access, int deviceCode, QWidget *parent)
{
    TfrmDataHora dialog(access, deviceCode, parent);
    dialog.exec();
}

} // namespace q9::devicesetup::ui
