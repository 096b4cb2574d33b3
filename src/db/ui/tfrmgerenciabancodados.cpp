/*
 * Implements a database maintenance wizard on a QStackedWidget whose pages are added in order:
 * introduction, action options, fingerprint check, version, optimisation and summary. showPage and
 * avancar compare the stack index with DatabaseWizardPath constants, and m_path chooses the next
 * or previous page from the current one and the ticked actions. showPage fills a page's content
 * each time that page is entered and sets the Back and Next buttons. During optimisation, executar
 * stops the producers and prepares on the GUI thread, then runs rebuild on a QThread.
 * finishOptimisation reopens the connection, resumes the producers and reports the result.
 */
#include "db/ui/tfrmgerenciabancodados.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"
#include "db/tutilitariodatabase.h"
#include "db/ui/filedialog.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextStream>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace q9::db::ui {

using core::Translate;

namespace {

QLabel *wrapped(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

TfrmGerenciaBancoDados::TfrmGerenciaBancoDados(TdmMain &dm, Producers producers, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_producers(std::move(producers))
{
    setObjectName(QStringLiteral("TfrmGerenciaBancoDados"));
    setWindowTitle(Translate(QStringLiteral("Gerenciador de banco de dados")));
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(wrapped(Translate(QStringLiteral("Gerenciador de banco de dados")), this));
    m_pages->addWidget(optionsPage());
    m_pages->addWidget(checkPage());
    m_version = wrapped(QString(), this);
    m_version->setObjectName(QStringLiteral("lblVersao"));
    m_pages->addWidget(m_version);
    m_pages->addWidget(optimisePage());
    m_summary = wrapped(QString(), this);
    m_summary->setObjectName(QStringLiteral("lblFim"));
    m_pages->addWidget(m_summary);

    m_back = new QPushButton(Translate(QStringLiteral("<< Voltar")), this);
    m_back->setObjectName(QStringLiteral("btnVoltar"));
    m_next = new QPushButton(Translate(QStringLiteral("Avançar >>")), this);
    m_next->setObjectName(QStringLiteral("btnAvancar"));
    connect(m_back, &QPushButton::clicked, this, &TfrmGerenciaBancoDados::voltar);
    connect(m_next, &QPushButton::clicked, this, &TfrmGerenciaBancoDados::avancar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);

    m_animation.setInterval(100);
    connect(&m_animation, &QTimer::timeout, this,
            [this] { m_progress->setValue(m_progress->value() >= 100 ? 0 : m_progress->value() + 1); });
    showPage(DatabaseWizardPath::Inicial);
}

QWidget *TfrmGerenciaBancoDados::optionsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto addAction = [this, page, layout](int index, const QString &caption, const QString &hint) {
        m_actions[index] = new QCheckBox(caption, page);
        // Object names run from chkAcao2 to chkAcao4, because they use index + 2.
        m_actions[index]->setObjectName(QStringLiteral("chkAcao%1").arg(index + 2));
        m_actions[index]->setToolTip(hint);
        // A toggle re-enters the current page only so that the Next button is evaluated again.
        connect(m_actions[index], &QCheckBox::toggled, this, [this] { showPage(currentPage()); });
        layout->addWidget(m_actions[index]);
    };
    addAction(0, Translate(QStringLiteral("Verificar digitais cadastradas")),
              Translate(QStringLiteral("Verifica a existência de digitais corrompidas em seu banco de dados.")));
    addAction(1, Translate(QStringLiteral("Verificar versão do banco de dados")),
              Translate(QStringLiteral("Verifica a versão do banco de dados utilizado.")));
    addAction(2, Translate(QStringLiteral("Otimização do banco de dados")),
              Translate(QStringLiteral("Restaura o banco de dados otimizando seu funcionamento. Disponível somente para banco Firebird.")));
    // Without a way to stop the other users of the file it cannot be swapped.
    m_actions[2]->setEnabled(TUtilitarioDataBase(m_dm).OtimizacaoDisponivel() && m_producers.stop);
    layout->addStretch();
    return page;
}

QWidget *TfrmGerenciaBancoDados::checkPage()
{
    auto *page = new QWidget(this);
    auto *verify = new QPushButton(Translate(QStringLiteral("Verificiar")), page);
    verify->setObjectName(QStringLiteral("btnVerificar"));
    m_save = new QPushButton(Translate(QStringLiteral("Salvar resultado")), page);
    m_save->setObjectName(QStringLiteral("btnSalvar"));
    m_save->setEnabled(false);
    m_result = new QListWidget(page);
    m_result->setObjectName(QStringLiteral("lstResultado"));
    connect(verify, &QPushButton::clicked, this, &TfrmGerenciaBancoDados::verificar);
    connect(m_save, &QPushButton::clicked, this, &TfrmGerenciaBancoDados::saveResult);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_result);
    auto *row = new QHBoxLayout;
    row->addWidget(verify);
    row->addWidget(m_save);
    layout->addLayout(row);
    return page;
}

QWidget *TfrmGerenciaBancoDados::optimisePage()
{
    auto *page = new QWidget(this);
    m_target = wrapped(QString(), page);
    m_target->setObjectName(QStringLiteral("lblBanco"));
    m_execute = new QPushButton(Translate(QStringLiteral("Executar")), page);
    m_execute->setObjectName(QStringLiteral("btnExecutar"));
    m_progress = new QProgressBar(page);
    m_progress->setRange(0, 100);
    m_status = wrapped(QString(), page);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    connect(m_execute, &QPushButton::clicked, this, &TfrmGerenciaBancoDados::executar);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_target);
    layout->addWidget(m_execute);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    return page;
}

