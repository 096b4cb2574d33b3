/*
 * Runs a non-modal four-page wizard that exports records through a chosen output configuration.
 * Voltar and avancar move between pages, and updateButtons recomputes every button's state from
 * the current page, the selected configuration and m_exporting. "Concluir" on the options page
 * switches to the progress page and queues the export on the operation pool. The worker reports
 * progress to the label through queued calls, and finishExport then shows the results, saves the
 * period settings and accepts. While m_exporting is set, going back, cancelling and closing are
 * all refused.
 */
#include "records/ui/tfrmwizexportdbregs.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "db/tpreference.h"
#include "operations/operationpool.h"
#include "records/outputfilewriter.h"
#include "records/ui/namedwidget.h"
#include "records/ui/tfrmarqsaida.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace q9::records::ui {

using core::Translate;

namespace {

// The values equal the stacked-widget indexes, because the pages are added in this order.
enum Page { Welcome, FormatAtual, SelParticoes, Enviar };

// Exports queue on a key of their own, apart from every device channel.
constexpr int kExportKey = std::numeric_limits<int>::min();

// The preference section read by the constructor and written by storePreferences.
const QString kSection = QStringLiteral("Export");

} // namespace

TfrmWizExportDBRegs::TfrmWizExportDBRegs(OutputConfigStore &store, operations::OperationPool &pool,
                                         bool advancedMode, QWidget *parent)
    : QDialog(parent), m_store(store), m_pool(pool), m_advancedMode(advancedMode)
{
    setObjectName(QStringLiteral("frmWizExportDBRegs"));
    setWindowTitle(Translate(QStringLiteral("Assistente para exportação de registros")));
    // The wizard stays on top but does not block the main window while it runs.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("lbHeading"));
    layout->addWidget(m_heading);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    auto *welcome = new QLabel(Translate(QStringLiteral("Assistente para exportação de registros")), m_pages);
    m_pages->addWidget(welcome);

    auto *format = new QWidget(m_pages);
    auto *formatLayout = new QVBoxLayout(format);
    m_cbxConfig = new QComboBox(format);
    m_cbxConfig->setObjectName(QStringLiteral("cbxConfig"));
    m_lbLayoutAviso = new QLabel(format);
    m_lbLayoutAviso->setObjectName(QStringLiteral("lbLayoutAviso"));
    m_lbLayoutAviso->setStyleSheet(QStringLiteral("color: red"));
    auto *link = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(Translate(QStringLiteral("Configurações de Saída"))),
                            format);
    link->setObjectName(QStringLiteral("lbLink"));
    formatLayout->addWidget(m_cbxConfig);
    formatLayout->addWidget(m_lbLayoutAviso);
    formatLayout->addWidget(link);
    formatLayout->addStretch();
    m_pages->addWidget(format);

    auto *periodo = new QWidget(m_pages);
    auto *periodoLayout = new QVBoxLayout(periodo);
    m_rbTodos = named<QRadioButton>(periodo, "rbTodos", Translate(QStringLiteral("Todos os registros")));
    m_rbPeriodo = named<QRadioButton>(periodo, "rbPeriodo", Translate(QStringLiteral("Filtragem dos registros por período")));
    m_dtIni = new QDateEdit(periodo);
    m_dtIni->setObjectName(QStringLiteral("dtIni"));
    m_dtEnd = new QDateEdit(periodo);
    m_dtEnd->setObjectName(QStringLiteral("dtEnd"));
    for (QDateEdit *d : {m_dtIni, m_dtEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    auto *dates = new QHBoxLayout;
    dates->addWidget(m_dtIni);
    dates->addWidget(m_dtEnd);
    m_chkNaoExportados = named<QCheckBox>(periodo, "chkNaoExportados", Translate(QStringLiteral("Somente registros não exportados ainda.")));
    m_chkMostrar = named<QCheckBox>(periodo, "chkMostrar", Translate(QStringLiteral("Mostrar arquivo após concluir exportação")));
    m_chkMarcar = named<QCheckBox>(periodo, "chkMarcar", Translate(QStringLiteral("Marcar registros como exportados")));
    m_chkNumero = named<QCheckBox>(periodo, "chkNumero", Translate(QStringLiteral("Utilizar número do equipamento ao invés de ID do banco")));
    periodoLayout->addWidget(m_rbTodos);
    periodoLayout->addWidget(m_rbPeriodo);
    periodoLayout->addLayout(dates);
    // All four boxes start checked, but chkNaoExportados is then overwritten from the preferences,
    // so only the other three keep this default.
    for (QCheckBox *c : {m_chkNaoExportados, m_chkMostrar, m_chkMarcar, m_chkNumero}) {
        periodoLayout->addWidget(c);
        c->setChecked(true);
    }
    m_pages->addWidget(periodo);

    auto *enviar = new QWidget(m_pages);
    auto *enviarLayout = new QVBoxLayout(enviar);
    m_lbProgresso = new QLabel(enviar);
    m_lbProgresso->setObjectName(QStringLiteral("lbProgresso"));
    enviarLayout->addWidget(m_lbProgresso);
    enviarLayout->addStretch();
    m_pages->addWidget(enviar);

    auto *buttons = new QHBoxLayout;
    m_btnVoltar = named<QPushButton>(this, "btnVoltar", Translate(QStringLiteral("Voltar")));
    m_btnAvancar = new QPushButton(this);
    m_btnAvancar->setObjectName(QStringLiteral("btnAvancar"));
    m_btnCancelar = named<QPushButton>(this, "btnCancelar", Translate(QStringLiteral("Cancelar")));
    buttons->addStretch();
    buttons->addWidget(m_btnVoltar);
    buttons->addWidget(m_btnAvancar);
    buttons->addWidget(m_btnCancelar);
    layout->addLayout(buttons);

    connect(m_btnVoltar, &QPushButton::clicked, this, &TfrmWizExportDBRegs::voltar);
    connect(m_btnAvancar, &QPushButton::clicked, this, &TfrmWizExportDBRegs::avancar);
    connect(m_btnCancelar, &QPushButton::clicked, this, &TfrmWizExportDBRegs::reject);
    connect(m_cbxConfig, &QComboBox::currentIndexChanged, this, &TfrmWizExportDBRegs::updateButtons);
    connect(link, &QLabel::linkActivated, this, &TfrmWizExportDBRegs::openConfigurations);
    // The date editors are visible only while filtering by period is chosen.
    connect(m_rbPeriodo, &QRadioButton::toggled, this, [this](bool on) {
        m_dtIni->setVisible(on);
        m_dtEnd->setVisible(on);
    });
    // The end date cannot precede the start date.
    connect(m_dtIni, &QDateEdit::dateChanged, this, [this](QDate d) { m_dtEnd->setMinimumDate(d); });

    // By default the period runs from one month ago to today. Stored dates replace these only when
    // UsaPeriodo was saved as true and each stored text parses as an ISO date.
    loadConfigs();
    const QDate today = QDate::currentDate();
    m_dtEnd->setDate(today);
    m_dtIni->setDate(today.addMonths(-1));
    // rbPeriodo was never checked, so its toggled signal does not fire here; the dates are hidden
    // explicitly instead.
    m_rbTodos->setChecked(true);
    m_dtIni->hide();
    m_dtEnd->hide();
    if (db::TPreference::ReadBool(kSection, QStringLiteral("UsaPeriodo"))) {
        m_rbPeriodo->setChecked(true);
        const QDate ini = QDate::fromString(db::TPreference::ReadString(kSection, QStringLiteral("DataIni")), Qt::ISODate);
        const QDate end = QDate::fromString(db::TPreference::ReadString(kSection, QStringLiteral("DataEnd")), Qt::ISODate);
        if (ini.isValid())
            m_dtIni->setDate(ini);
        if (end.isValid())
            m_dtEnd->setDate(end);
    }
    m_chkNaoExportados->setChecked(db::TPreference::ReadBool(kSection, QStringLiteral("DontExported")));
    updateButtons();
}

int TfrmWizExportDBRegs::page() const
{
    return m_pages->currentIndex();
}

void TfrmWizExportDBRegs::loadConfigs()
{
    // Remembers the selected Codigo so that reloading after editing the configurations keeps the
    // same entry selected. If that code is gone, the combo box stays on its first item, which Qt
    // selects when the first item is added.
    const int previous = m_cbxConfig->currentIndex() >= 0 ? m_cbxConfig->currentData().toInt() : 0;
    m_cbxConfig->clear();
    m_configs = m_store.LoadAll().value;
    for (const TConfigSaida &c : std::as_const(m_configs)) {
        m_cbxConfig->addItem(c.Descricao, c.Codigo);
        if (c.Codigo == previous)
            m_cbxConfig->setCurrentIndex(m_cbxConfig->count() - 1);
    }
}

void TfrmWizExportDBRegs::updateButtons()
{
    const int p = page();
    // Back is allowed only on the middle two pages, and never during an export.
    m_btnVoltar->setEnabled(p > Welcome && p < Enviar && !m_exporting);
    m_btnCancelar->setEnabled(!m_exporting);
    m_btnAvancar->setText(p == SelParticoes ? Translate(QStringLiteral("Concluir"))
                                            : Translate(QStringLiteral("Avançar")) + QStringLiteral(" >>"));
    // The progress page has no forward step. On the configuration page, forward requires a
    // selection whose layout has no problem; the problem text is shown in red.
    bool canGo = p < Enviar;
    if (p == FormatAtual) {
        const int i = m_cbxConfig->currentIndex();
        const QString problem = i >= 0 ? OutputConfigStore::LayoutProblem(m_configs.at(i).Layout) : QString();
        m_lbLayoutAviso->setText(i >= 0 ? problem : QString());
        canGo = i >= 0 && problem.isEmpty();
    }
    m_btnAvancar->setEnabled(canGo && !m_exporting);
}

// Does nothing on the start page or during an export, apart from refreshing the buttons.
void TfrmWizExportDBRegs::voltar()
{
    if (page() > Welcome && !m_exporting)
        m_pages->setCurrentIndex(page() - 1);
    updateButtons();
}

void TfrmWizExportDBRegs::avancar()
{
    // Also stops calls made while the button is disabled, such as during an export.
    if (!m_btnAvancar->isEnabled())
        return;
    if (page() == SelParticoes) {
        m_pages->setCurrentIndex(Enviar);
        // runExport refreshes the buttons itself after setting m_exporting.
        runExport();
        return;
    }
    m_pages->setCurrentIndex(page() + 1);
    updateButtons();
}

// The configuration editor runs modally. Afterwards the list is reloaded, since configurations may
// have been added, changed or deleted, and the selection is kept by code.
void TfrmWizExportDBRegs::openConfigurations()
{
    TfrmArqSaida window(m_store, m_advancedMode, this);
    window.exec();
    loadConfigs();
    updateButtons();
}

// Copies the current choices. config is filled only when a valid entry is selected and hasConfig
// says whether it was.
ExportRequest TfrmWizExportDBRegs::request() const
{
    ExportRequest r;
    const int i = m_cbxConfig->currentIndex();
    r.hasConfig = i >= 0 && i < m_configs.size();
    if (r.hasConfig)
        r.config = m_configs.at(i);
    r.usePeriod = m_rbPeriodo->isChecked();
    r.start = m_dtIni->date();
    r.end = m_dtEnd->date();
    r.onlyNotExported = m_chkNaoExportados->isChecked();
    r.markExported = m_chkMarcar->isChecked();
    r.useDeviceNumber = m_chkNumero->isChecked();
    return r;
}

// m_exporting is set before updateButtons, so every button is disabled for the whole export. The
// request is copied into both lambdas. The shared result is filled by the worker and read by the
// completion callback. Progress text is posted to the application object's thread, and the
// QPointer drops updates after the label is destroyed.
void TfrmWizExportDBRegs::runExport()
{
    m_exporting = true;
    updateButtons();
    m_heading->setText(Translate(QStringLiteral("Exportando...")));
    const ExportRequest req = request();
    auto result = std::make_shared<ExportResult>();
    QPointer<QLabel> label(m_lbProgresso);
    m_pool.enqueue(
        kExportKey,
        [req, result, label](db::TdmMain &dm) {
            RecordExport exporter(dm);
            *result = exporter.Run(req, [label](const QString &text) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [label, text] {
                        if (label)
                            label->setText(text);
                    },
                    Qt::QueuedConnection);
            });
        },
        this, [this, result, req] { finishExport(*result, req); });
}

