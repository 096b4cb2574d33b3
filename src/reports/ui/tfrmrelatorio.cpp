/*
 * Runs a report wizard with three pages: a welcome page, a choice between the timesheet (Ponto)
 * and the access report, and a filter page for employer, period, employees, access kind and
 * destination. Concluir turns the choices into a ReportRequest, sets up the printer or PDF path,
 * and start queues the preparation on the operation pool. afterPrepare then either previews on the
 * GUI thread or queues printing or PDF writing on the pool, and every path ends in finishRun.
 * m_working is set from start until finishRun and blocks navigation and closing meanwhile.
 */
#include "reports/ui/tfrmrelatorio.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/paths.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "operations/operationpool.h"
#include "reports/ui/tfrmprinter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>
#include <limits>

namespace q9::reports::ui {

using core::Translate;

namespace {

// Reports queue behind each other, apart from device work.
constexpr int kReportKey = std::numeric_limits<int>::min() + 1;

QRadioButton *radio(const char *name, const QString &text, QWidget *parent)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    return r;
}

// Runs `fn` on the receiver's (GUI) thread.
template <typename Fn>
void onGui(QObject *receiver, Fn fn)
{
    // A queued invocation posts the functor to the receiver's event loop. Callers pass the
    // application object, so the functor runs on the GUI thread and checks its QPointer there
    // before touching a widget.
    QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
}

} // namespace

