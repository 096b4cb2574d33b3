/*
 * Declares a QDialog wizard that keeps the output configuration store and the operation pool by
 * reference, so both must outlive it. It moves between pages of a stacked widget with the back and
 * forward buttons and can report the current page. While an export runs, the m_exporting flag is
 * set and callers can read it through exporting(). The configurations offered are kept in
 * m_configs.
 */
#pragma once

#include "records/outputconfigstore.h"
#include "records/recordexport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace q9::operations {
class OperationPool;
}

namespace q9::records::ui {

// "Assistente para exportação de registros": chooses a configuration, a
// period and the options, then runs RecordExport on an operation worker and
// shows its progress and result.
class TfrmWizExportDBRegs : public QDialog
{
    Q_OBJECT
public:
    // advancedMode is copied into m_advancedMode, while store and pool are held as references for
    // the dialog's whole life.
    TfrmWizExportDBRegs(OutputConfigStore &store, operations::OperationPool &pool, bool advancedMode,
                        QWidget *parent = nullptr);

    int page() const;
    void avancar();
    void voltar();
    bool exporting() const { return m_exporting; }

Q_SIGNALS:
    // The export ended and its result was shown.
    void exportFinished(bool ok);

protected:
    // Overridden together with reject() because Qt sends a window close to closeEvent, and Escape
    // or a cancel to reject; this covers both ways of leaving besides accept.
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void loadConfigs();
    void updateButtons();
    void openConfigurations();
    ExportRequest request() const;
    void runExport();
    void finishExport(const ExportResult &result, const ExportRequest &request);
    void storePreferences();

    OutputConfigStore &m_store;
    operations::OperationPool &m_pool;
    bool m_advancedMode = false;
    bool m_exporting = false;
    QList<TConfigSaida> m_configs;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_heading = nullptr;
    QComboBox *m_cbxConfig = nullptr;
    QLabel *m_lbLayoutAviso = nullptr;
    QRadioButton *m_rbTodos = nullptr;
    QRadioButton *m_rbPeriodo = nullptr;
    QDateEdit *m_dtIni = nullptr;
    QDateEdit *m_dtEnd = nullptr;
    QCheckBox *m_chkNaoExportados = nullptr;
    QCheckBox *m_chkMostrar = nullptr;
    QCheckBox *m_chkMarcar = nullptr;
    QCheckBox *m_chkNumero = nullptr;
    QLabel *m_lbProgresso = nullptr;
    QPushButton *m_btnVoltar = nullptr;
    QPushButton *m_btnAvancar = nullptr;
    QPushButton *m_btnCancelar = nullptr;
};

} // namespace q9::records::ui