int TfrmGerenciaBancoDados::currentPage() const
{
    return m_pages->currentIndex();
}

void TfrmGerenciaBancoDados::showPage(int page)
{
    m_pages->setCurrentIndex(page);
    if (page == DatabaseWizardPath::VersaoBanco)
        m_version->setText(TUtilitarioDataBase(m_dm).VersaoBanco().join(QLatin1Char('\n')));
    if (page == DatabaseWizardPath::OtimizaBanco) {
        const TConnectionQ9 settings;
        // A fresh TConnectionQ9 supplies the user name shown under the database name.
        m_target->setText(TConnectionQ9::DatabaseDisplayName() + QLatin1Char('\n') + settings.UserName);
    }
    if (page == DatabaseWizardPath::Fim) {
        QStringList done;
        // The summary marks each checked action, including one that is checked but disabled.
        for (QCheckBox *action : m_actions)
            done << (action->isChecked() ? QStringLiteral("✔ ") : QStringLiteral("   ")) + action->text();
        m_summary->setText(done.join(QLatin1Char('\n')));
    }
    bool ticked = false;
    // Only actions that are both checked and enabled count toward enabling Next.
    for (QCheckBox *action : m_actions)
        ticked = ticked || (action->isChecked() && action->isEnabled());
    m_back->setEnabled(page != DatabaseWizardPath::Inicial);
    // Next is disabled only on the options page when nothing usable is ticked.
    m_next->setEnabled(page != DatabaseWizardPath::Opcoes || ticked);
    m_next->setText(Translate(page == DatabaseWizardPath::Fim ? QStringLiteral("Fechar") : QStringLiteral("Avançar >>")));
}

void TfrmGerenciaBancoDados::avancar()
{
    // On the last page the Next button reads "Fechar" and closes the wizard.
    if (currentPage() == DatabaseWizardPath::Fim) {
        accept();
        return;
    }
    QList<int> ticked;
    for (int i = 0; i < 3; ++i) {
        if (m_actions[i]->isChecked() && m_actions[i]->isEnabled())
            ticked << i + DatabaseWizardPath::VerificaDigitais;
    }
    showPage(m_path.next(currentPage(), ticked));
}

void TfrmGerenciaBancoDados::voltar()
{
    showPage(m_path.back(currentPage()));
}

