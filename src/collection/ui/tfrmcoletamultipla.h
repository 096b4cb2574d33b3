#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class QTimer;
class QVBoxLayout;

namespace q9::core {
class Clock;
}
namespace q9::db {
class TdmMain;
}
namespace q9::device {
class DeviceRegistry;
}

namespace q9::collection {
class CollectionService;
struct CollectionOutcome;
}

namespace q9::collection::ui {

class TfrmColetaEventos;
class TfrmColetaOff;

// "Coletas em execução": one panel per running collection, whoever started it
// (menu, schedule, automatic). Asks the event-collection parameters when the
// service needs them. Closing it only hides it; it closes itself one second
// after its last panel.
class TfrmColetaMultipla : public QWidget
{
    Q_OBJECT
public:
    // dm: the GUI thread's data module, for the stored event-file settings.
    TfrmColetaMultipla(CollectionService &service, device::DeviceRegistry &registry, db::TdmMain &dm,
                       const core::Clock &clock, QWidget *parent = nullptr);
    ~TfrmColetaMultipla() override;

    // Hands a device over and shows the window. False when refused (see
    // CollectionService::AddCollection) or when the window no longer accepts.
    bool add(int code, bool scheduled);
    bool collectionsRunning() const;
    // "Finalizar": every running collection stops after the packet in hand.
    void stopAll();
    // Before the program closes: refuses, with the program's notice, while
    // collections run.
    bool allowsShutdown();
    // Shutdown: further requests only hide the window.
    void stopAccepting() { m_accepting = false; }

    TfrmColetaOff *panel(int code) const { return m_panels.value(code); }
    QList<TfrmColetaOff *> panels() const;
    TfrmColetaEventos *eventDialog(int code) const { return m_eventDialogs.value(code); }

Q_SIGNALS:
    // The notification-area icon: true shows the collecting icon, false the program's.
    void collectingIconChanged(bool collecting);

private:
    TfrmColetaOff *createPanel(int code, bool scheduled);
    void finishPanel(int code);
    void onCloseRequested(int code, bool accepted);
    void openEventDialog(int code);
    void autoClose();
    void showWindow();

    CollectionService &m_service;
    device::DeviceRegistry &m_registry;
    db::TdmMain &m_dm;
    const core::Clock &m_clock;
    bool m_accepting = true;
    QHash<int, TfrmColetaOff *> m_panels;
    QHash<int, QPointer<TfrmColetaEventos>> m_eventDialogs;
    QVBoxLayout *m_stack = nullptr;
    QTimer *m_tmrAutoClose = nullptr;
};

} // namespace q9::collection::ui
