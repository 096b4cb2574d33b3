#pragma once

#include "devicesetup/devicejob.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace q9::devicesetup::ui {

// Base of the single-command windows: the device they serve, a status line,
// Send (F7) and Receive (F8) that are disabled while a transfer runs, and
// device work run on the operation workers.
class DeviceDialog : public QDialog
{
    Q_OBJECT
public:
    DeviceDialog(const DeviceAccess &access, int deviceCode, const QString &objectName, QWidget *parent);

    QString statusText() const;
    bool busy() const { return m_busy; }

protected:
    // The record as the registry holds it now (a copy for the worker).
    device::TThreadData device() const;
    void setStatus(const QString &untranslated);
    void setStatusShown(const QString &shown);
    // Adds the Send/Receive pair with their hints and keys.
    void addSendReceive(QLayout *layout, std::function<void()> send, std::function<void()> receive);
    void addStatus(QLayout *layout);
    void setBusy(bool busy);
    void reject() override; // not while a transfer runs

    template<typename R>
    void run(std::function<R(db::TdmMain &)> work, std::function<void(const R &)> done)
    {
        setBusy(true);
        NoTrabalhador<R>(m_access.pool, device(), this, std::move(work), [this, done = std::move(done)](const R &r) {
            setBusy(false);
            done(r);
        });
    }

    DeviceAccess m_access;
    const int m_code;
    QPushButton *m_btnEnviar = nullptr;
    QPushButton *m_btnReceber = nullptr;

private:
    QLabel *m_status = nullptr;
    bool m_busy = false;
};

} // namespace q9::devicesetup::ui
