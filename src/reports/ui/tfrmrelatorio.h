/*
 * Declares the report configuration dialog: a stack of pages stepped with avancar and voltar,
 * filter controls filled from the lists of employers and employees, and a choice among the three
 * Destino values. The declared steps take a ReportRequest into start, afterPrepare (which also
 * receives a prepared ReportOutcome), runOnWorker or preview, and finishRun. The dialog holds
 * references to the database module and the operation pool, owns the printer, and lets tests
 * replace the PDF file prompt.
 */
#pragma once

#include "reports/reportcatalog.h"
#include "reports/reportjob.h"

#include <QDialog>
#include <QPointer>
#include <memory>

// Forward declarations keep the Qt widget headers out of every file that includes this one.
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPrinter;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace q9::db {
class TdmMain;
}
namespace q9::operations {
class OperationPool;
}

namespace q9::reports::ui {

class TfrmPrinter;

// "Configuração de Relatório": chooses the report, its filters and where it
// goes (preview, printer or a PDF file); the report runs on an operation
// worker, the preview on this window's connection.
class TfrmRelatorio : public QDialog
{
    Q_OBJECT
public:
    // The explicit values fix each destination's integer, so it stays the same if the enumerators
    // are reordered.
    enum class Destino { Visualizar = 0, Impressora = 1, Pdf = 2 };

    // Both arguments are kept as references, so the database module and the pool must outlive the
    // dialog.
    TfrmRelatorio(db::TdmMain &dm, operations::OperationPool &pool, QWidget *parent = nullptr);
    // Declared here and defined out of line so that std::unique_ptr<QPrinter> is destroyed where
    // QPrinter is a complete type; this header only forward-declares it.
    ~TfrmRelatorio() override;

    int page() const;
    void avancar();
    void voltar();
    bool working() const { return m_working; }
    // Asks for the PDF file's path; tests answer it. Empty: cancelled.
    void setPdfPathChooser(std::function<QString()> chooser) { m_choosePdf = std::move(chooser); }

Q_SIGNALS:
    // A report run ended and its outcome was shown.
    void reportFinished(bool ok);

protected:
    // Qt calls reject for Esc and the window's close button as well as for an explicit rejection.
    void reject() override;

private:
    void buildPages();
    QWidget *buildFilterPage();
    void loadEmployers();
    void loadEmployees();
    void updateButtons();
    void enterLastPage();
    void concluir();
    ReportRequest request() const;
    void start(const ReportRequest &request, Destino destino);
    void afterPrepare(const ReportRequest &request, Destino destino, const ReportOutcome &prepared);
    void runOnWorker(const ReportRequest &request, Destino destino);
    void preview(const ReportRequest &request);
    void finishRun(const ReportOutcome &outcome);
    void setStatus(const QString &text, int total = -1, int done = 0);
    QString choosePdfPath();

    db::TdmMain &m_dm;
    operations::OperationPool &m_pool;
    bool m_working = false;
    QList<ReportEmployer> m_employers;
    QList<ReportEmployee> m_employees;
    // Holds an empty std::function until setPdfPathChooser stores one.
    std::function<QString()> m_choosePdf;
    QString m_pdfPath;
    std::unique_ptr<QPrinter> m_printer;
    // A QPointer turns null when the TfrmPrinter it watches is deleted, so it can be tested
    // instead of left dangling.
    QPointer<TfrmPrinter> m_progress;
    // These widget pointers start null, and nothing in this header deletes them.
    QStackedWidget *m_pages = nullptr;
    QRadioButton *m_rbPonto = nullptr;
    QRadioButton *m_rbAcesso = nullptr;
    QComboBox *m_cbxEmpresa = nullptr;
    QRadioButton *m_rbSemPeriodo = nullptr;
    QRadioButton *m_rbPeriodo = nullptr;
    QDateEdit *m_dtIni = nullptr;
    QDateEdit *m_dtFim = nullptr;
    QLabel *m_lbAte = nullptr;
    QRadioButton *m_rbTodos = nullptr;
    QRadioButton *m_rbIndividual = nullptr;
    QComboBox *m_cbxColab = nullptr;
    QGroupBox *m_gbTipoAcesso = nullptr;
    QRadioButton *m_rbLiberado = nullptr;
    QRadioButton *m_rbNegado = nullptr;
    QButtonGroup *m_destino = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_btnVoltar = nullptr;
    QPushButton *m_btnAvancar = nullptr;
    QPushButton *m_btnFechar = nullptr;
};

} // namespace q9::reports::ui
