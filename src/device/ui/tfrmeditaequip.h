#pragma once

#include "device/editaequipamentomodel.h"
#include "device/ui/comdetalhesui.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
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

// "Alterando Equipamento": a thin view over EditaEquipamentoModel.
class TfrmEditaEquip : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEditaEquip(EditaEquipamentoModel &model, QWidget *parent = nullptr);

    // Without a search the magnifier is hidden.
    void setBusca(BuscaEquipamento busca);

    // Edits the device modally. True when saved: the record and its channel
    // were reloaded from the rows written.
    static bool executa(DeviceRegistry &registry, db::TdmMain &dm, kernel::TKernel &kernel,
                        const db::Q9OptionsData &options, int code, QWidget *parent = nullptr);

private:
    void mostraCampos();
    void atualiza();
    void salvar();

    EditaEquipamentoModel &m_model;
    QLineEdit *m_edDescricao = nullptr;
    QComboBox *m_cbTipoCom = nullptr;
    QComboBox *m_cbModo = nullptr;
    QLabel *m_lbPorta = nullptr;
    QComboBox *m_cbPorta = nullptr;
    QLabel *m_lbIp = nullptr;
    QLineEdit *m_edIp = nullptr;
    QLineEdit *m_edPortaTcp = nullptr;
    QPushButton *m_btnBusca = nullptr;
    BuscaEquipamento m_busca;
    QLabel *m_lbFone = nullptr;
    QLineEdit *m_edFone = nullptr;
    QLabel *m_lbNumero = nullptr;
    QComboBox *m_cbNumero = nullptr;
    QLabel *m_lbVelocidade = nullptr;
    QComboBox *m_cbVelocidade = nullptr;
    QCheckBox *m_chkCatraca = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_balao = nullptr;
    QTimer *m_balaoTimer = nullptr;
    QPushButton *m_btnSalvar = nullptr;
};

} // namespace q9::device::ui
