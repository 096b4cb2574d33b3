#pragma once

#include "config/tconfiguracao.h"
#include "devicesetup/configavailability.h"
#include "devicesetup/configinterlocks.h"
#include "devicesetup/ui/devicedialog.h"
#include "kernel/records.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace q9::devicesetup::ui {

// "Configurações - [%s]": shows a device's configuration, edits a copy of it
// and sends it, page by page; every rule it follows lives in the
// configuration cores (availability, interlocks, form codes, session).
class TfrmConfig : public DeviceDialog
{
    Q_OBJECT
public:
    TfrmConfig(const DeviceAccess &access, int deviceCode, bool advancedMode, QWidget *parent = nullptr);

    // Opens the one window of the device and runs it; the new window, or
    // null when one was open already (it is raised).
    static TfrmConfig *executa(const DeviceAccess &access, int deviceCode, bool advancedMode, QWidget *parent);

    // The configuration as the controls hold it now.
    kernel::SConfiguracao edited() const { return m_cfg; }
    void openPage(int index);

signals:
    void opened();   // the opening probe finished
    void finished(); // a send, receive, export or import finished
    // A send turned on verification on the server: the matching store must follow.
    void onlineVerificationEnabled();

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum Tag { TagConfig = 0, TagBio = 1, TagEmpregador = 2 };

    void buildGeral(QWidget *page);
    void buildPerifericos(QWidget *page);
    void buildAcesso(QWidget *page);
    void buildAvancado(QWidget *page);
    void buildBioFFL(QWidget *page);
    void buildBioS(QWidget *page);
    void buildGprs(QWidget *page);
    void buildEmpregador(QWidget *page);

    void abre();
    void enviar();
    void receber();
    void exportar();
    void importar();
    void enviarConfiguracao();
    void enviarBiometria();
    void enviarEmpregador();
    void receberConfiguracao();
    void receberBiometria();
    void receberEmpregador();
    void aplicaPadrao(int preset);
    void finish();

    // Controls <-> the edited copy; every user change goes through `changed`.
    void loadControls();
    void storeControls();
    void changed(const std::function<InterlockNotice(ConfigInterlocks &)> &interlock = {});
    void applyAvailability();
    void updatePages();
    void updateButtons();
    void loadEmployers();
    void takeRecord();          // the registry's record into the edited copy
    ConfigFacts facts() const;
    int currentTag() const;
    void showNotice(const InterlockNotice &n);

    bool m_advanced = false;
    bool m_confirmado = false;
    bool m_probed = false;
    bool m_recordsLock = false;
    bool m_bioRecebida = false;
    bool m_apbTempo = false;
    bool m_loading = false;
    kernel::SConfiguracao m_cfg;
    config::ConfigBio m_bio;
    QString m_nomeModelo;

    QTabWidget *m_pages = nullptr;
    QList<QWidget *> m_pageWidgets;
    QPushButton *m_btnExportar = nullptr;
    QPushButton *m_btnImportar = nullptr;
    // Informações
    QLabel *m_lblModelo = nullptr, *m_lblFirmware = nullptr, *m_lblModo = nullptr, *m_lblBiometria = nullptr;
    QLabel *m_pnlReceber = nullptr, *m_pnlRegistros = nullptr, *m_pnlFirmware = nullptr, *m_pnlBloqueio = nullptr;
    QLabel *m_pnlGprs = nullptr, *m_pnlExpansao = nullptr, *m_pnlBioDesativado = nullptr, *m_pnlCtrls = nullptr;
    // Periféricos
    QWidget *m_grpEntrada = nullptr;
    QComboBox *m_cbTeclado = nullptr, *m_cbLeitor1 = nullptr, *m_cbLeitor2 = nullptr, *m_cbLeitor3 = nullptr;
    QWidget *m_grpRele[5] = {};
    QComboBox *m_cbRele[5] = {};
    QRadioButton *m_rbNa[5] = {}, *m_rbNf[5] = {};
    QSpinBox *m_spTempo[5] = {};
    QWidget *m_grpSensor[2] = {};
    QCheckBox *m_chkSensor[2] = {};
    QRadioButton *m_rbPorta[2] = {}, *m_rbBotao[2] = {};
    QCheckBox *m_chkSensorRele[2][5] = {};
    QWidget *m_grpHibernacao = nullptr;
    QCheckBox *m_chkAutoOff = nullptr;
    QSpinBox *m_spAutoOff = nullptr;
    // Acesso
    QComboBox *m_cbLiberacao = nullptr, *m_cbGravacao = nullptr, *m_cbRevista = nullptr;
    QWidget *m_grpGravacao = nullptr, *m_grpApb = nullptr, *m_grpRevista = nullptr;
    QCheckBox *m_chkApb = nullptr, *m_chkApbEntSai = nullptr, *m_chkApbTempo = nullptr;
    QSpinBox *m_spApbTempo = nullptr, *m_spRevista = nullptr;
    // Avançado
    QCheckBox *m_chkLetras = nullptr, *m_chkPadraoD = nullptr, *m_chkPadraoT = nullptr;
    QRadioButton *m_rbDigitosAuto = nullptr, *m_rbDigitosConfig = nullptr;
    QComboBox *m_cbDigitos = nullptr;
    QListWidget *m_lstDigitos = nullptr;
    QPushButton *m_btnLimpaDigitos = nullptr;
    QWidget *m_grpSeguranca = nullptr;
    QCheckBox *m_chkSenha = nullptr, *m_chkMaster = nullptr, *m_chkHideSel = nullptr;
    QLineEdit *m_edtSenha = nullptr;
    QCheckBox *m_chkCatInv = nullptr, *m_chkCatDupla = nullptr, *m_chkTouch = nullptr, *m_chkSinaliza = nullptr;
    QCheckBox *m_chkVisitante = nullptr, *m_chkTrataBloqueio = nullptr, *m_chkFuncsEspec = nullptr;
    QCheckBox *m_chkCatBioLib = nullptr, *m_chkServerMatch = nullptr, *m_chkLeitorNotVerif = nullptr;
    QCheckBox *m_chkDigitais11 = nullptr;
    QWidget *m_grpAutoOn = nullptr;
    QRadioButton *m_rbAutoOn[3] = {};
    QWidget *m_grpOnline = nullptr;
    QSpinBox *m_spTimeout = nullptr, *m_spLatencia = nullptr;
    // Biometria
    QSlider *m_bioBar[6] = {};
    QLabel *m_bioLabel[6] = {};
    QCheckBox *m_chkHighSec = nullptr, *m_chkSmartCap = nullptr;
    QRadioButton *m_rbInterno = nullptr, *m_rbExterno = nullptr;
    QSlider *m_bioExBar[4] = {};
    QLabel *m_bioExLabel[4] = {};
    // GPRS
    QSlider *m_gprs = nullptr;
    QLabel *m_lblGprs = nullptr;
    // Empregador
    QTreeWidget *m_lvEmpresas = nullptr;
    QLabel *m_lblEmpresa = nullptr;
    QLineEdit *m_edtLocal = nullptr;
};

} // namespace q9::devicesetup::ui