// A failed run shows its error, and every message is shown as a warning either way. For a
// successful run, nothing written or no file at the output path gives "Nenhum arquivo gerado".
// Otherwise the file is opened only if chkMostrar is checked. The preferences are saved and
// m_exporting is cleared before the dialog closes.
void TfrmWizExportDBRegs::finishExport(const ExportResult &result, const ExportRequest &req)
{
    if (!result)
        core::showMessage(result.error, core::BoxKind::ErrorOk);
    for (const QString &m : result.messages)
        core::showMessage(m, core::BoxKind::WarningOk);
    m_lbProgresso->setText(Translate(QStringLiteral("Exibindo resultado...")));
    const QString output = OutputFileWriter::canonicalPath(req.config.Local);
    if (result && (result.written == 0 || !QFileInfo(output).isFile()))
        core::fncMensagem(QStringLiteral("Nenhum arquivo gerado"), core::BoxKind::WarningOk);
    else if (result && m_chkMostrar->isChecked())
        QDesktopServices::openUrl(QUrl::fromLocalFile(output));
    m_lbProgresso->setText(Translate(QStringLiteral("Armazenando configurações...")));
    storePreferences();
    m_exporting = false;
    Q_EMIT exportFinished(result.ok);
    accept();
}

// Only the period choice, both dates and the not-exported filter are stored; the other three boxes
// always start checked.
void TfrmWizExportDBRegs::storePreferences()
{
    db::TPreference::WriteBool(kSection, QStringLiteral("UsaPeriodo"), m_rbPeriodo->isChecked());
    db::TPreference::WriteString(kSection, QStringLiteral("DataIni"), m_dtIni->date().toString(Qt::ISODate));
    db::TPreference::WriteString(kSection, QStringLiteral("DataEnd"), m_dtEnd->date().toString(Qt::ISODate));
    db::TPreference::WriteBool(kSection, QStringLiteral("DontExported"), m_chkNaoExportados->isChecked());
}

void TfrmWizExportDBRegs::closeEvent(QCloseEvent *event)
{
    // The export runs to its end: each chunk is committed whole.
    if (m_exporting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Blocks Cancel and Escape while an export runs.
void TfrmWizExportDBRegs::reject()
{
    if (!m_exporting)
        QDialog::reject();
}

} // namespace q9::records::ui
