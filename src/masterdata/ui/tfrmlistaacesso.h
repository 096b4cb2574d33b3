#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;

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
class ListaAcessoModel;
struct LinhaAcesso;
}

namespace q9::masterdata::ui {

// "Lista de Acesso - [%s]": the groups, then the open group's rows with their
// access settings; a view over ListaAcessoModel.
class TfrmListaAcesso : public QDialog
{
    Q_OBJECT
public:
    TfrmListaAcesso(ListaAcessoModel &model, QWidget *parent = nullptr);

    // Opens the window for one device; it frees itself when closed.
    static TfrmListaAcesso *executa(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                    operations::OperationPool &pool, db::TdmMain &dm,
                                    operations::TransferWindowControl *window, int code, QWidget *parent = nullptr);
    // Registers the re-send link's opener: the window, modal; true after a successful send.
    static void registraReenvio(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                operations::OperationPool &pool, db::TdmMain &dm,
                                operations::TransferWindowControl *window);

    QTableWidget *tabela() const { return m_table; }
    void abreGrupo(int row);

protected:
    void reject() override; // not while the device is being read or written

private:
    void mostraGrupos();
    void preenche();
    void menuContexto(const QPoint &pos);
    QList<int> linhasSelecionadas() const;
    QString texto(const LinhaAcesso &l, int column) const;

    ListaAcessoModel &m_model;
    QStackedWidget *m_pages = nullptr;
    QListWidget *m_groups = nullptr;
    QTableWidget *m_table = nullptr;
    QComboBox *m_listar = nullptr;
    QPushButton *m_btnVoltar = nullptr;
    QPushButton *m_btnEnviar = nullptr;
    QPushButton *m_btnReceber = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace q9::masterdata::ui