TfrmRelatorio::TfrmRelatorio(db::TdmMain &dm, operations::OperationPool &pool, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_pool(pool)
{
    setObjectName(QStringLiteral("frmRelatorio"));
    setWindowTitle(Translate(QStringLiteral("Configuração de Relatório")));
    // concluir asks for the PDF path through this member, which by default opens the save dialog.
    m_choosePdf = [this] { return choosePdfPath(); };
    // buildPages creates every widget that loadEmployers and updateButtons use, so it must come
    // first.
    buildPages();
    loadEmployers();
    updateButtons();
}

TfrmRelatorio::~TfrmRelatorio() = default;

void TfrmRelatorio::buildPages()
{
    auto *layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    // Pages are indexed 0 (welcome), 1 (report type) and 2 (filters). avancar, voltar and
    // updateButtons compare against these indexes.
    auto *welcome = new QLabel(Translate(QStringLiteral("Seja Bem Vindo ao Assistente para Relatórios")));
    welcome->setWordWrap(true);
    m_pages->addWidget(welcome);

    auto *type = new QWidget;
    auto *typeLayout = new QVBoxLayout(type);
    m_rbPonto = radio("rbPonto", Translate(QStringLiteral("Ponto")), type);
    m_rbAcesso = radio("rbAcesso", Translate(QStringLiteral("Acesso")), type);
    m_rbPonto->setChecked(true);
    typeLayout->addWidget(m_rbPonto);
    typeLayout->addWidget(new QLabel(Translate(QStringLiteral("Apresenta folha ponto com Entradas e Saídas"))));
    typeLayout->addWidget(m_rbAcesso);
    typeLayout->addWidget(new QLabel(Translate(QStringLiteral("Apresenta Relatório de Acesso com marcações efetuadas"))));
    typeLayout->addStretch();
    m_pages->addWidget(type);
    m_pages->addWidget(buildFilterPage());

    auto *status = new QStatusBar(this);
    m_status = new QLabel(status);
    m_bar = new QProgressBar(status);
    m_bar->setObjectName(QStringLiteral("pbStatus"));
    m_bar->hide();
    status->addWidget(m_status, 1);
    status->addPermanentWidget(m_bar);

    auto *buttons = new QHBoxLayout;
    m_btnVoltar = new QPushButton(Translate(QStringLiteral("Voltar")), this);
    m_btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
    m_btnAvancar = new QPushButton(Translate(QStringLiteral("Avançar")), this);
    m_btnAvancar->setObjectName(QStringLiteral("btnAvancar"));
    m_btnFechar = new QPushButton(Translate(QStringLiteral("Fechar")), this);
    connect(m_btnVoltar, &QPushButton::clicked, this, &TfrmRelatorio::voltar);
    connect(m_btnAvancar, &QPushButton::clicked, this, &TfrmRelatorio::avancar);
    connect(m_btnFechar, &QPushButton::clicked, this, &TfrmRelatorio::reject);
    buttons->addStretch();
    buttons->addWidget(m_btnVoltar);
    buttons->addWidget(m_btnAvancar);
    buttons->addWidget(m_btnFechar);
    layout->addLayout(buttons);
    layout->addWidget(status);
}

QWidget *TfrmRelatorio::buildFilterPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    layout->addWidget(new QLabel(Translate(QStringLiteral("Selecione a Empresa"))));
    m_cbxEmpresa = new QComboBox(page);
    m_cbxEmpresa->setObjectName(QStringLiteral("cbxEmpresa"));
    layout->addWidget(m_cbxEmpresa);
    // Reloaded once the event loop runs, after the change settled.
    connect(m_cbxEmpresa, &QComboBox::currentIndexChanged, this, [this] {
        QMetaObject::invokeMethod(this, &TfrmRelatorio::loadEmployees, Qt::QueuedConnection);
    });

    auto *periodo = new QGroupBox(Translate(QStringLiteral("Filtro do Relatório")), page);
    auto *periodoLayout = new QHBoxLayout(periodo);
    m_rbSemPeriodo = radio("rbSemPeriodo", Translate(QStringLiteral("Desativar Período")), periodo);
    m_rbPeriodo = radio("rbPeriodo", Translate(QStringLiteral("Utilizar período")), periodo);
    const QDate today = QDate::currentDate();
    m_dtIni = new QDateEdit(today.addDays(-1), periodo);
    m_dtIni->setObjectName(QStringLiteral("dtIni"));
    m_dtFim = new QDateEdit(today, periodo);
    m_dtFim->setObjectName(QStringLiteral("dtFim"));
    for (QDateEdit *d : {m_dtIni, m_dtFim}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    // The end never before the start, the start never after the end.
    m_dtIni->setMaximumDate(m_dtFim->date());
    // Each edit is limited by the other's current date, and the two connections keep those limits
    // current after every change.
    m_dtFim->setMinimumDate(m_dtIni->date());
    connect(m_dtIni, &QDateEdit::dateChanged, m_dtFim, &QDateEdit::setMinimumDate);
    connect(m_dtFim, &QDateEdit::dateChanged, m_dtIni, &QDateEdit::setMaximumDate);
    m_lbAte = new QLabel(Translate(QStringLiteral("até")), periodo);
    periodoLayout->addWidget(m_rbSemPeriodo);
    periodoLayout->addWidget(m_rbPeriodo);
    periodoLayout->addWidget(m_dtIni);
    periodoLayout->addWidget(m_lbAte);
    periodoLayout->addWidget(m_dtFim);
    connect(m_rbPeriodo, &QRadioButton::toggled, this, [this](bool on) {
        m_dtIni->setVisible(on);
        m_dtFim->setVisible(on);
        m_lbAte->setVisible(on);
    });
    layout->addWidget(periodo);

    auto *colab = new QGroupBox(Translate(QStringLiteral("Seleção de Colaboradores")), page);
    auto *colabLayout = new QVBoxLayout(colab);
    m_rbTodos = radio("rbTodos", Translate(QStringLiteral("Todos")), colab);
    m_rbIndividual = radio("rbIndividual", Translate(QStringLiteral("Seleção Individual")), colab);
    m_cbxColab = new QComboBox(colab);
    m_cbxColab->setObjectName(QStringLiteral("cbxColab"));
    // Auto-exclusive radios sharing the same parent box uncheck each other, so the combo shows
    // only while individual selection is on.
    connect(m_rbIndividual, &QRadioButton::toggled, m_cbxColab, &QComboBox::setVisible);
    colabLayout->addWidget(m_rbTodos);
    colabLayout->addWidget(m_rbIndividual);
    colabLayout->addWidget(m_cbxColab);
    layout->addWidget(colab);

    m_gbTipoAcesso = new QGroupBox(Translate(QStringLiteral("Tipo de relatório de Acesso ")), page);
    auto *tipoLayout = new QHBoxLayout(m_gbTipoAcesso);
    m_rbLiberado = radio("rbLiberado", Translate(QStringLiteral("Acesso Liberado")), m_gbTipoAcesso);
    m_rbNegado = radio("rbNegado", Translate(QStringLiteral("Acesso Negado")), m_gbTipoAcesso);
    m_rbLiberado->setChecked(true);
    tipoLayout->addWidget(m_rbLiberado);
    tipoLayout->addWidget(m_rbNegado);
    layout->addWidget(m_gbTipoAcesso);

    auto *destino = new QGroupBox(Translate(QStringLiteral("Destino do Relatório")), page);
    auto *destinoLayout = new QHBoxLayout(destino);
    m_destino = new QButtonGroup(this);
    const std::pair<const char *, QString> choices[] = {
        {"rbVisualizar", Translate(QStringLiteral("Visualizar"))},
        {"rbImpressora", Translate(QStringLiteral("Impressora"))},
        {"rbPdf", Translate(QStringLiteral("Arquivo PDF"))},
    };
    for (int i = 0; i < 3; ++i) {
        QRadioButton *r = radio(choices[i].first, choices[i].second, destino);
        m_destino->addButton(r, i);
        destinoLayout->addWidget(r);
    }
    // Button ids are the indexes given as they were added, and concluir casts the checked id back
    // to Destino.
    m_destino->button(int(Destino::Visualizar))->setChecked(true);
    layout->addWidget(destino);
    layout->addStretch();
    return page;
}

void TfrmRelatorio::loadEmployers()
{
    const db::ReadResult<QList<ReportEmployer>> employers = ReportCatalog(m_dm).employers();
    if (!employers)
        core::LogError(QStringLiteral("TfrmRelatorio"), employers.error);
    // The list is taken after the error is logged even on failure, so the combo still gets its
    // "all" entry.
    m_employers = employers.value;
    // "<< Todas >>" holds index 0, so combo index i maps to m_employers[i - 1]; loadEmployees and
    // request rely on that offset. Adding this first item to the empty combo also moves the
    // current index to 0, which queues the first employee load.
    m_cbxEmpresa->addItem(Translate(QStringLiteral("<< Todas >>")));
    for (const ReportEmployer &e : std::as_const(m_employers))
        m_cbxEmpresa->addItem(e.itemText());
}

void TfrmRelatorio::loadEmployees()
{
    m_rbIndividual->setText(Translate(QStringLiteral("Seleção Individual - Carregando...")));
    // The employer combo stays disabled until the list below is refilled.
    m_cbxEmpresa->setEnabled(false);
    const int index = m_cbxEmpresa->currentIndex();
    // Index 0 ("all") passes employer code 0.
    const qint64 employer = index > 0 ? m_employers.at(index - 1).code : 0;
    const db::ReadResult<QList<ReportEmployee>> employees = ReportCatalog(m_dm).employees(employer);
    if (!employees)
        core::LogError(QStringLiteral("TfrmRelatorio"), employees.error);
    m_employees = employees.value;
    m_cbxColab->clear();
    for (const ReportEmployee &e : std::as_const(m_employees))
        m_cbxColab->addItem(e.itemText());
    m_cbxEmpresa->setEnabled(true);
    m_rbIndividual->setText(Translate(QStringLiteral("Seleção Individual")));
}

int TfrmRelatorio::page() const
{
    return m_pages->currentIndex();
}

void TfrmRelatorio::avancar()
{
    if (m_working)
        return;
    // On the last page the forward button reads Concluir and starts the run instead of moving.
    if (page() == m_pages->count() - 1) {
        concluir();
        return;
    }
    m_pages->setCurrentIndex(page() + 1);
    // enterLastPage runs on every entry to the filter page, so the period and individual selection
    // are reset each time.
    if (page() == m_pages->count() - 1)
        enterLastPage();
    updateButtons();
}

void TfrmRelatorio::voltar()
{
    if (m_working || page() == 0)
        return;
    m_pages->setCurrentIndex(page() - 1);
    updateButtons();
}

void TfrmRelatorio::enterLastPage()
{
    const bool acesso = m_rbAcesso->isChecked();
    // Checking these fires toggled, which shows the date edits and the employee combo. Without a
    // period option the timesheet can only run over dates, so "no period" is enabled only for the
    // access report.
    m_rbPeriodo->setChecked(true);
    m_rbIndividual->setChecked(true);
    m_rbSemPeriodo->setEnabled(acesso);
    m_gbTipoAcesso->setVisible(acesso);
    // Loads only when nothing is loaded yet; otherwise the queued reload after each employer
    // change has kept the list current.
    if (m_employees.isEmpty())
        loadEmployees();
}

void TfrmRelatorio::updateButtons()
{
    const bool last = page() == m_pages->count() - 1;
    m_btnAvancar->setText(last ? Translate(QStringLiteral("Concluir")) : Translate(QStringLiteral("Avançar")));
    // Voltar is enabled only from page 2, so the welcome page cannot be reached again.
    m_btnVoltar->setEnabled(!m_working && page() >= 2);
    m_btnAvancar->setEnabled(!m_working);
    m_btnFechar->setEnabled(!m_working);
}

ReportRequest TfrmRelatorio::request() const
{
    ReportRequest r;
    // Employer fields stay at their defaults when "all" (index 0) is chosen.
    r.kind = m_rbAcesso->isChecked() ? ReportKind::Acesso : ReportKind::Ponto;
    const int employer = m_cbxEmpresa->currentIndex();
    if (employer > 0) {
        r.access.employer = m_employers.at(employer - 1).code;
        r.access.employerName = m_employers.at(employer - 1).name;
    }
    // The timesheet always covers a period; only the access report may go without.
    r.access.usePeriod = r.kind == ReportKind::Ponto || m_rbPeriodo->isChecked();
    r.access.start = m_dtIni->date();
    r.access.end = m_dtFim->date();
    r.access.denied = m_rbNegado->isChecked();
    const int chosen = m_cbxColab->currentIndex();
    if (m_rbTodos->isChecked()) {
        r.employees = m_employees;
    } else if (chosen >= 0 && chosen < m_employees.size()) {
        r.employees = {m_employees.at(chosen)};
        r.access.badge = m_employees.at(chosen).badge;
        r.access.name = m_employees.at(chosen).name;
    }
    return r;
}

QString TfrmRelatorio::choosePdfPath()
{
    return QFileDialog::getSaveFileName(this, Translate(QStringLiteral("Salvar relatório")), core::Paths::userDataDir(),
                                        QStringLiteral("PDF (*.pdf)"));
}

void TfrmRelatorio::concluir()
{
    // An individual choice counts only when the combo has a current item. missingChoice's
    // non-empty text is shown as a warning and stops the run.
    const bool chosen = m_rbIndividual->isChecked() && m_cbxColab->currentIndex() >= 0;
    if (const QString missing = ReportRequest::missingChoice(m_rbTodos->isChecked(), chosen); !missing.isEmpty()) {
        core::showMessage(missing, core::BoxKind::WarningOk);
        return;
    }
    const auto destino = Destino(m_destino->checkedId());
    // Reset first, so a PDF run carries no printer from an earlier run.
    m_printer.reset();
    if (destino == Destino::Pdf) {
        m_pdfPath = m_choosePdf();
        if (m_pdfPath.isEmpty())
            return;
    } else {
        // For Impressora the user picks the printer in the dialog, and cancelling it starts
        // nothing. Visualizar keeps this printer for the preview dialogs.
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (destino == Destino::Impressora) {
            QPrintDialog dialog(m_printer.get(), this);
            if (dialog.exec() != QDialog::Accepted)
                return;
        }
    }
    start(request(), destino);
}

void TfrmRelatorio::setStatus(const QString &text, int total, int done)
{
    m_status->setText(text);
    // A negative total hides the bar. A total of 0 gives the bar range 0..0, which QProgressBar
    // shows as a busy indicator.
    m_bar->setVisible(total >= 0);
    // No total yet: the bar only shows that work goes on.
    if (total >= 0) {
        m_bar->setRange(0, total);
        m_bar->setValue(done);
    }
}

void TfrmRelatorio::start(const ReportRequest &request, Destino destino)
{
    // Set before queuing, so navigation and closing stay blocked until finishRun clears it.
    m_working = true;
    updateButtons();
    setStatus(request.kind == ReportKind::Ponto ? Translate(QStringLiteral("Indexando banco de dados..."))
                                                : Translate(QStringLiteral("Preparando ...")),
              0);
    auto outcome = std::make_shared<ReportOutcome>();
    // The queued work may outlive the dialog. The indexing callback reaches widgets only through
    // this guard.
    QPointer<TfrmRelatorio> self(this);
    m_pool.enqueue(
        kReportKey,
        [request, outcome, self](db::TdmMain &dm) {
            ReportJob job(dm);
            // Called on the worker thread. It is moved to the GUI thread and keeps the status text
            // while the bar follows the indexer's (total, done).
            job.setIndexing([self](int total, int done) {
                onGui(QCoreApplication::instance(), [self, total, done] {
                    if (self)
                        self->setStatus(self->m_status->text(), total, done);
                });
            });
            *outcome = job.prepare(request);
        },
        this, [this, request, destino, outcome] { afterPrepare(request, destino, *outcome); });
}

void TfrmRelatorio::afterPrepare(const ReportRequest &request, Destino destino, const ReportOutcome &prepared)
{
    setStatus({});
    if (!prepared.ok) {
        finishRun(prepared);
        return;
    }
    // The separate progress dialog appears only for a timesheet over more than one employee; other
    // runs report through the status bar.
    if (request.kind == ReportKind::Ponto && request.employees.size() > 1) {
        m_progress = new TfrmPrinter(int(request.employees.size()), this);
        m_progress->setAttribute(Qt::WA_DeleteOnClose);
        m_progress->show();
    }
    // The preview runs on the GUI thread with m_dm directly, not on the pool.
    if (destino == Destino::Visualizar) {
        preview(request);
        return;
    }
    if (!m_progress)
        setStatus(Translate(QStringLiteral("Preparando ...")), 0);
    runOnWorker(request, destino);
}

void TfrmRelatorio::runOnWorker(const ReportRequest &request, Destino destino)
{
    auto outcome = std::make_shared<ReportOutcome>();
    const std::shared_ptr<std::atomic_bool> cancel =
        m_progress ? m_progress->cancelFlag() : std::make_shared<std::atomic_bool>(false);
    QPointer<TfrmPrinter> progress(m_progress);
    // The printer is captured as a plain pointer. m_printer stays alive because only concluir
    // resets it, and concluir is unreachable while m_working is set.
    QPrinter *printer = m_printer.get();
    const QString path = m_pdfPath;
    // One issue time is stamped on every page of the run.
    const QDateTime issued = QDateTime::currentDateTime();
    m_pool.enqueue(
        kReportKey,
        [=](db::TdmMain &dm) {
            ReportJob job(dm);
            job.setCancel(cancel.get());
            job.setProgress([progress](int done, int) {
                onGui(QCoreApplication::instance(), [progress, done] {
                    if (progress)
                        progress->setPosition(done);
                });
            });
            *outcome = destino == Destino::Pdf ? job.writePdf(request, path, issued)
                                               : job.print(request, *printer, issued);
        },
        this, [this, outcome] { finishRun(*outcome); });
}

void TfrmRelatorio::preview(const ReportRequest &request)
{
    // One preview per employee, as each sheet is its own document; the
    // preview holds only that employee's pages.
    ReportOutcome total;
    total.ok = true;
    const QDateTime issued = QDateTime::currentDateTime();
    QList<ReportRequest> parts;
    // A timesheet is split into one request per employee. The access report stays one document.
    if (request.kind == ReportKind::Ponto) {
        for (const ReportEmployee &e : request.employees) {
            ReportRequest one = request;
            one.employees = {e};
            parts << one;
        }
    } else {
        parts << request;
    }
    for (const ReportRequest &part : std::as_const(parts)) {
        // Cancel is checked only after the first preview, and only when a progress dialog exists.
        if (total.done > 0 && m_progress && m_progress->cancelled()) {
            total.cancelled = true;
            break;
        }
        QPrintPreviewDialog dialog(m_printer.get(), this);
        ReportOutcome shown;
        // Each emission repaints the preview and overwrites shown, so the last painting's outcome
        // is the one counted.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter *printer) {
            shown = ReportJob(m_dm).print(part, *printer, issued);
        });
        // exec blocks in a nested event loop until the user closes this preview.
        dialog.exec();
        total.failed << shown.failed;
        total.pages += shown.pages;
        ++total.done;
        // The first failing part stops the loop and its error becomes the run's error.
        if (!shown.ok) {
            total.ok = false;
            total.error = shown.error;
            break;
        }
        if (m_progress)
            m_progress->setPosition(total.done);
    }
    finishRun(total);
}

