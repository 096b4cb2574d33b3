/*
 * Runs a firmware upgrade through a serial port or a TCP address, in a single non-modal window.
 * The window is reused through g_open until it is closed and deleted. atualizar builds a
 * TVornQ9Upgrade job from the chosen link and the firmware picked in the folder list. The job's
 * progresso and finished signals drive the progress bar, the status text and the return to idle.
 * busy() covers both the job and the converter reconfiguration, and updateControls disables every
 * input while either runs. If the TCP address came from the device search, the first close attempt
 * instead reconfigures the module on a worker thread and then closes the window again.
 */
#include "devicesetup/ui/tfrmfirmupgrade.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "db/ui/filedialog.h"
#include "devicesetup/firmupgraderules.h"
#include "devicesetup/tvornq9upgrade.h"
#include "discovery/dsmmanagerrules.h"
#include "discovery/tvornq9dsmeasy.h"
#include "discovery/ui/tfrmdsmanager.h"
#include "kernel/tkernel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

namespace q9::devicesetup::ui {

namespace {

QString T(const char *text)
{
    return core::Translate(QString::fromUtf8(text));
}

// Creates a push button with a translated caption and an object name, so the window can find it by
// name.
QPushButton *button(const char *name, const char *caption, QWidget *parent)
{
    auto *b = new QPushButton(T(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// A QPointer becomes null once the window it tracks is deleted, which lets executa tell a live
// window from a closed one.
QPointer<TfrmFirmUpgrade> g_open;

} // namespace

TfrmFirmUpgrade::TfrmFirmUpgrade(Services services, QWidget *parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("TfrmFirmUpgrade"));
    setWindowTitle(T("Upgrade de Firmware"));
    auto *layout = new QVBoxLayout(this);

    auto *info = new QGroupBox(T("Modelo igual do Firmware"), this);
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(new QLabel(T("Somente é possível atualizar equipamento de mesmo modelo"), info));
    layout->addWidget(info);

    auto *linha = new QGroupBox(this);
    auto *form = new QFormLayout(linha);
    m_serial = new QRadioButton(T("Serial"), linha);
    m_serial->setObjectName(QStringLiteral("rbSerial"));
    m_tcp = new QRadioButton(T("TcpIp"), linha);
    m_tcp->setObjectName(QStringLiteral("rbTcpIp"));
    m_serial->setChecked(true);
    auto *modos = new QHBoxLayout;
    modos->addWidget(m_serial);
    modos->addWidget(m_tcp);
    form->addRow(modos);
    m_portas = new QComboBox(linha);
    m_portas->setObjectName(QStringLiteral("cbPortas"));
    // The port list is taken once, when the window is built, and is not refreshed while the window
    // stays open.
    m_portas->addItems(m_services.portasSeriais);
    form->addRow(T("Porta do equipamento"), m_portas);
    m_ip = new QLineEdit(linha);
    m_ip->setObjectName(QStringLiteral("edtIP"));
    m_btnProcuraEquipamento = button("btnProcuraEquipamento", "...", linha);
    auto *ipRow = new QHBoxLayout;
    ipRow->addWidget(m_ip);
    ipRow->addWidget(m_btnProcuraEquipamento);
    form->addRow(QStringLiteral("IP"), ipRow);
    // The TCP port starts as the text 3000. The search replaces it with the chosen module's port.
    m_porta = new QLineEdit(QStringLiteral("3000"), linha);
    m_porta->setObjectName(QStringLiteral("edtPorta"));
    form->addRow(T("Porta"), m_porta);
    layout->addWidget(linha);

    m_firmwares = new QListWidget(this);
    m_firmwares->setObjectName(QStringLiteral("lstFirmwares"));
    layout->addWidget(m_firmwares);
    auto *buttons = new QHBoxLayout;
    m_btnProcurar = button("btnProcurar", "Procurar...", this);
    m_btnAtualizar = button("btnAtualizar", "Atualizar...", this);
    buttons->addWidget(m_btnProcurar);
    buttons->addStretch();
    buttons->addWidget(m_btnAtualizar);
    layout->addLayout(buttons);

    auto *statusBar = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setTextVisible(false);
    // The bar appears only while an upgrade runs; atualizar shows it and onFinished hides it
    // again.
    m_progress->hide();
    statusBar->addWidget(m_status, 1);
    statusBar->addWidget(m_progress, 1);
    layout->addLayout(statusBar);

    // Both radio buttons share a parent, so they are mutually exclusive. Checking TcpIp unchecks
    // Serial, and this one connection sees both changes.
    connect(m_serial, &QRadioButton::toggled, this, &TfrmFirmUpgrade::updateControls);
    connect(m_portas, &QComboBox::currentIndexChanged, this, &TfrmFirmUpgrade::updateControls);
    connect(m_ip, &QLineEdit::textChanged, this, &TfrmFirmUpgrade::updateControls);
    connect(m_firmwares, &QListWidget::currentRowChanged, this, &TfrmFirmUpgrade::updateControls);
    connect(m_btnProcurar, &QPushButton::clicked, this, &TfrmFirmUpgrade::procurar);
    connect(m_btnProcuraEquipamento, &QPushButton::clicked, this, &TfrmFirmUpgrade::procurarEquipamento);
    connect(m_btnAtualizar, &QPushButton::clicked, this, &TfrmFirmUpgrade::atualizar);
    // The list must be filled before updateControls, because the Atualizar button depends on the
    // selected firmware.
    fillFirmwares();
    updateControls();
}

void TfrmFirmUpgrade::executa(kernel::TKernel &kernel, db::TdmMain &dm, bool advancedMode, QWidget *parent)
{
    // Only the first call builds the services. Later calls, while the window is open, ignore their
    // arguments and just bring it forward. dm is captured by reference, so it must outlive the
    // window.
    if (!g_open) {
        Services s;
        s.portasSeriais = kernel.ListaPortasSeriais();
        s.procurarEquipamento = [&dm, advancedMode, parent] {
            return discovery::ui::TfrmDSManager::choose(dm, 0, true, advancedMode, parent);
        };
        s.senhaConversor = [] { return discovery::DsmManagerRules::rememberedPassword(); };
        // Each call builds a fresh TVornQ9DsmEasy to do the reconfiguration.
        s.configuraConversor = [](const QString &ip, const QString &password) {
            return discovery::TVornQ9DsmEasy().Configura(ip, password);
        };
        g_open = new TfrmFirmUpgrade(std::move(s), parent);
        // Closing the window deletes it, which clears g_open for the next call.
        g_open->setAttribute(Qt::WA_DeleteOnClose);
    }
    g_open->show();
    g_open->raise();
    g_open->activateWindow();
}

// While a job or a reconfiguration runs, every control is disabled. Otherwise Serial enables the
// port list, and TcpIp enables the IP, the port and the search button. Atualizar also depends on
// FirmUpgradeRules::atualizarEnabled, which receives an empty name when no firmware is selected.
// The TCP port text is not passed to it.
void TfrmFirmUpgrade::updateControls()
{
    const bool serial = m_serial->isChecked();
    const bool idle = !busy();
    m_serial->setEnabled(idle);
    m_tcp->setEnabled(idle);
    m_portas->setEnabled(idle && serial);
    m_ip->setEnabled(idle && !serial);
    m_porta->setEnabled(idle && !serial);
    m_btnProcuraEquipamento->setEnabled(idle && !serial);
    m_firmwares->setEnabled(idle);
    m_btnProcurar->setEnabled(idle);
    const QListWidgetItem *firmware = m_firmwares->currentItem();
    m_btnAtualizar->setEnabled(idle && FirmUpgradeRules::atualizarEnabled(serial, firmware ? firmware->text() : QString(),
                                                                           m_portas->currentText(), m_ip->text()));
}

// The selected name is kept, the list is reloaded from the folder, and the item with exactly that
// name is selected again. If the file is gone, nothing stays selected and Atualizar is disabled.
void TfrmFirmUpgrade::fillFirmwares()
{
    const QString current = m_firmwares->currentItem() ? m_firmwares->currentItem()->text() : QString();
    m_firmwares->clear();
    m_firmwares->addItems(m_services.folder.names());
    const auto found = m_firmwares->findItems(current, Qt::MatchExactly);
    if (!found.isEmpty())
        m_firmwares->setCurrentItem(found.first());
}

void TfrmFirmUpgrade::procurar()
{
    const QString chosen = db::ui::FileDialog::getOpenFileName(this, db::FileDialogs::Firmware,
                                                               T("Selecionando Firmware para upload"));
    // An empty name means the file dialog was cancelled.
    if (chosen.isEmpty())
        return;
    // The callback is asked only when the file already exists, and it allows replacing only on
    // Yes. Only a Failed result reports an error.
    const auto result = m_services.folder.import(chosen, [] {
        return core::fncMensagem(QStringLiteral("O arquivo já existe em seu banco.\rDeseja substituir por este?"),
                                 core::BoxKind::InfoYesNo)
               == core::BoxButton::Yes;
    });
    if (result == FirmwareFolder::Import::Failed)
        core::fncMensagem(QStringLiteral("Falha ao gravar arquivo"), core::BoxKind::ErrorOk);
    fillFirmwares();
    updateControls();
}

void TfrmFirmUpgrade::procurarEquipamento()
{
    // Services may leave the search unset. When it is unset, or the search is cancelled, the
    // fields and m_modulo stay as they were.
    if (!m_services.procurarEquipamento)
        return;
    const auto modulo = m_services.procurarEquipamento();
    if (!modulo)
        return;
    // Keeping the chosen module is what later makes mayClose restore its settings.
    m_modulo = modulo;
    m_ip->setText(modulo->IP);
    m_porta->setText(QString::number(modulo->Port));
}

void TfrmFirmUpgrade::atualizar()
{
    const QListWidgetItem *firmware = m_firmwares->currentItem();
    // The guard stops a second start while a job runs, and a start with no firmware selected.
    if (busy() || !firmware)
        return;
    TVornQ9Upgrade::Settings s;
    // Only the fields of the chosen link mode are filled.
    if (m_serial->isChecked()) {
        s.mode = TSerialTcpComp::Serial;
        s.serialPort = m_portas->currentText();
    } else {
        s.mode = TSerialTcpComp::Tcp;
        s.host = m_ip->text();
        s.tcpPort = m_porta->text();
    }
    s.file = m_services.folder.path(firmware->text());
    // m_job must be set before updateControls, because busy() tests it; that is what disables
    // every control during the upgrade.
    m_job = new TVornQ9Upgrade(s, this);
    m_job->setProbeKind(m_services.probeKind);
    connect(m_job, &TVornQ9Upgrade::progresso, this, &TfrmFirmUpgrade::onProgress);
    connect(m_job, &TVornQ9Upgrade::finished, this, &TfrmFirmUpgrade::onFinished);
    updateControls();
    // This cursor is pushed here and popped in onFinished, so each start must reach exactly one
    // finish.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_progress->setValue(0);
    m_progress->show();
    // This text stays until the first progress call with a nonzero position.
    m_status->setText(T("Sincronizando Processador..."));
    m_job->Executa();
}

// The bar follows the job's maximum and position. From position 1 on, the status takes the text
// from FirmUpgradeRules::progressText, and an empty text keeps the previous one. For example,
// maximum 200 and position 0 move the bar only.
void TfrmFirmUpgrade::onProgress(int maximum, int position)
{
    m_progress->setMaximum(maximum);
    m_progress->setValue(position);
    if (position == 0)
        return;   // the handshake is still on: keep its status
    const QString text = FirmUpgradeRules::progressText(maximum, position);
    if (!text.isEmpty())
        m_status->setText(text);
}

void TfrmFirmUpgrade::onFinished(bool sucesso)
{
    // The job is the sender of the signal being handled, so it is deleted later rather than now.
    // Clearing m_job ends busy() before updateControls runs.
    m_job->deleteLater();
    m_job = nullptr;
    m_progress->hide();
    QApplication::restoreOverrideCursor();
    updateControls();
    if (sucesso) {
        m_status->setText(T("Concluído"));
        core::fncMensagem(QStringLiteral("Firmware atualizado com sucesso.\rRemova os \"jumpers\" e inicie o equipamento"),
                          core::BoxKind::InfoOk);
    } else {
        m_status->setText(T("Falha na atualização"));
    }
    // The signal is emitted for both outcomes, after the status and any message box.
    Q_EMIT upgradeFinished(sucesso);
}

// Escape and the window's close button pass through the same mayClose check, in reject and in
// closeEvent.
void TfrmFirmUpgrade::reject()
{
    if (mayClose())
        QDialog::reject();
}

void TfrmFirmUpgrade::closeEvent(QCloseEvent *event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// mayClose returns false, and the window stays open, while a job or a reconfiguration runs. In TCP
// mode, with a module from the search not yet restored and a restore function in the services, it
// starts the restore and also returns false. Serial mode, or an address typed by hand, closes at
// once.
bool TfrmFirmUpgrade::mayClose()
{
    if (busy())
        return false;
    // The module was set for programming by the device search: put it back first.
    if (m_tcp->isChecked() && m_modulo && !m_configured && m_services.configuraConversor) {
        configuraConversor();
        return false;
    }
    return true;
}

void TfrmFirmUpgrade::configuraConversor()
{
    // Setting this flag makes busy() true, so the controls disable and any further close attempt
    // is refused while the worker runs.
    m_configuring = true;
    updateControls();
    m_status->setText(T("Configurando conversor..."));
    const QString ip = m_modulo->IP;
    // Without a password provider, an empty password is sent.
    const QString password = m_services.senhaConversor ? m_services.senhaConversor() : QString();
    // The thread gets its own copy of the function, IP and password, so it never touches the
    // dialog's members.
    auto configura = m_services.configuraConversor;
    // The result flag is shared between the worker and the finish handler, and it lives as long as
    // either of them holds it.
    auto ok = std::make_shared<bool>(false);
    QThread *worker = QThread::create([configura, ip, password, ok] { *ok = configura(ip, password); });
    // QThread::finished is emitted from the worker thread. Because this lambda has the dialog as
    // context, it runs on the dialog's thread.
    connect(worker, &QThread::finished, this, [this, ok] {
        m_configuring = false;
        // The flag is set even when the restore failed, so the second close goes through. The user
        // is then told to configure the module by hand.
        m_configured = true;
        if (*ok)
            m_status->setText(T("Conversor Configurado."));
        else
            core::fncMensagem(QStringLiteral("Não foi possível configurar seu conversor.\rConfigure manualmente no equipamento."),
                              core::BoxKind::InfoOk);
        // m_configuring is false and m_configured is true here, so this close passes mayClose.
        close();
    });
    // The thread object deletes itself once its work has ended.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

} // namespace q9::devicesetup::ui
