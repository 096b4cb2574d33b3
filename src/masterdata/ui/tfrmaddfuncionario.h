#pragma once

#include "biometrics/camera.h"
#include "biometrics/enrolment.h"
#include "masterdata/tfuncionario.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;

namespace q9::biometrics {
class PhotoStore;
}

namespace q9::masterdata {
class EmployeeService;
struct DigitalFuncionario;
}

namespace q9::masterdata::ui {

// "Novo funcionário" / "Alterando funcionário": one employee's data, or the
// fields many employees share; every check and write lives in EmployeeService.
class TfrmAddFuncionario : public QDialog
{
    Q_OBJECT
public:
    // No badges: insert mode (grupo preselects the employer by name). One
    // badge: that employee. More: the multi-edit.
    TfrmAddFuncionario(EmployeeService &service, biometrics::PhotoStore &photos, biometrics::CameraFactory cameras,
                       const QStringList &matriculas, const QString &grupo = {}, QWidget *parent = nullptr);

    void save();
    void adicionaReferencia();
    void removeReferencia();
    void carregaFotos();
    void excluiFotos();
    void excluiDigitais();
    // "Cadastrar" on the "Digitais" page: the choice box, then the device
    // library's enrolment or the reader dialog, as the reader kind says.
    void cadastraDigital();
    void setFingerprints(const biometrics::FingerprintTools &tools);

signals:
    // After every save: the employees window reloads.
    void saved();

private:
    void buildMain(QWidget *page);
    QWidget *buildAcesso();
    QWidget *buildReferencias();
    QWidget *buildDigitais();
    QWidget *buildFotos();
    void loadChoices();
    void fillSchedules();
    void loadEmployee();
    void clearForm();
    void updateButtons();
    void mark(Campo campo, QWidget *control);
    void watch(QWidget *control);
    bool checkPisField();
    TFuncionario fromControls() const;
    void afterSave(int tipo);
    void carregaDigitais();
    void showAlertaMaster(const QList<DigitalFuncionario> &digitais);
    bool canEnrol() const;
    bool editMode() const { return !m_matriculas.isEmpty(); }
    bool multiEdit() const { return m_matriculas.size() > 1; }
    bool eventFilter(QObject *watched, QEvent *event) override;

    EmployeeService &m_service;
    biometrics::PhotoStore &m_photos;
    biometrics::CameraFactory m_cameras;
    biometrics::FingerprintTools m_fingerprints;
    QStringList m_matriculas;
    QString m_grupo;
    int m_code = 0;
    Campos m_changed;
    bool m_loading = false;

    QTabWidget *m_pages = nullptr;
    QLineEdit *m_edtMatricula = nullptr;
    QLineEdit *m_edtDescripto = nullptr;
    QLineEdit *m_edtNome = nullptr;
    QLineEdit *m_mskPis = nullptr;
    QComboBox *m_cbxEmpresa = nullptr;
    QComboBox *m_cbxTipo = nullptr;
    QComboBox *m_cbxEstado = nullptr;
    QComboBox *m_cbxAcesso = nullptr;
    QComboBox *m_cbxHorario = nullptr;
    QCheckBox *m_chkBloqueio = nullptr;
    QDateEdit *m_dtBloqIni = nullptr;
    QDateEdit *m_dtBloqFim = nullptr;
    QCheckBox *m_chkRele[3] = {};
    QDateTimeEdit *m_dtUltimo = nullptr;
    QLabel *m_lbAlertaMaster = nullptr;
    QLineEdit *m_edtReferencia = nullptr;
    QListWidget *m_lstReferencias = nullptr;
    QListWidget *m_lstDigitais = nullptr;
    QPushButton *m_btnCadastrarDigital = nullptr;
    QListWidget *m_lstFotos = nullptr;
    QPushButton *m_btnExcluirFotos = nullptr;
    QPushButton *m_btnSalvar = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_tabReferencias = nullptr;
    QWidget *m_tabDigitais = nullptr;
    QWidget *m_tabFotos = nullptr;
};

} // namespace q9::masterdata::ui
