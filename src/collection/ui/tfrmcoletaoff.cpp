/*
 * Builds and drives one collection panel. The collection window creates one per device and feeds
 * it through showStatus, showPackets, showStoring and showBytes, and the panel answers with
 * abortRequested and closeRequested. Two flags steer the button and the status text. m_aborted is
 * set by markAborted or by a confirmed abort of a record collection, and it silences further
 * status. m_mayClose is set by finish; it lets close requests succeed and keeps the abort button
 * off. The button starts enabled only for event collections, while a record collection enables it
 * with its first packet report.
 */
#include "collection/ui/tfrmcoletaoff.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "device/tthreaddata.h"
#include "kernel/records.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace q9::collection::ui {

using core::Translate;

namespace {

// Seconds a status balloon stays up when the panel cannot show the text itself.
constexpr int kStatusBalloonSeconds = 5;

} // namespace

TfrmColetaOff::TfrmColetaOff(const device::TThreadData &device, bool scheduled, const QDateTime &startedAt,
                             QWidget *parent)
    : QFrame(parent), m_code(device.code), m_description(device.description), m_scheduled(scheduled),
      m_collectsEvents(device.fncRegistroEventos()), m_startedAt(startedAt)
{
    setObjectName(QStringLiteral("frmColetaOff"));
    setFrameShape(QFrame::StyledPanel);
    setWindowTitle(Translate(QStringLiteral("Coleta de Registros")));

    m_lbCaption = new QLabel(core::TranslateFill(QStringLiteral("Coleta Offline - [%s]"), {m_description}), this);
    m_lbCaption->setObjectName(QStringLiteral("lbCaption"));
    QFont bold = m_lbCaption->font();
    bold.setBold(true);
    m_lbCaption->setFont(bold);

    m_lbBuffers = new QLabel(Translate(QStringLiteral("Verificando...")), this);
    m_lbBuffers->setObjectName(QStringLiteral("lbBuffers"));
    m_pgbrPacotes = new QProgressBar(this);
    m_pgbrPacotes->setObjectName(QStringLiteral("pgbrPacotes"));
    // A 0..0 range makes Qt draw a busy bar until showPackets sets the real packet count.
    m_pgbrPacotes->setRange(0, 0);
    m_pgbrBytes = new QProgressBar(this);
    m_pgbrBytes->setObjectName(QStringLiteral("pgbrBytes"));
    m_pgbrBytes->setValue(0);
    m_lbUsbHint = new QLabel(Translate(QStringLiteral("Por favor não remova o cartucho antes da conclusão")), this);
    m_lbUsbHint->setObjectName(QStringLiteral("lbUsbHint"));
    // The cartridge warning shows only for USB devices.
    m_lbUsbHint->setVisible(device.commType == kernel::ComUsb);

    m_btnAbort = new QPushButton(Translate(QStringLiteral("Finalizar")), this);
    m_btnAbort->setObjectName(QStringLiteral("btnAbort"));
    m_btnAbort->setToolTip(Translate(QStringLiteral("Aborta coleta. Os registros já coletados estão salvos.")));
    // A record collection can be stopped once its packet loop runs; the event
    // file is written by the library, which can be told to stop at any time.
    m_btnAbort->setEnabled(m_collectsEvents);
    connect(m_btnAbort, &QPushButton::clicked, this, &TfrmColetaOff::askAbort);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("stbStatus"));
    m_status->setSizeGripEnabled(false);

    auto *bars = new QVBoxLayout;
    bars->addWidget(m_lbBuffers);
    bars->addWidget(m_pgbrPacotes);
    bars->addWidget(m_pgbrBytes);
    bars->addWidget(m_lbUsbHint);
    auto *row = new QHBoxLayout;
    row->addLayout(bars, 1);
    row->addWidget(m_btnAbort, 0, Qt::AlignBottom);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lbCaption);
    layout->addLayout(row);
    layout->addWidget(m_status);
    setFocusPolicy(Qt::StrongFocus);
}

void TfrmColetaOff::showStatus(const QString &text)
{
    if (m_aborted)
        return;
    // window() is the collection window holding the panel, so when that window is hidden or
    // minimised the text goes to a notification balloon instead.
    if (isVisible() && !window()->isMinimized())
        m_status->showMessage(text);
    else
        core::Notifier::instance().showBalloon(m_description, text, core::BalloonKind::Info, kStatusBalloonSeconds);
}

void TfrmColetaOff::showPackets(int index, int count)
{
    // Range first, because QProgressBar ignores a value outside its current range; 3 of 10 packets
    // then shows 30 %.
    m_pgbrPacotes->setRange(0, count);
    m_pgbrPacotes->setValue(index);
    // For a record collection, the first packet report is what enables abort; it stays off after
    // an abort or after the end.
    if (!m_aborted && !m_mayClose)
        m_btnAbort->setEnabled(true);
}

void TfrmColetaOff::showStoring(int index, int count)
{
    // The same bar counts the punches while they are stored.
    showBytes(index, count);
}

void TfrmColetaOff::showBytes(int bytes, int bytesMax)
{
    m_pgbrBytes->setRange(0, bytesMax);
    m_pgbrBytes->setValue(bytes);
}

void TfrmColetaOff::markAborted()
{
    m_aborted = true;
    m_btnAbort->setEnabled(false);
}

void TfrmColetaOff::finish()
{
    m_mayClose = true;
    m_btnAbort->setEnabled(false);
}

bool TfrmColetaOff::requestClose()
{
    // Emitted even when refused, so the collection window learns of every attempt to close.
    Q_EMIT closeRequested(m_code, m_mayClose);
    return m_mayClose;
}

void TfrmColetaOff::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape only asks to close; the result travels through closeRequested, and the key is not
        // passed on.
        requestClose();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TfrmColetaOff::askAbort()
{
    // Disabled while the question is open, so it is asked once.
    m_btnAbort->setEnabled(false);
    const QString question = m_collectsEvents
        ? Translate(QStringLiteral("Deseja realmente abortar a coleta?"))
        // The blanks are layout, not part of the text looked up.
        : QString(20, QLatin1Char(' '))
              + Translate(QStringLiteral("Deseja realmente abortar a coleta?\rOs registros já recebidos foram apagados do equipamento e estão salvos."));
    if (core::showMessage(question, core::BoxKind::WarningYesNoDefaultNo) != core::BoxButton::Yes) {
        // Declined: the button comes back unless the collection ended while the question was open.
        m_btnAbort->setEnabled(!m_mayClose);
        return;
    }
    if (m_mayClose)
        return;   // ended while the question was open
    m_status->showMessage(Translate(QStringLiteral("Cancelando...")));
    // An event collection reports its own end (cancelled); a record
    // collection stops after the packet in hand.
    if (!m_collectsEvents)
        m_aborted = true;
    // After a confirmed abort the button stays disabled.
    Q_EMIT abortRequested(m_code);
}

} // namespace q9::collection::ui
