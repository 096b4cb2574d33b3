#pragma once

#include "masterdata/acionamentos.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace q9::device {
class DeviceRegistry;
}
namespace q9::operations {
class OperationPool;
}

namespace q9::masterdata::ui {

// "Acionamentos - [%s]": a device's relay activations, edited here and sent
// to or received from the device on an operation worker.
class TfrmAcionamentos : public QDialog
{
    Q_OBJECT
public:
    TfrmAcionamentos(device::DeviceRegistry &registry, kernel::TKernel &kernel, operations::OperationPool &pool,
                     db::TdmMain &dm, operations::TransferWindowControl *window, int code, QWidget *parent = nullptr);

    static TfrmAcionamentos *executa(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                     operations::OperationPool &pool, db::TdmMain &dm,
                                     operations::TransferWindowControl *window, int code, QWidget *parent = nullptr);
    // Registers the re-send link's opener: the window, modal; true after a successful send.
    static void registraReenvio(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                operations::OperationPool &pool, db::TdmMain &dm,
                                operations::TransferWindowControl *window);

    QTableWidget *tabela() const { return m_table; }
    // Stores an edited or new activation; false with the warning shown when refused.
    bool grava(const TItemAciona &item);
    void envia();
    void recebe();

Q_SIGNALS:
    void enviado(bool ok);
    void recebido(bool ok);

protected:
    void reject() override;

private:
    void carrega();
    void edita(bool novo);
    void exclui();
    void transfere(bool enviar);

    device::DeviceRegistry &m_registry;
    kernel::TKernel &m_kernel;
    operations::OperationPool &m_pool;
    db::TdmMain &m_dm;
    operations::TransferWindowControl *m_window;
    int m_code;
    AcionamentosStore m_store;
    QList<TItemAciona> m_items;
    bool m_ocupado = false;
    QTableWidget *m_table = nullptr;
    QPushButton *m_btnEnviar = nullptr;
    QPushButton *m_btnReceber = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace q9::masterdata::ui