void TfrmRelatorio::finishRun(const ReportOutcome &outcome)
{
    // finishRun is the single end point of a run, whether it ends in an error, a cancel or
    // success.
    if (m_progress)
        m_progress->close();
    setStatus({});
    if (!outcome.ok) {
        core::LogError(QStringLiteral("TfrmRelatorio"), outcome.error);
        core::fncMensagem(QStringLiteral("Ocorreu um falha ao abrir o relatório."), core::BoxKind::ErrorOk);
    }
    // One log line and one warning box are produced for each employee whose timesheet could not be
    // made.
    for (const ReportEmployee &e : outcome.failed) {
        core::LogError(QStringLiteral("TfrmRelatorio"), QStringLiteral("timesheet not made"), e.badge);
        core::fncMensagem(QStringLiteral("É necessário cadastrar o funcionário"), core::BoxKind::WarningOk);
    }
    // Cleared only here, re-enabling the buttons and closing.
    m_working = false;
    updateButtons();
    Q_EMIT reportFinished(outcome.ok);
}

void TfrmRelatorio::reject()
{
    // A running report ends first: its worker paints on this window's printer.
    if (m_working)
        return;
    // Both Fechar and Escape reach this override, since reject is virtual in QDialog.
    QDialog::reject();
}

} // namespace q9::reports::ui
