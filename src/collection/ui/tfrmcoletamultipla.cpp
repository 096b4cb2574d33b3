/*
 * Runs the always-on-top window that shows one TfrmColetaOff panel per running collection, stacked
 * in a scroll area. It listens to CollectionService: collectionStarted creates a panel from the
 * registry's snapshot of the device, progress and status go to the panel with the same code, and
 * collectionFinished finishes the panel and asks it to close. An accepted close removes and
 * deletes the panel; each close request restarts a one-second timer that closes the window once no
 * panel is left. Event collections first open one TfrmColetaEventos per device code, and only its
 * acceptance starts the collection.
 */
#include "collection/ui/tfrmcoletamultipla.h"

#include "core/clock.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "device/deviceregistry.h"
#include "collection/collectionservice.h"
#include "collection/eventcollection.h"
#include "collection/ui/tfrmcoletaeventos.h"
#include "collection/ui/tfrmcoletaoff.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace q9::collection::ui {

using core::Translate;

namespace {

constexpr int kLargura = 460;
// Delay in milliseconds between a panel's close request and the check that may close the window.
constexpr int kAutoCloseMs = 1000;

} // namespace

TfrmColetaMultipla::TfrmColetaMultipla(CollectionService &service, device::DeviceRegistry &registry,
                                       db::TdmMain &dm, const core::Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_service(service), m_registry(registry),
      m_dm(dm), m_clock(clock)
{
    setObjectName(QStringLiteral("frmColetaMultipla"));
    setWindowTitle(Translate(QStringLiteral("Coletas em execução")));
    setFixedWidth(kLargura);
    resize(kLargura, 320);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbColetas"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    m_stack = new QVBoxLayout(content);
    // The stretch stays last, keeping panels at the top; createPanel inserts above it.
    m_stack->addStretch();
    scroll->setWidget(content);

    auto *btnMinimizar = new QPushButton(Translate(QStringLiteral("Minimizar")), this);
    btnMinimizar->setObjectName(QStringLiteral("btnMinimizar"));
    auto *btnFinalizar = new QPushButton(Translate(QStringLiteral("Finalizar")), this);
    btnFinalizar->setObjectName(QStringLiteral("btnFinalizar"));
    // Minimizing also tells listeners, through collectingIconChanged(true), that collections go on
    // out of sight.
    connect(btnMinimizar, &QPushButton::clicked, this, [this] {
        Q_EMIT collectingIconChanged(true);
        showMinimized();
    });
    connect(btnFinalizar, &QPushButton::clicked, this, &TfrmColetaMultipla::stopAll);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnMinimizar);
    buttons->addWidget(btnFinalizar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    m_tmrAutoClose = new QTimer(this);
    m_tmrAutoClose->setObjectName(QStringLiteral("tmrAutoClose"));
    // Not single-shot; autoClose stops it on each timeout.
    m_tmrAutoClose->setInterval(kAutoCloseMs);
    connect(m_tmrAutoClose, &QTimer::timeout, this, &TfrmColetaMultipla::autoClose);

    connect(&m_service, &CollectionService::collectionStarted, this,
            [this](int code, bool scheduled) {
                createPanel(code, scheduled);
                // The panel is created even when not accepting; the window is only brought up when
                // accepting.
                if (m_accepting)
                    showWindow();
            });
    connect(&m_service, &CollectionService::statusChanged, this, [this](int code, const QString &text) {
        // When panel(code) gives null, the update is dropped.
        if (TfrmColetaOff *p = panel(code))
            p->showStatus(text);
    });
    connect(&m_service, &CollectionService::packetProgress, this, [this](int code, int index, int count) {
        if (TfrmColetaOff *p = panel(code))
            p->showPackets(index, count);
    });
    connect(&m_service, &CollectionService::byteProgress, this, [this](int code, int bytes, int bytesMax) {
        if (TfrmColetaOff *p = panel(code))
            p->showBytes(bytes, bytesMax);
    });
    connect(&m_service, &CollectionService::storeProgress, this, [this](int code, int index, int count) {
        if (TfrmColetaOff *p = panel(code))
            p->showStoring(index, count);
    });
    connect(&m_service, &CollectionService::collectionFinished, this,
            [this](int code, const CollectionOutcome &) { finishPanel(code); });
    connect(&m_service, &CollectionService::eventParametersRequested, this, &TfrmColetaMultipla::openEventDialog);
}

TfrmColetaMultipla::~TfrmColetaMultipla()
{
    // Open dialogs are children: they go now, while their handlers can still
    // reach this window's members.
    const QList<QPointer<TfrmColetaEventos>> dialogos = m_eventDialogs.values();
    m_eventDialogs.clear();
    for (const QPointer<TfrmColetaEventos> &d : dialogos)
        delete d.data();
}

bool TfrmColetaMultipla::add(int code, bool scheduled)
{
    // When not accepting, the window is hidden and the service is not asked to start anything.
    if (!m_accepting) {
        hide();
        return false;
    }
    // The window comes up before the service is asked, and the service's answer is returned as is.
    showWindow();
    return m_service.AddCollection(code, scheduled);
}

bool TfrmColetaMultipla::collectionsRunning() const
{
    // A panel still on screen counts even after its collection has ended in the service.
    return !m_panels.isEmpty() || m_service.runningCount() > 0;
}

void TfrmColetaMultipla::stopAll()
{
    // std::as_const keeps the range loop from detaching the map.
    for (TfrmColetaOff *p : std::as_const(m_panels)) {
        p->markAborted();
        // An event file is ended by the library, which is told to stop.
        m_service.Abort(p->code());
    }
    // Also reaches collections that have no panel, such as one whose device had no snapshot in
    // createPanel.
    m_service.AbortAll();
}

bool TfrmColetaMultipla::allowsShutdown()
{
    // With nothing running, shutdown goes ahead without a message.
    if (!collectionsRunning())
        return true;
    // The blanks are layout, not part of the text looked up.
    core::showMessage(QString(9, QLatin1Char(' '))
                          + Translate(QStringLiteral("Existem coletas em andamento.\rFinalize a coleta antes de fechar o programa.")),
                      core::BoxKind::WarningOk);
    return false;
}

QList<TfrmColetaOff *> TfrmColetaMultipla::panels() const
{
    QList<TfrmColetaOff *> list;
    // Layout order is arrival order, so the list runs top to bottom; the stretch item has no
    // widget and is skipped.
    for (int i = 0; i < m_stack->count(); ++i) {
        if (auto *p = qobject_cast<TfrmColetaOff *>(m_stack->itemAt(i)->widget()))
            list.append(p);
    }
    return list;
}

TfrmColetaOff *TfrmColetaMultipla::createPanel(int code, bool scheduled)
{
    // A second start for the same code reuses its panel.
    if (TfrmColetaOff *p = panel(code))
        return p;
    const std::optional<device::TThreadData> device = m_registry.snapshot(code);
    // Without a snapshot no panel is made, and later updates for that code are dropped.
    if (!device)
        return nullptr;
    auto *p = new TfrmColetaOff(*device, scheduled, m_clock.now(), m_stack->parentWidget());
    // Stacked from the top in order of arrival, above the stretch.
    m_stack->insertWidget(m_stack->count() - 1, p);
    m_panels.insert(code, p);
    // A panel's abort request goes straight to the service with the panel's code.
    connect(p, &TfrmColetaOff::abortRequested, &m_service, &CollectionService::Abort);
    connect(p, &TfrmColetaOff::closeRequested, this, &TfrmColetaMultipla::onCloseRequested);
    return p;
}

void TfrmColetaMultipla::finishPanel(int code)
{
    TfrmColetaOff *p = panel(code);
    if (!p)
        return;
    // The close request comes back through closeRequested, handled by onCloseRequested.
    p->finish();
    p->requestClose();
}

void TfrmColetaMultipla::onCloseRequested(int code, bool accepted)
{
    // Runs for accepted and refused requests alike; restarting means the window closes one second
    // after the last request, if no panel is left.
    m_tmrAutoClose->start();
    if (!accepted)
        return;
    TfrmColetaOff *p = m_panels.take(code);
    if (!p)
        return;
    m_stack->removeWidget(p);
    p->hide();
    // Deleted later because the panel is the sender of the signal being handled.
    p->deleteLater();
    Q_EMIT collectingIconChanged(false);
}

void TfrmColetaMultipla::openEventDialog(int code)
{
    // value() gives a null pointer for a code with no dialog, and a QPointer turns null once its
    // dialog is deleted.
    if (m_eventDialogs.value(code))
        return;   // already asking
    const std::optional<device::TThreadData> device = m_registry.snapshot(code);
    if (!device)
        return;
    // A failed read is logged by the data module; the dialog then offers the
    // defaults of a device never collected.
    const db::ReadResult<EventCollection::Stored> stored = EventCollection::loadStored(m_dm, code);
    auto *dialog = new TfrmColetaEventos(device->description,
                                         stored ? stored.value : EventCollection::Stored{}, m_clock,
                                         this);
    // Deleted when closed; the destroyed handler then drops its map entry, so the next request for
    // this code opens a new dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_eventDialogs.insert(code, dialog);
    connect(dialog, &QDialog::accepted, this, [this, code, dialog] {
        // An accepted dialog starts nothing while the window is not accepting collections.
        if (!m_accepting)
            return;
        showWindow();
        m_service.AddEventCollection(code, dialog->params());
    });
    connect(dialog, &QObject::destroyed, this, [this, code] { m_eventDialogs.remove(code); });
    // open() shows the dialog window-modal and returns at once, so several devices can be asked in
    // parallel.
    dialog->open();
}

void TfrmColetaMultipla::autoClose()
{
    m_tmrAutoClose->stop();
    // Any remaining panel keeps the window open until the next close request restarts the timer.
    if (m_panels.isEmpty())
        close();
}

void TfrmColetaMultipla::showWindow()
{
    // A minimized window is restored rather than just shown, and then raised above other windows.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
}

} // namespace q9::collection::ui
