#pragma once

#include "app/optionseditor.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace q9::db {
class TdmMain;
class TQ9Options;
}
namespace q9::device {
class DeviceRegistry;
}

namespace q9::app::ui {

// "Opções do programa": edits the options row and the devices' access
// ranges. The controls mirror an OptionsForm; its rules and the save are
// OptionsEditor's. Tabs of features this program does not have are shown
// disabled.
class TfrmOptions : public QDialog
{
    Q_OBJECT
public:
    TfrmOptions(db::TdmMain &dm, db::TQ9Options &options, const device::DeviceRegistry *registry,
                bool oracle, QWidget *parent = nullptr);

    const OptionsForm &form() const { return m_form; }
    // "Salvar": false (and the dialog stays open, saying so) when nothing was stored.
    bool salvar();
    void padrao();
    // Whether "Salvar" stored the options or "Padrão" restored them.
    bool changed() const { return m_changed; }
    QString statusText() const;
    // What "Padrão" runs to record start mode 0 (tests leave the system alone).
    void setStartModeWriter(std::function<bool()> write) { m_writeStartMode = std::move(write); }

Q_SIGNALS:
    // "Agendar...": the collection schedule.
    void agendarRequested();

private:
    QWidget *registrosPage();
    QWidget *onlinePage();
    QWidget *offlinePage();
    QWidget *interfacePage();
    QWidget *segurancaPage();
    QWidget *avancadoPage();
    QWidget *atualizacoesPage();
    QWidget *assistentePage();
    QWidget *biometriaPage();
    QWidget *idiomasPage();
    void fill();
    void readControls();
    void refresh();
    void storageClicked(QCheckBox *clicked);
    void autoCadastroClicked();
    void bothSidesClicked();
    void reentryClicked();
    void secretEdited(QLineEdit *field);
    void rangesClicked();
    void balloon(const QString &text);

    db::TdmMain &m_dm;
    db::TQ9Options &m_options;
    const device::DeviceRegistry *m_registry;
    std::function<bool()> m_writeStartMode;
    OptionsForm m_form;
    QString m_languageAtOpen;
    bool m_filling = false;
    bool m_changed = false;

    QTabWidget *m_tabs = nullptr;
    QCheckBox *m_chkBanco = nullptr;
    QCheckBox *m_chkTxt = nullptr;
    QSpinBox *m_tempoDisplay = nullptr;
    QRadioButton *m_rbStatus = nullptr;
    QRadioButton *m_rbPedido = nullptr;
    QCheckBox *m_chkAmbos = nullptr;
    QComboBox *m_cbxUp = nullptr;
    QLineEdit *m_edtUp = nullptr;
    QComboBox *m_cbxDown = nullptr;
    QLineEdit *m_edtDown = nullptr;
    QCheckBox *m_chkAutoCadastro = nullptr;
    QCheckBox *m_chkServerDateTime = nullptr;
    QCheckBox *m_chkSincronizar = nullptr;
    QCheckBox *m_chkReentrada = nullptr;   // the (disabled) indicator
    QCheckBox *m_chkEntradaSaida = nullptr;
    QCheckBox *m_chkBloqueioTempo = nullptr;
    QTimeEdit *m_apbTime = nullptr;
    QButtonGroup *m_onDetect = nullptr;
    QPushButton *m_btnAgendar = nullptr;
    QSlider *m_iconSize = nullptr;
    QRadioButton *m_rbNome = nullptr;
    QRadioButton *m_rbMatricula = nullptr;
    QCheckBox *m_chkSenha = nullptr;
    QWidget *m_grpAcesso = nullptr;
    QLineEdit *m_edtSenha = nullptr;
    QLineEdit *m_edtPergunta = nullptr;
    QLineEdit *m_edtResposta = nullptr;
    QCheckBox *m_chkAvancado = nullptr;
    QCheckBox *m_chkShowId = nullptr;
    QCheckBox *m_chkFaixas = nullptr;
    QListWidget *m_lstFaixas = nullptr;
    QSlider *m_nivelBio = nullptr;
    QLabel *m_lblNivel = nullptr;
    QSlider *m_timeout = nullptr;
    QLabel *m_lblTimeout = nullptr;
    QComboBox *m_cbxHamster = nullptr;
    QButtonGroup *m_idioma = nullptr;
    QButtonGroup *m_updateMode = nullptr;
    QCheckBox *m_chkHelp = nullptr;
    QPushButton *m_btnSalvar = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace q9::app::ui