void TfrmGerenciaBancoDados::verificar()
{
    m_result->clear();
    // Runs on the GUI thread, and the result lines are shown even when the check failed.
    const TUtilitarioDataBase::CheckResult result = TUtilitarioDataBase(m_dm).VerificaDigitais();
    m_result->addItems(result.lines);
    // Saving is enabled after the first check, even when that check failed.
    m_save->setEnabled(true);
}

void TfrmGerenciaBancoDados::saveResult()
{
    const QString path = FileDialog::getSaveFileName(this, FileDialogs::Text,
                                                     Translate(QStringLiteral("Gerenciador de banco de dados")));
    if (path.isEmpty())
        return;
    QFile file(path);
    // WriteOnly truncates an existing file, and Text mode writes each '\n' as the platform's line
    // ending.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        core::showMessage(Translate(QStringLiteral("Erro ao executar rotina.")), core::BoxKind::ErrorOk);
        return;
    }
    QTextStream out(&file);
    for (int i = 0; i < m_result->count(); ++i)
        out << m_result->item(i)->text() << '\n';
}

void TfrmGerenciaBancoDados::executar()
{
    // These controls are enabled again only in finishOptimisation, on every path out of here.
    m_execute->setEnabled(false);
    m_back->setEnabled(false);
    m_next->setEnabled(false);
    m_status->setText(Translate(QStringLiteral("Aguarde enquanto o Velmar Configurações Q9 realiza as rotinas de otimização.")));
    m_progress->setValue(0);
    m_animation.start();
    // When stopping fails, finishOptimisation still calls resume.
    if (m_producers.stop && !m_producers.stop()) {
        finishOptimisation(false, QStringLiteral("Erro durante execução da otimização do Banco de Dados"),
                           QStringLiteral("the collections could not be stopped"));
        return;
    }
    // Shared pointers keep the tool and the result alive for the worker's lambda and the finished
    // handler after executar returns.
    auto tool = std::make_shared<TUtilitarioDataBase>(m_dm);
    QString error;
    if (!tool->prepareOptimisation(&error)) {
        // The connection is reopened after a failed preparation. If reopen also fails, its error
        // replaces the preparation's error.
        tool->reopen(&error);
        finishOptimisation(false, QStringLiteral("Erro durante execução da otimização do Banco de Dados"), error);
        return;
    }
    // The backup and restore take long: on a thread of their own, the
    // window keeps animating; the end comes back here.
    auto result = std::make_shared<TUtilitarioDataBase::Optimisation>();
    // rebuild gets no path here, so gbak is looked up on the PATH.
    QThread *worker = QThread::create([tool, result] { *result = tool->rebuild(); });
    // finished is emitted from the worker thread and the receiver is this dialog, so the handler
    // is queued to the GUI thread, where reopen and the user interface updates run.
    connect(worker, &QThread::finished, this, [this, tool, result, worker] {
        worker->deleteLater();
        QString error;
        // A failed reopen turns a successful rebuild into a failure.
        if (!tool->reopen(&error)) {
            result->ok = false;
            result->detail = error;
        }
        finishOptimisation(result->ok, result->text, result->detail);
    });
    worker->start();
}

void TfrmGerenciaBancoDados::finishOptimisation(bool ok, const QString &text, const QString &detail)
{
    m_animation.stop();
    // The producers are resumed at every end, whether the optimisation succeeded or failed.
    if (m_producers.resume)
        m_producers.resume();
    // On failure the bar stays where the animation stopped.
    m_progress->setValue(ok ? 100 : m_progress->value());
    m_status->setText(Translate(ok ? QStringLiteral("Rotinas executadas com sucesso.") : QStringLiteral("Erro ao executar rotina.")));
    if (!ok)
        core::LogError(QStringLiteral("TfrmGerenciaBancoDados"), detail, text);
    core::showMessage(Translate(text), ok ? core::BoxKind::InfoOk : core::BoxKind::ErrorOk);
    m_execute->setEnabled(true);
    m_back->setEnabled(true);
    m_next->setEnabled(true);
    // Tells the owner how the optimisation ended, after all the controls are enabled again.
    Q_EMIT optimisationFinished(ok);
}

} // namespace q9::db::ui
