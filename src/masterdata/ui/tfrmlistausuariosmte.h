#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableView;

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
class TransferWindowControl;
}

namespace q9::masterdata {
class ListaUsuariosModel;
}

namespace q9::masterdata::ui {

class UsuariosTableModel;

// "Lista de Usuários - [%s]": the groups, then the open group's employees
// with their membership of the device's list; a view over ListaUsuariosModel.
class TfrmListaUsuariosMTE : public QDialog
{
    Q_OBJECT
public:
    TfrmListaUsuariosMTE(ListaUsuariosModel &model, QWidget *parent = nullptr);

    // Opens the window for one device; it frees itself when closed.
    static TfrmListaUsuariosMTE *executa(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                         operations::OperationPool &pool, db::TdmMain &dm,
                                         operations::TransferWindowControl *window, int code,
                                         QWidget *parent = nullptr);

protected:
    void reject() override; // not while the device is being read or written

private:
    void abreSelecionado();
    void mostraGrupos();
    void menuContexto(const QPoint &pos);
    QList<int> linhasSelecionadas() const;

    ListaUsuariosModel &m_model;
    UsuariosTableModel *m_table = nullptr;
    QStackedWidget *m_pages = nullptr;
    QListWidget *m_groups = nullptr;
    QTableView *m_view = nullptr;
    QPushButton *m_btnVoltar = nullptr;
    QPushButton *m_btnAbrir = nullptr;
    QPushButton *m_btnEnviar = nullptr;
    QPushButton *m_btnReceber = nullptr;
    QPushButton *m_btnTodos = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace q9::masterdata::ui
