#pragma once

#include "device/novoequipamentomodel.h"
#include "device/ui/comdetalhesui.h"

#include <QDialog>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;

namespace q9::db {
class TdmMain;
struct Q9OptionsData;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::device {
class DeviceRegistry;
}

namespace q9::device::ui {

// "Novo equipamento Q9": a thin view over NovoEquipamentoModel. Every rule
// (page order, skips, checks, creation) lives in the model.
class TfrmWizNovoEquip : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmWizNovoEquip(NovoEquipamentoModel &model, QWidget *parent = nullptr);

    // Without a search the magnifier is hidden.
    void setBusca(BuscaEquipamento busca);

    // Opens the wizard modally (one at a time); the devices created are loaded
    // into the registry so their channels open. Returns the first new device
    // code, 0 when cancelled or when nothing was created.
    static int executa(DeviceRegistry &registry, db::TdmMain &dm, kernel::TKernel &kernel,
                       const db::Q9OptionsData &options, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *paginaBoasVindas();
    QWidget *paginaModelo();
    QWidget *paginaTipoCom();
    QWidget *paginaDetalhes();
    QWidget *paginaModo();
    QWidget *paginaArqSaida();
    QWidget *paginaNome();
    // A page of checkable buttons, one choice of which goes to the model.
    QWidget *paginaBotoes(const QList<QPair<QString, int>> &botoes, const QString &name, QButtonGroup *&group,
                          const std::function<void(int)> &escolhe);

    void avancar();
    void voltar();
    void mostraPagina();
    void mostraDetalhes();
    void atualiza();
    void mostraBalao(const QString &text, bool info);
    void lerNumeros485();
    void lerConfiguracoes();

    NovoEquipamentoModel &m_model;
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_btnVoltar = nullptr;
    QPushButton *m_btnAvancar = nullptr;
    QLabel *m_balao = nullptr;
    QTimer *m_balaoTimer = nullptr;
    QCheckBox *m_chkProxima = nullptr;
    QButtonGroup *m_tipos = nullptr;
    QButtonGroup *m_tiposCom = nullptr;
    QButtonGroup *m_modos = nullptr;
    QGroupBox *m_grpTcp = nullptr;
    QGroupBox *m_grpSerial = nullptr;
    QGroupBox *m_grpModem = nullptr;
    QGroupBox *m_grpGprs = nullptr;
    QLineEdit *m_edIp = nullptr;
    QLineEdit *m_edPortaTcp = nullptr;
    QLabel *m_lbPortaTcp = nullptr;
    QCheckBox *m_chkIcmp = nullptr;
    QPushButton *m_btnBusca = nullptr;
    BuscaEquipamento m_busca;
    QComboBox *m_cbPorta = nullptr;
    QComboBox *m_cbVelocidade = nullptr;
    QComboBox *m_cbPortaModem = nullptr;
    QLineEdit *m_edFone = nullptr;
    QLineEdit *m_edPortaGprs = nullptr;
    QLabel *m_lbNumero = nullptr;
    QComboBox *m_cbNumero = nullptr;
    QListWidget *m_lstNumeros485 = nullptr;
    QRadioButton *m_rbAutomatico = nullptr;
    QRadioButton *m_rbManual = nullptr;
    QListWidget *m_lstConfiguracoes = nullptr;
    QLineEdit *m_edNome = nullptr;
};

} // namespace q9::device::ui
