#pragma once

#include "devicesetup/velocidademodel.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::device {
class DeviceRegistry;
}
namespace q9::operations {
class OperationPool;
}

namespace q9::devicesetup::ui {

// The speed dialog of a connected serial device: a view over VelocidadeModel.
class TfrmBaudRate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBaudRate(VelocidadeModel &model, QWidget *parent = nullptr);

    static void executa(device::DeviceRegistry &registry, kernel::TKernel &kernel, operations::OperationPool &pool, db::TdmMain &dm,
                        int code, QWidget *parent = nullptr);

protected:
    void reject() override; // not while the device is being changed

private:
    void alterar();

    VelocidadeModel &m_model;
    QLabel *m_atual = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_btnAlterar = nullptr;
    QPushButton *m_btnDetectar = nullptr;
};

} // namespace q9::devicesetup::ui
