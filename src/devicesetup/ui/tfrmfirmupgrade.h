#pragma once

#include "devicesetup/firmwarefolder.h"
#include "discovery/dsmconfig.h"
#include "kernel/transport/linkprobe.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::devicesetup {
class TVornQ9Upgrade;
}

namespace q9::devicesetup::ui {

// "Upgrade de Firmware": picks a firmware of the folder and a serial port or a
// TCP address, and runs TVornQ9Upgrade; after a TCP upgrade through a module
// chosen by the device search, closing puts the module's settings back.
class TfrmFirmUpgrade : public QDialog
{
    Q_OBJECT
public:
    // What the window reaches outside itself.
    struct Services
    {
        QStringList portasSeriais;
        FirmwareFolder folder;
        // The device-server dialog in upgrade mode; std::nullopt when cancelled.
        std::function<std::optional<discovery::TAddFields>()> procurarEquipamento;
        // The password last typed in the device-server dialog.
        std::function<QString()> senhaConversor;
        // Puts a module's settings back; blocking, so it runs on a worker thread.
        std::function<bool(const QString &ip, const QString &password)> configuraConversor;
        kernel::transport::LinkProbe::Kind probeKind = kernel::transport::LinkProbe::available();
    };

    explicit TfrmFirmUpgrade(Services services, QWidget *parent = nullptr);

    // Shows the window, or raises the one already open.
    static void executa(kernel::TKernel &kernel, db::TdmMain &dm, bool advancedMode, QWidget *parent);

Q_SIGNALS:
    // An upgrade ended and its outcome was shown.
    void upgradeFinished(bool sucesso);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void updateControls();
    void fillFirmwares();
    void procurar();
    void procurarEquipamento();
    void atualizar();
    void onProgress(int maximum, int position);
    void onFinished(bool sucesso);
    void configuraConversor();
    // False while busy, and while the module's settings are being put back.
    bool mayClose();
    bool busy() const { return m_job || m_configuring; }

    Services m_services;
    std::optional<discovery::TAddFields> m_modulo;
    TVornQ9Upgrade *m_job = nullptr;
    bool m_configuring = false;
    bool m_configured = false;

    QRadioButton *m_serial = nullptr;
    QRadioButton *m_tcp = nullptr;
    QComboBox *m_portas = nullptr;
    QLineEdit *m_ip = nullptr;
    QLineEdit *m_porta = nullptr;
    QPushButton *m_btnProcuraEquipamento = nullptr;
    QListWidget *m_firmwares = nullptr;
    QPushButton *m_btnProcurar = nullptr;
    QPushButton *m_btnAtualizar = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace q9::devicesetup::ui
