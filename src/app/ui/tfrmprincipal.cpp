/*
 * Builds and runs the main window: a left tab bar of action buttons, a centre splitter with the
 * grouped device tree over the event log, and a right panel describing the focused device. The
 * constructor connects the core's registry, collection, biometrics and online services to the
 * window's log and status panels, and creates the command, copy and drag-drop helpers only when a
 * registry exists. The window starts disabled: IniciaAdiado loads the devices in steps, then
 * fimCarga reattaches the model, runs the start login and enables it. Every device command passes
 * allowed(), which joins the load flag, the access lock and the menu policy, before executa
 * dispatches it. Closing only hides to the tray unless mnFecharClick set m_closeRequested;
 * shutdownSequence then frees the helpers before the core shuts down.
 */
#include "app/ui/tfrmprincipal.h"

#include "app/collectallplan.h"
#include "app/devicecommands.h"
#include "app/devicecopy.h"
#include "app/devicedetails.h"
#include "app/devicelistmodel.h"
#include "app/eventlog.h"
#include "app/groupedlistproxy.h"
#include "app/programcore.h"
#include "app/releaseannouncement.h"
#include "app/ui/devicedragdrop.h"
#include "app/ui/mainmenus.h"
#include "app/ui/statusimages.h"
#include "app/ui/tfrmlogin.h"
#include "app/ui/tfrmoptions.h"
#include "app/ui/tvelmarsystray.h"
#include "app/accesslock.h"
#include "biometrics/biometriaservice.h"
#include "biometrics/biometricscheduleeditor.h"
#include "biometrics/fingerprintreader.h"
#include "biometrics/ui/tfrmagendabiometria.h"
#include "biometrics/ui/tfrmmanutencao.h"
#include "core/clock.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/paths.h"
#include "core/processinfo.h"
#include "core/translate.h"
#include "core/ui/guinotifier.h"
#include "db/tconnectionmonitor.h"
#include "db/tdmmain.h"
#include "db/tjanelasave.h"
#include "db/tq9options.h"
#include "db/tq9optionsex.h"
#include "db/ui/filedialog.h"
#include "db/ui/tfrmconnection.h"
#include "db/ui/tfrmdbclosed.h"
#include "db/ui/tfrmgerenciabancodados.h"
#include "device/deviceregistry.h"
#include "operations/operationpool.h"
#include "operations/transfercopy.h"
#include "operations/transfererror.h"
#include "operations/transferwindowmodel.h"
#include "operations/ui/tfrmdados.h"
#include "devicesetup/ui/tfrmacionactrl.h"
#include "devicesetup/ui/tfrmbaudrate.h"
#include "devicesetup/ui/tfrmconfig.h"
#include "devicesetup/ui/tfrmcontrolador.h"
#include "devicesetup/ui/tfrmdatahora.h"
#include "devicesetup/ui/tfrmfirmupgrade.h"
#include "devicesetup/ui/tfrmlibcat.h"
#include "devicesetup/ui/tfrmpravo.h"
#include "devicesetup/ui/tfrmwizformat.h"
#include "device/ui/tfrmeditaequip.h"
#include "operations/ui/tfrmerrdesc.h"
#include "device/ui/tfrmwiznovoequip.h"
#include "online/onlinelog.h"
#include "online/tvmanageronline.h"
#include "collection/collectionservice.h"
#include "collection/tagendaevents.h"
#include "collection/tagendaeventsstore.h"
#include "collection/ui/tfrmagendacoleta.h"
#include "collection/ui/tfrmcoletaeventos.h"
#include "collection/ui/tfrmcoletamultipla.h"
#include "i18n/ui/translateform.h"
#include "kernel/tkernel.h"
#include "masterdata/employerservice.h"
#include "masterdata/ui/tfrmempresas.h"
#include "masterdata/ui/tfrmlistausuariosmte.h"
#include "masterdata/ui/tfrmacionamentos.h"
#include "masterdata/ui/tfrmlistaacesso.h"
#include "operations/ui/tfrmenviasetores.h"
#include "masterdata/ui/listwindows.h"
#include "masterdata/ui/tfrmferiados.h"
#include "masterdata/ui/tfrmmsgesp.h"
#include "masterdata/ui/tfrmmsgpadrao.h"
#include "records/layoutdocument.h"
#include "records/outputconfigstore.h"
#include "records/ui/tfrmarqsaida.h"
#include "records/ui/tfrmlayouts.h"
#include "records/ui/tfrmwizexportdbregs.h"
#include "masterdata/ui/tfrmfuncionarios.h"
#include "masterdata/ui/tfrmhorarios.h"
#include "reports/ui/tfrmrelatorio.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace q9::app::ui {

namespace {

using core::Translate;

// Translates a UTF-8 C literal through core::Translate; used for the mode, status and balloon
// texts that are built from plain string literals.
QString T(const char *text)
{
    return Translate(QString::fromUtf8(text));
}

// The tree shows the core's status image indexes as pictures.
class DeviceTreeProxy : public GroupedListProxy
{
public:
    using GroupedListProxy::GroupedListProxy;
    // For device rows the decoration role is replaced by the icon for the integer the source model
    // returns under StatusImageRole, so the model stores only an index and the picture is chosen
    // here; group rows and every other role pass through to the base proxy unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DecorationRole && !isGroup(index))
            return StatusImages::icon(GroupedListProxy::data(index, DeviceListModel::StatusImageRole).toInt());
        return GroupedListProxy::data(index, role);
    }
};

// In-place rename (F2, or a click on the selected device) opens its editor
// only when the command policy allows it, as every other entry point does.
class RenameDelegate : public QStyledItemDelegate
{
public:
    // The predicate is stored, not evaluated, so it is asked again at each edit attempt: a rename
    // allowed a moment ago is refused once the lock engages, the devices are reloaded or the
    // selection changes.
    RenameDelegate(std::function<bool()> allowed, QObject *parent)
        : QStyledItemDelegate(parent), m_allowed(std::move(allowed))
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // A null editor makes the view open nothing, so a refused rename leaves the caption as it
        // was and shows no message.
        return m_allowed() ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
    }

private:
    // The window passes a lambda that calls allowed(DeviceCommand::Renomear), the same check the
    // menu and the F2 key use.
    std::function<bool()> m_allowed;
};

// Maps an event log colour to the text colour of its line: Information is blue, Failure red,
// Template dark green (0, 128, 0), and Result, like any value the switch does not list, falls to
// black.
QColor logColour(EventLogLine::Colour colour)
{
    switch (colour) {
    case EventLogLine::Information: return QColor(Qt::blue);
    case EventLogLine::Failure: return QColor(Qt::red);
    case EventLogLine::Template: return QColor(0, 128, 0);
    // Result has no colour of its own and shares the black fallback below the switch.
    case EventLogLine::Result: break;
    }
    return QColor(Qt::black);
}

} // namespace

// The build steps must run first: the tray, core and log connections below use m_panels, m_list,
// m_proxy, m_btnUsb, m_logView and m_menus, which buildInterface, buildMenus and buildStatusBar
// create.
TfrmPrincipal::TfrmPrincipal(ProgramCore &core, core::ui::GuiNotifier *notifier, QWidget *parent)
    : QMainWindow(parent), m_core(core), m_notifier(notifier), m_log(std::make_unique<EventLog>(core::Clock::system())),
      m_optionsEx(std::make_unique<db::TQ9OptionsEx>())
{
    // This name is the key that restoreLayout and saveLayout give TJanelaSave, so a different name
    // would lose the saved window placement.
    setObjectName(QStringLiteral("frmPrincipal"));
    // Disabled until the deferred start has loaded the devices.
    setEnabled(false);
    buildInterface();
    buildMenus();
    buildStatusBar();
    buildShortcuts();

    // The tray tooltip is the application name and its version separated by one space.
    m_tray = new TVelmarSystray(QApplication::applicationName() + QLatin1Char(' ') + ProgramCore::kVersion, this);
    connect(m_tray, &TVelmarSystray::toggleRequested, this, &TfrmPrincipal::toggleHideShow);
    // whenUnlocked wraps the handler, so "Finalizar" from the tray does nothing while the access
    // lock holds; fimCarga and lockChanged also enable or disable that action.
    connect(m_tray, &TVelmarSystray::finalizarRequested, this, whenUnlocked([this] { mnFecharClick(); }));
    // The access lock is optional: with none, unlocked() always answers true and lockChanged is
    // never connected.
    if (AccessLock *lock = m_core.accessLock())
        connect(lock, &AccessLock::lockedChanged, this, &TfrmPrincipal::lockChanged);
    // The notifier may be null; when present it shows its balloons through the tray and parents
    // its boxes to this window.
    if (m_notifier) {
        m_notifier->setTray(m_tray->balloons());
        m_notifier->setParentWindow(this);
    }
    m_tray->show();

    // Panel use: 0 is the running status text, 1 the normal or advanced mode, 2 the application
    // version, 3 the kernel version (set only when a kernel exists) and 4 the database
    // description.
    m_panels[2]->setText(core::TranslateFill(QStringLiteral("Aplicação: %s"), {ProgramCore::kVersion}));
    if (m_core.kernel())
        m_panels[3]->setText(core::TranslateFill(QStringLiteral("Kernel: %s"), {m_core.kernel()->VersaoKernel()}));
    m_panels[4]->setText(m_core.databaseDescription());

    // Without a registry none of the device helpers, the transfer window or the collection window
    // are made, and the tree keeps no source model.
    if (m_core.registry()) {
        m_model = std::make_unique<DeviceListModel>(*m_core.registry());
        m_proxy->setSourceModel(m_model.get());
        // expandAll runs now and again on every model reset, since a reset collapses the group
        // nodes the proxy builds.
        m_list->expandAll();
        connect(m_proxy.get(), &QAbstractItemModel::modelReset, m_list, &QTreeView::expandAll);
        // Only a change to a device that is currently selected refreshes the right panel; changes
        // to other devices are left to the tree's own model.
        connect(m_core.registry(), &device::DeviceRegistry::deviceChanged, this, [this](int code) {
            if (selectedCodes().contains(code))
                updateDetails();
        });
        // The transfer window model reads the core's progress and is shared with the command, copy
        // and re-send windows through setTransferWindow and deviceAccess.
        m_transferWindow = std::make_unique<operations::TransferWindowModel>(m_core.progress());
        operations::ui::TfrmDados::install(*m_transferWindow, this);
        m_commands = std::make_unique<DeviceCommands>(*m_core.registry(), *m_core.kernel(), *m_core.pool(),
                                                      *m_log, core::Clock::system());
        m_commands->setTransferWindow(m_transferWindow.get());
        // The collection mode is read from the options at each use, so a mode saved later in the
        // options dialog applies without rebuilding the commands; with no options object the mode
        // is 0.
        m_commands->setModoColeta([this] { return m_core.options() ? m_core.options()->data().OnDetectOff : 0; });
        connect(m_commands.get(), &DeviceCommands::statusText, this, &TfrmPrincipal::setStatusText);
        connect(m_commands.get(), &DeviceCommands::formatacaoLiberada, this,
                [this](int code) { abreFormatacao(code, false); });
        // "Receber Informações" in collection mode 2 hands devices with records to the collection window.
        connect(m_commands.get(), &DeviceCommands::collectRequested, this, [this](int code) {
            if (m_coleta)
                m_coleta->add(code, false);
        });
        // Re-enables the USB button that its click handler disabled, once the commands report the
        // cartridge released.
        connect(m_commands.get(), &DeviceCommands::usbDesativado, m_btnUsb, [this] { m_btnUsb->setEnabled(true); });
        m_copy = std::make_unique<DeviceCopy>(*m_core.registry(), *m_core.kernel(), *m_core.pool());
        m_copy->setTransferWindow(m_transferWindow.get());
        connect(m_copy.get(), &DeviceCopy::statusText, this, &TfrmPrincipal::setStatusText);
        // The drag-drop helper gets the data list, the tree, the proxy, this window and the shared
        // policy, so drops are checked by the same rules as menu commands.
        m_dragDrop = std::make_unique<DeviceDragDrop>(*m_lvData, *m_list, *m_proxy, *this, m_policy,
                                                      *m_core.registry(), *m_copy);
        // The re-send window after a format opens these kinds' own windows.
        masterdata::ui::TfrmListaAcesso::registraReenvio(*m_core.registry(), *m_core.kernel(), *m_core.pool(),
                                                         *m_core.dm(), m_transferWindow.get());
        masterdata::ui::TfrmAcionamentos::registraReenvio(*m_core.registry(), *m_core.kernel(), *m_core.pool(),
                                                          *m_core.dm(), m_transferWindow.get());
        connect(m_dragDrop.get(), &DeviceDragDrop::statusText, this, &TfrmPrincipal::setStatusText);
        // Runs after the model and helpers exist, because the collection window it creates uses
        // the registry and m_tray.
        connectCollections();
    }
    // Every selection change rebuilds the right panel from the focused device.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateDetails(); });

    // The colour is set before each append so it applies to that line only; the view keeps earlier
    // lines in their own colours.
    connect(m_log.get(), &EventLog::lineAdded, this, [this](const EventLogLine &line) {
        m_logView->setTextColor(logColour(line.colour));
        m_logView->append(line.text);
    });
    connect(m_log.get(), &EventLog::cleared, m_logView, &QTextEdit::clear);
    connect(&m_core, &ProgramCore::databaseLost, this, &TfrmPrincipal::onDatabaseLost);
    connect(&m_core, &ProgramCore::databaseRecovered, this, &TfrmPrincipal::onDatabaseRecovered);

    // The command set and then the options reach the policy before anything is enabled;
    // applyOptions also sets the advanced mode that hides or shows the log panel.
    availableCommands();
    applyOptions();
    i18n::ui::TranslateForm(this);
    // After the form's pass: a filled caption is not a key of its own.
    setWindowTitle(caption());
}

// Fills kCaption's placeholder with the platform name through the translation table;
// untranslatedCaption fills the same pattern with no translation.
QString TfrmPrincipal::caption()
{
    return core::TranslateFill(kCaption, {core::ProcessInfo::platformName()});
}

QString TfrmPrincipal::untranslatedCaption()
{
    return core::FillText(kCaption, {core::ProcessInfo::platformName()});
}

// The login window is created without a parent in mostraLogin, so it is not deleted with this
// window and must be deleted here.
TfrmPrincipal::~TfrmPrincipal()
{
    delete m_login;
    // The openers hold this window's core objects.
    operations::ui::unregisterSectorDialog(operations::ui::SectorKind::ListaAcesso);
    operations::ui::unregisterSectorDialog(operations::ui::SectorKind::Acionamentos);
    // When the window is destroyed without an accepted close, the shutdown still runs here;
    // m_shutDown keeps it from running twice after closeEvent.
    if (!m_shutDown)
        shutdownSequence();
}

// --- interface --------------------------------------------------------------

void TfrmPrincipal::buildInterface()
{
    // Builds the left tab bar, the centre splitter and the right panel; the constructor relies on
    // every widget pointer here being set before it connects signals.
    auto *central = new QWidget(this);
    auto *outer = new QHBoxLayout(central);
    auto *mainSplit = new QSplitter(Qt::Horizontal, central);
    m_mainSplit = mainSplit;
    // A splitter would otherwise let a drag collapse the bar below its minimum.
    mainSplit->setChildrenCollapsible(false);
    outer->addWidget(mainSplit);

    m_pages = new QTabWidget(mainSplit);
    m_pages->setObjectName(QStringLiteral("pgctrlMain"));
    // The bar's minimum width is the same constant the options use as the least stored bar width.
    m_pages->setMinimumWidth(db::TQ9OptionsEx::kMinLeftBarWidth);
    // Each page is a top-aligned vertical layout; the helper returns that layout so buttons and
    // labels can be added to it.
    auto addPage = [this](const char *title) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setAlignment(Qt::AlignTop);
        m_pages->addTab(page, QString::fromUtf8(title));
        return layout;
    };
    // Each side button gets this window as its event filter, so hovering it puts its status tip
    // into panel 0 through eventFilter.
    auto button = [this](QVBoxLayout *layout, const char *name, const char *caption, const char *hint) {
        auto *b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QString::fromLatin1(name));
        b->setStatusTip(QString::fromUtf8(hint));
        b->installEventFilter(this);
        layout->addWidget(b);
        return b;
    };
    QVBoxLayout *principal = addPage("Principal");
    QPushButton *novo = button(principal, "btnNovo", "Novo", "Adiciona seu equipamento para configuração");
    connect(novo, &QPushButton::clicked, this, &TfrmPrincipal::novoEquipamento);
    QPushButton *tarefas = button(principal, "btnTarefas", "Tarefas", "Opções disponíveis para o equipamento selecionado");
    // With nothing selected the message depends on the registry: no devices at all gives the help
    // hint as information, otherwise a warning to select one; a missing registry also gives the
    // warning.
    connect(tarefas, &QPushButton::clicked, this, [this] {
        if (selectedCodes().isEmpty()) {
            if (m_core.registry() && m_core.registry()->codes().isEmpty())
                core::fncMensagem(QStringLiteral("Adicione seu equipamento ou utilize a ajuda"), core::BoxKind::InfoOk);
            else
                core::fncMensagem(QStringLiteral("Selecione um equipamento para utilizar este recurso"), core::BoxKind::WarningOk);
            return;
        }
        // The device menu opens at the mouse position, not under the button.
        m_menus->showDeviceMenu(QCursor::pos());
    });
    QPushButton *usb = button(principal, "btnDesativarUsb", "Desativar USB", "Desativa o cartucho USB para desconexão segura");
    connect(usb, &QPushButton::clicked, this, [this, usb] {
        // Without a registry there are no commands, so the click does nothing and the button stays
        // enabled.
        if (!m_commands)
            return;
        // Disabled until the worker has released the reader.
        usb->setEnabled(false);
        m_commands->DesativaUsb();
    });
    m_btnUsb = usb;
    // An empty hint means hovering this button clears panel 0 instead of leaving the previous
    // hint.
    QPushButton *digitais = button(principal, "btnCarregarDigitais", "Carregar Digitais",
                                   "");
    connect(digitais, &QPushButton::clicked, this, [this, digitais] { carregaDigitais(digitais); });

    QVBoxLayout *cadastros = addPage("Cadastros");
    QPushButton *empresas = button(cadastros, "btnEmpresas", "Empresas", "Cadastra Empresas no programa");
    connect(empresas, &QPushButton::clicked, this, &TfrmPrincipal::abreEmpresas);
    QPushButton *funcionarios =
        button(cadastros, "btnFuncionarios", "Funcionários", "Cadastra Funcionários no programa");
    connect(funcionarios, &QPushButton::clicked, this, &TfrmPrincipal::abreFuncionarios);
    QPushButton *horarios = button(cadastros, "btnHorarios", "Horários", "Cadastra Horários no programa");
    connect(horarios, &QPushButton::clicked, this, &TfrmPrincipal::abreHorarios);

    QVBoxLayout *manuais = addPage("Manuais");
    // The manuals page lists the PDF files of the shipped data folder's "Manuais" directory in
    // name order; each button opens its file with the desktop's default viewer.
    const QDir manualDir(core::Paths::shippedDataDir() + QStringLiteral("Manuais"));
    const QStringList pdfs = manualDir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    for (const QString &pdf : pdfs) {
        // completeBaseName drops only the last suffix, so "Guia.v2.pdf" gives the caption
        // "Guia.v2".
        auto *b = new QPushButton(QFileInfo(pdf).completeBaseName());
        const QString path = manualDir.absoluteFilePath(pdf);
        connect(b, &QPushButton::clicked, this, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
        manuais->addWidget(b);
    }
    auto *noManual = new QLabel(QStringLiteral("Nenhum manual encontrado, instale a versão completa."));
    noManual->setObjectName(QStringLiteral("lbNenhumManual"));
    noManual->setWordWrap(true);
    noManual->hide();
    manuais->addWidget(noManual);

    // Centre: the device list over the event log.
    auto *centre = new QSplitter(Qt::Vertical, mainSplit);
    m_centreSplit = centre;
    centre->setChildrenCollapsible(false);
    m_list = new QTreeView(centre);
    m_list->setObjectName(QStringLiteral("lvMain"));
    m_list->setHeaderHidden(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Both triggers, F2 and a click on an already selected item, go through RenameDelegate and
    // therefore through the rename policy.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_list->setItemDelegate(new RenameDelegate([this] { return allowed(DeviceCommand::Renomear); }, m_list));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_proxy = std::make_unique<DeviceTreeProxy>();
    // The proxy groups rows by the communication type role, taking its group captions from
    // DeviceDetails::grupos().
    m_proxy->setGroups(DeviceListModel::CommTypeRole, DeviceDetails::grupos());
    m_list->setModel(m_proxy.get());
    // The menu position comes in viewport coordinates and is mapped to the screen before the menu
    // opens.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { m_menus->showDeviceMenu(m_list->viewport()->mapToGlobal(p)); });
    connect(m_list, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        // Double-clicks on group headers are ignored; on a device the policy decides what happens
        // in onDoubleClick.
        if (!m_proxy->isGroup(index))
            onDoubleClick();
    });

    m_logPanel = new QWidget(centre);
    m_logPanel->setObjectName(QStringLiteral("pnlLog"));
    // The log panel cannot be dragged below the minimum height the options also enforce for the
    // stored height.
    m_logPanel->setMinimumHeight(db::TQ9OptionsEx::kMinPanelLogHeight);
    auto *logLayout = new QVBoxLayout(m_logPanel);
    m_logView = new QTextEdit(m_logPanel);
    m_logView->setObjectName(QStringLiteral("rchLogEventos"));
    m_logView->setReadOnly(true);
    logLayout->addWidget(m_logView);
    auto *logButtons = new QHBoxLayout;
    auto *limpar = new QPushButton(QStringLiteral("Limpar Log"));
    limpar->setObjectName(QStringLiteral("btnLimparLog"));
    auto *rtf = new QPushButton(QStringLiteral("Exibir em rtf"));
    rtf->setObjectName(QStringLiteral("btnExibirRtf"));
    logButtons->addStretch();
    logButtons->addWidget(limpar);
    logButtons->addWidget(rtf);
    logLayout->addLayout(logButtons);
    connect(limpar, &QPushButton::clicked, this, [this] { m_log->clear(); });
    connect(rtf, &QPushButton::clicked, this, [this] {
        // exibirEmRtf returns the written file's path; an empty path opens nothing.
        const QString path = m_log->exibirEmRtf();
        if (!path.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });

    // Right: the selected device.
    m_selected = new QGroupBox(QStringLiteral("Equipamento selecionado"), mainSplit);
    m_selected->setObjectName(QStringLiteral("grpEquipSel"));
    auto *right = new QVBoxLayout(m_selected);
    m_commImage = new QLabel;
    right->addWidget(m_commImage);
    auto *details = new QGroupBox(QStringLiteral("Detalhes"));
    auto *detailsLayout = new QVBoxLayout(details);
    // Each details label is named so translation and tests can find it, and is added under the
    // previous one.
    auto label = [detailsLayout](const char *name) {
        auto *l = new QLabel;
        l->setObjectName(QString::fromLatin1(name));
        detailsLayout->addWidget(l);
        return l;
    };
    m_lbEqpName = label("lbEqpName");
    m_lbHost = label("lbHost");
    m_lbModo = label("lbModo");
    m_lbRegistros = label("lbRegistros");
    m_lbSemCanal = label("lbSemCanal");
    // The no-channel label is red and wraps, and updateDetails hides it when
    // DeviceDetails::semCanal returns no text.
    m_lbSemCanal->setStyleSheet(QStringLiteral("color: red"));
    m_lbSemCanal->setWordWrap(true);
    right->addWidget(details);
    m_ultimaColeta = new QGroupBox(QStringLiteral("Última Coleta"));
    auto *ultLayout = new QVBoxLayout(m_ultimaColeta);
    m_lbUltColeta = new QLabel;
    m_lbUltColeta->setObjectName(QStringLiteral("lbUltColeta"));
    ultLayout->addWidget(m_lbUltColeta);
    right->addWidget(m_ultimaColeta);
    m_dataBox = new QGroupBox(QStringLiteral("Equipamento"));
    auto *dataLayout = new QVBoxLayout(m_dataBox);
    m_lvData = new QListWidget;
    m_lvData->setObjectName(QStringLiteral("lvData"));
    dataLayout->addWidget(m_lvData);
    right->addWidget(m_dataBox);
    right->addStretch();
    m_selected->hide();

    // On a window resize the centre column takes the extra width and the tree the extra height, so
    // the side bar and the log keep their sizes.
    mainSplit->setStretchFactor(1, 1);
    centre->setStretchFactor(0, 1);
    // Sizes are kept as the user leaves them.
    connect(mainSplit, &QSplitter::splitterMoved, this, [this] { m_optionsEx->SetLeftBarWidth(m_pages->width()); });
    connect(centre, &QSplitter::splitterMoved, this, [this] { m_optionsEx->SetPanelLogHeight(m_logPanel->height()); });
    setCentralWidget(central);
    // Default size; restoreLayout later replaces it unless the stored placement is the design-time
    // mode.
    resize(1000, 680);
}

void TfrmPrincipal::buildMenus()
{
    // The menus share this window's policy, so their enabling follows the same rules executa
    // checks.
    m_menus = new MainMenus(*this, m_core, m_policy, *this);
    // Device commands are not wrapped in whenUnlocked because executa's allowed() check already
    // refuses them while locked.
    connect(m_menus, &MainMenus::commandRequested, this, &TfrmPrincipal::executa);
    connect(m_menus, &MainMenus::novoEquipamentoRequested, this, whenUnlocked([this] { novoEquipamento(); }));
    connect(m_menus, &MainMenus::coletarTodosRequested, this, whenUnlocked([this] { coletaTodos(); }));
    connect(m_menus, &MainMenus::agendarColetasRequested, this, whenUnlocked([this] { abreAgendaColetas(); }));
    connect(m_menus, &MainMenus::agendamentoBiometriaRequested, this, whenUnlocked([this] { abreAgendaBiometria(); }));
    connect(m_menus, &MainMenus::conexaoBancoRequested, this, whenUnlocked([this] { abreConexaoBanco(); }));
    connect(m_menus, &MainMenus::gerenciaBancoRequested, this, whenUnlocked([this] { abreGerenciaBanco(); }));
    connect(m_menus, &MainMenus::empresasRequested, this, whenUnlocked([this] { abreEmpresas(); }));
    connect(m_menus, &MainMenus::layoutsRequested, this, whenUnlocked([this] { abreLayouts(); }));
    connect(m_menus, &MainMenus::configuracoesSaidaRequested, this, whenUnlocked([this] { abreConfiguracoesSaida(); }));
    connect(m_menus, &MainMenus::exportarRegistrosRequested, this, whenUnlocked([this] { abreExportacao(); }));
    connect(m_menus, &MainMenus::funcionariosRequested, this, whenUnlocked([this] { abreFuncionarios(); }));
    connect(m_menus, &MainMenus::horariosRequested, this, whenUnlocked([this] { abreHorarios(); }));
    connect(m_menus, &MainMenus::fecharRequested, this, whenUnlocked([this] { mnFecharClick(); }));
    // Options and lock are not wrapped: abreOpcoes checks unlocked() itself, and locking must stay
    // reachable.
    connect(m_menus, &MainMenus::opcoesRequested, this, &TfrmPrincipal::abreOpcoes);
    connect(m_menus, &MainMenus::bloquearRequested, this, &TfrmPrincipal::bloqueiaAcesso);
    connect(m_menus, &MainMenus::relatoriosRequested, this, whenUnlocked([this] { abreRelatorios(); }));
    connect(m_menus, &MainMenus::firmwareUpgradeRequested, this, whenUnlocked([this] { abreFirmwareUpgrade(); }));
}

void TfrmPrincipal::buildStatusBar()
{
    // Panel 0 takes the stretch on the left; panels 1 to 4 are permanent widgets on the right,
    // each at least 140 pixels wide.
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("stbrHint"));
    for (int i = 0; i < kStatusPanels; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("stbrPanel%1").arg(i));
        // Panels show translated texts with versions, counts and names.
        i18n::ui::KeepAsShown(m_panels[i]);
        if (i == 0)
            bar->addWidget(m_panels[i], 1);
        else {
            m_panels[i]->setMinimumWidth(140);
            bar->addPermanentWidget(m_panels[i]);
        }
    }
}

void TfrmPrincipal::buildShortcuts()
{
    // Window-level keys work only once the deferred start enabled the window.
    auto key = [this](const QKeySequence &seq, QWidget *scope, auto fn) {
        auto *s = new QShortcut(seq, scope);
        s->setContext(scope == this ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, whenUnlocked(fn));
    };
    key(QKeySequence(Qt::ALT | Qt::Key_F4), this, [this] {
        // Alt+F4 asks first and then closes for real through mnFecharClick; a plain close would
        // only hide the window.
        if (core::fncMensagem(QStringLiteral("Deseja realmente finalizar?"), core::BoxKind::InfoYesNo)
            == core::BoxButton::Yes)
            mnFecharClick();
    });
    key(QKeySequence(Qt::CTRL | Qt::Key_N), this, [this] { novoEquipamento(); });
    key(QKeySequence(Qt::Key_F3), this, [this] { abreConfiguracoesSaida(); });
    key(QKeySequence(Qt::Key_F8), this, [this] { abreOpcoes(); });
    key(QKeySequence(Qt::Key_F5), m_list, [this] { executa(DeviceCommand::ReceberInformacoes); });
    key(QKeySequence(Qt::Key_Delete), m_list, [this] {
        // Delete while a caption is being edited belongs to the editor.
        QWidget *focus = QApplication::focusWidget();
        // A focus widget inside the tree that is not the tree itself is the rename editor, which
        // keeps the Delete key.
        if (focus && focus != m_list && m_list->isAncestorOf(focus))
            return;
        executa(DeviceCommand::Excluir);
    });
    key(QKeySequence(Qt::Key_F2), m_list, [this] {
        // F2 edits only a valid device row; on a group header or with no current row it does
        // nothing.
        if (m_list->currentIndex().isValid() && !m_proxy->isGroup(m_list->currentIndex()))
            m_list->edit(m_list->currentIndex());
    });
    key(QKeySequence(Qt::CTRL | Qt::Key_A), m_list, [this] { m_list->selectAll(); });
}

// This set and the switch in executa go together: a command the policy permits but the switch does
// not list falls to its default branch and only refreshes the details.
void TfrmPrincipal::availableCommands()
{
    // The commands this program has a handler or window for.
    m_policy.setAvailable({DeviceCommand::Prioridade, DeviceCommand::ReceberInformacoes,
                           DeviceCommand::Bip, DeviceCommand::BipLiberado, DeviceCommand::BipNegado,
                           DeviceCommand::DataHora, DeviceCommand::DataHoraAtual,
                           DeviceCommand::RecuperarRegistros, DeviceCommand::SalvarImagemUsb,
                           DeviceCommand::CarregarImagemUsb, DeviceCommand::Conexao,
                           DeviceCommand::Ativacao, DeviceCommand::Excluir,
                           DeviceCommand::ResultadoUltimaOperacao, DeviceCommand::Renomear,
                           DeviceCommand::ColetarRegistros, DeviceCommand::Alterar,
                           DeviceCommand::Velocidade, DeviceCommand::NovoEquipamento,
                           DeviceCommand::SelecionarTodos, DeviceCommand::ListaUsuarios,
                           DeviceCommand::DataHoraConfiguravel,
                           DeviceCommand::LiberarCatraca, DeviceCommand::FormatarEquipamento,
                           DeviceCommand::ReceberFormatacao, DeviceCommand::Controladores,
                           DeviceCommand::AcionarRele, DeviceCommand::FacilityCode,
                           DeviceCommand::SetoresDimensionaveis, DeviceCommand::Acionamentos,
                           DeviceCommand::ListaAcesso,
                           DeviceCommand::MensagensPadrao, DeviceCommand::Funcoes, DeviceCommand::Feriados,
                           DeviceCommand::MensagensEspecificas, DeviceCommand::Digitais});
}

// The button is disabled while the templates load and re-enabled from the completion callback;
// without a biometrics service nothing happens and it stays enabled.
void TfrmPrincipal::carregaDigitais(QPushButton *button)
{
    biometrics::BiometriaService *bio = m_core.biometria();
    if (!bio)
        return;
    button->setEnabled(false);
    recarregaDigitais([button] { button->setEnabled(true); });
}

// Loads the matching store on a worker; the callback logs the outcome's lines in their colours,
// clears panel 0 and then runs after, if one was given.
void TfrmPrincipal::recarregaDigitais(std::function<void()> after, bool onlyWithTemplates)
{
    biometrics::BiometriaService *bio = m_core.biometria();
    if (!bio)
        return;
    setStatusText(core::Translate(QStringLiteral("Carregando digitais...")));
    // after is moved into the callback so it outlives this call, which returns before the load
    // finishes.
    bio->loadMatchingStoreOnWorker(this, [this, after = std::move(after)](const biometrics::MatchingStoreOutcome &outcome) {
        for (const biometrics::BioLogLine &line : outcome.lines)
            m_log->add(line.text, EventLog::colourOf(line.cor));
        setStatusText(QString());
        if (after)
            after();
    }, onlyWithTemplates);
}

// Routes each optional service's log lines and status texts into the event log and panel 0; a
// service the core lacks is skipped.
void TfrmPrincipal::connectCollections()
{
    if (collection::CollectionService *c = m_core.collections()) {
        // One collection window for the program's life: automatic and
        // scheduled collections get their panels in it by themselves.
        m_coleta = new collection::ui::TfrmColetaMultipla(*c, *m_core.registry(), *m_core.dm(),
                                                       core::Clock::system(), this);
        // The collection window drives the tray's collecting icon.
        connect(m_coleta, &collection::ui::TfrmColetaMultipla::collectingIconChanged, m_tray,
                &TVelmarSystray::setCollecting);
        connect(c, &collection::CollectionService::logLine, this,
                [this](int, const QString &text, collection::CorRelatorio cor) {
                    m_log->add(text, EventLog::colourOf(cor));
                });
        // The collection service's main status always reaches panel 0, while per-device status
        // below does only for the focused device.
        connect(c, &collection::CollectionService::mainStatusChanged, this, &TfrmPrincipal::setStatusText);
        connect(c, &collection::CollectionService::statusChanged, this, [this](int code, const QString &text) {
            if (focusedCode() == code)
                setStatusText(text);
        });
        // Start and end of a collection refresh the right panel only when that device is selected.
        auto refresh = [this](int code) {
            if (selectedCodes().contains(code))
                updateDetails();
        };
        connect(c, &collection::CollectionService::collectionStarted, this, refresh);
        connect(c, &collection::CollectionService::collectionFinished, this, refresh);
    }
    if (biometrics::BiometriaService *bio = m_core.biometria()) {
        connect(bio, &biometrics::BiometriaService::logLine, this, [this](const QString &text, online::CorLog cor) {
            m_log->add(text, EventLog::colourOf(cor));
        });
        connect(bio, &biometrics::BiometriaService::statusText, this, &TfrmPrincipal::setStatusText);
    }
    if (online::TVManagerOnline *online = m_core.online()) {
        connect(&online->log(), &online::OnlineLog::lineAdded, this,
                [this](const QString &line, online::CorLog cor, bool) {
                    // Online lines go through addStamped rather than add; the flag the log sends
                    // with each line is not used here.
                    m_log->addStamped(line, EventLog::colourOf(cor));
                });
        // When the online manager changes the status images, the model redraws its icons.
        connect(online, &online::TVManagerOnline::statusImagesChanged, this, &TfrmPrincipal::refreshStatusImages);
    }
}

// Applies the stored options to the policy, log panel, menus, mode panel and icon sizes; with no
// options object the defaults of Q9OptionsData apply. It runs at start, after the options dialog
// and after a new password is asked for at start.
void TfrmPrincipal::applyOptions()
{
    const db::Q9OptionsData options =
        m_core.options() ? m_core.options()->data() : db::Q9OptionsData{};
    m_policy.setAdvancedMode(options.AdvancedMode);
    m_logPanel->setVisible(options.AdvancedMode);
    m_menus->setAdvancedMode(options.AdvancedMode);
    m_panels[1]->setText(T(options.AdvancedMode ? "Modo Avançado" : "Modo Normal"));
    // One IconSize setting gives two sizes: StatusIconSize for the tree's status icons and
    // ButtonIconSize for the data list.
    const int status = db::TQ9Options::StatusIconSize(options.IconSize);
    m_list->setIconSize(QSize(status, status));
    const int button = db::TQ9Options::ButtonIconSize(options.IconSize);
    m_lvData->setIconSize(QSize(button, button));
    // Schedules matter only in the scheduled collection mode.
    m_menus->setAgendarEnabled(options.OnDetectOff == 3);
    // Locking is offered only when a lock exists and a password is set.
    m_menus->setBloquearEnabled(m_core.accessLock() && m_core.accessLock()->passwordSet());
}

// --- start and post-show ------------------------------------------------------

void TfrmPrincipal::restoreLayout()
{
    // The design-time mode leaves the geometry as buildInterface set it.
    const db::WindowPlacement placement = db::TJanelaSave::RestoreWindow(objectName());
    switch (placement.mode) {
    case db::WindowPlacement::Mode::Normal:
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        setGeometry(placement.geometry);
        break;
    case db::WindowPlacement::Mode::Maximized: setWindowState(windowState() | Qt::WindowMaximized); break;
    case db::WindowPlacement::Mode::DesignTime: break;
    }
    // The list gives or takes what the bar and the log change; the right panel keeps its own.
    const auto restore = [](QSplitter *split, int index, int list, int size) {
        QList<int> sizes = split->sizes();
        sizes[list] = std::max(1, sizes[list] + sizes[index] - size);
        sizes[index] = size;
        split->setSizes(sizes);
    };
    restore(m_mainSplit, 0, 1, m_optionsEx->LeftBarWidth());
    // In the centre splitter the log is pane 1 and the tree pane 0.
    restore(m_centreSplit, 1, 0, m_optionsEx->PanelLogHeight());
}

void TfrmPrincipal::saveLayout()
{
    // normalGeometry stores the restored rectangle even while maximized, and the maximized flag is
    // saved beside it.
    db::TJanelaSave::SaveWindow(objectName(), normalGeometry(), isMaximized());
    m_optionsEx->SetLeftBarWidth(m_pages->width());
    // A hidden log panel (normal mode) keeps the height it had.
    if (!m_logPanel->isHidden())
        m_optionsEx->SetPanelLogHeight(m_logPanel->height());
}

// Called after the window exists; restores the layout and starts the stepped load, whose
// completion calls fimCarga.
void TfrmPrincipal::IniciaAdiado(bool startHidden)
{
    restoreLayout();
    setStatusText(T("Carregando Equipamentos ..."));
    // The list fills once, at the end: a large fleet loads in steps without
    // the view rebuilding after every device.
    m_proxy->setSourceModel(nullptr);
    // The callback runs once, after the last step; ok is false when any device failed.
    m_core.loadDevicesInSteps(kLoadStepMs, [this, startHidden](bool ok) {
        // Each device that failed was logged with its reason; the others run.
        if (!ok)
            core::LogError(QStringLiteral("some devices could not be loaded"),
                           QStringLiteral("Carregando Equipamentos ..."));
        fimCarga(startHidden);
    });
}

// Ends the start: the tree shows the devices, the commands become allowed, the login runs and the
// window is enabled unless the database is lost.
void TfrmPrincipal::fimCarga(bool startHidden)
{
    m_proxy->setSourceModel(m_model.get());
    m_list->expandAll();
    setStatusText(QString());
    m_devicesLoaded = true;
    // deviceAccess dereferences the registry, kernel, pool and database, so the re-send windows
    // are registered only once loading is done.
    masterdata::ui::RegistraJanelasDeReenvio(deviceAccess());
    m_menus->setDevicesLoaded();
    // The login runs before the window is enabled, so a start-time lock is in place before any
    // control can be used.
    loginInicial();
    // If the database was lost during loading the window stays disabled until onDatabaseRecovered.
    setEnabled(!m_core.monitor().Lost());
    if (startHidden && m_shown)
        toggleHideShow();
    // A layout file named on the command line opens after this returns, through the event loop;
    // abreLayoutPendente waits for the lock to open.
    const QString layoutFile = records::LayoutDocument::ArgumentFile(core::ProcessInfo::arguments());
    if (!layoutFile.isEmpty()) {
        m_pendingLayout = layoutFile;
        QTimer::singleShot(0, this, &TfrmPrincipal::abreLayoutPendente);
    }
    // While locked they wait for the login (the login itself can end the program).
    m_menus->setFecharEnabled(unlocked());
    m_tray->finalizarAction()->setEnabled(unlocked());
    Q_EMIT devicesLoadedChanged();
}

// Only the first show schedules the checks; later shows from the tray do not repeat them.
void TfrmPrincipal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_postShowDone) {
        m_postShowDone = true;
        // Deferred through the event loop so the window is painted before any balloon appears.
        QTimer::singleShot(0, this, &TfrmPrincipal::postShowChecks);
    }
}

void TfrmPrincipal::postShowChecks()
{
    // Without options there is no version to compare, so no balloon is shown.
    if (!m_core.options())
        return;
    // The version was read with the options at start, as a number.
    if (m_core.options()->data().Version == db::TQ9Options::kCurrentVersion) {
        // On the current database version only the release announcement may show; clicking it
        // turns the announcement off.
        if (ReleaseAnnouncement::isDue())
            m_tray->balloon(QApplication::applicationName(), core::Translate(ReleaseAnnouncement::kText),
                            QSystemTrayIcon::Information, 50, [] { ReleaseAnnouncement::turnOff(); });
        return;
    }
    // An outdated database gets a warning balloon whose click closes the program. The '\r' breaks
    // stay in the translation key and become newlines only after translation.
    const QString text =
        core::TranslateFill(QStringLiteral("Seu banco de dados está desatualizado. Entre em contato \rcom o administrador do seu banco e atualize para a versão \r\"%s\" para evitar inconsistências.\rMais informações no documento \"Banco de Dados - Alterações.pdf\". \rClique aqui para finalizar o VelmarQ9."),
                            {QString::number(db::TQ9Options::kCurrentVersion)})
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_tray->balloon(QApplication::applicationName(), text, QSystemTrayIcon::Warning, 50,
                    [this] { mnFecharClick(); });
}

// --- status, log, details -----------------------------------------------------

void TfrmPrincipal::setStatusText(const QString &text)
{
    m_panels[0]->setText(text);
}

int TfrmPrincipal::pendingCommands() const
{
    // Forwards the number of commands still waiting in DeviceCommands.
    return m_commands->pending();
}

QString TfrmPrincipal::statusText(int panel) const
{
    // A panel index outside 0 to kStatusPanels - 1 gives an empty string.
    return panel >= 0 && panel < kStatusPanels ? m_panels[panel]->text() : QString();
}

// Returns the selected device codes in source-row order, not click order: selecting row 5 and then
// row 2 gives the code of row 2 first. Group headers map to no source row and are skipped.
QList<int> TfrmPrincipal::selectedCodes() const
{
    QList<QPair<int, int>> rows; // (source row, code) in list order
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        const QModelIndex source = m_proxy->mapToSource(index);
        if (source.isValid())
            rows.append({source.row(), source.data(DeviceListModel::CodeRole).toInt()});
    }
    std::sort(rows.begin(), rows.end());
    QList<int> codes;
    for (const auto &r : rows)
        codes.append(r.second);
    return codes;
}

// The current row wins when it is selected; otherwise the first selected code in source order;
// with nothing selected, 0.
int TfrmPrincipal::focusedCode() const
{
    const QModelIndex source = m_proxy->mapToSource(m_list->currentIndex());
    if (source.isValid() && m_list->selectionModel()->isSelected(m_list->currentIndex()))
        return source.data(DeviceListModel::CodeRole).toInt();
    const QList<int> codes = selectedCodes();
    return codes.isEmpty() ? 0 : codes.first();
}

// Replaces the selection with the given codes, skipping codes the model does not know, and makes
// the first found one current without changing the selection again. An empty list clears the
// selection.
void TfrmPrincipal::selectCodes(const QList<int> &codes)
{
    QItemSelection selection;
    QModelIndex first;
    for (int code : codes) {
        const QModelIndex proxy = m_proxy->mapFromSource(m_model->indexOf(code));
        if (!proxy.isValid())
            continue;
        selection.select(proxy, proxy);
        if (!first.isValid())
            first = proxy;
    }
    m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (first.isValid())
        m_list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

// The panel always describes the focused device, even with several selected; no selection or no
// registry hides it.
void TfrmPrincipal::updateDetails()
{
    const QList<int> codes = selectedCodes();
    const device::TThreadData *rec =
        codes.isEmpty() || !m_core.registry() ? nullptr : m_core.registry()->record(focusedCode());
    m_selected->setVisible(rec != nullptr);
    if (!rec)
        return;
    m_lbEqpName->setText(rec->description);
    m_lbHost->setText(DeviceDetails::host(*rec));
    m_lbModo->setText(DeviceDetails::modo(*rec));
    m_lbRegistros->setText(DeviceDetails::registros(*rec));
    const std::optional<QString> semCanal = DeviceDetails::semCanal(*rec);
    m_lbSemCanal->setVisible(semCanal.has_value());
    m_lbSemCanal->setText(semCanal.value_or(QString()));
    // The communication type picks an image index, which StatusImages turns into a 32-pixel
    // picture.
    m_commImage->setPixmap(StatusImages::commTypeIcon(DeviceDetails::imagemTipoComunicacao(rec->commType)).pixmap(32));
    const std::optional<QString> ultima = DeviceDetails::ultimaColeta(*rec);
    m_ultimaColeta->setVisible(ultima.has_value());
    if (ultima)
        m_lbUltColeta->setText(*ultima);
    // Whether the data sources show depends on the selection count and the device's connection;
    // when shown, the box takes the device's description as title.
    const bool fontes = DeviceDetails::mostraFontes(int(codes.size()), rec->connected);
    m_dataBox->setVisible(fontes);
    if (fontes) {
        m_dataBox->setTitle(rec->description);
        m_dragDrop->showSources(*rec);
    }
}

void TfrmPrincipal::refreshStatusImages()
{
    if (m_model)
        m_model->AtualizaImagens();
}

// --- device menu and commands --------------------------------------------------

QMenu *TfrmPrincipal::deviceMenu()
{
    return m_menus->deviceMenu();
}

// Requires a focused device record, a finished load and an open lock before the policy judges the
// command against the focused device and the whole selection.
bool TfrmPrincipal::allowed(DeviceCommand command) const
{
    device::DeviceRegistry *registry = m_core.registry();
    const device::TThreadData *rec = registry ? registry->record(focusedCode()) : nullptr;
    // One policy for menu, keys, double-click, in-place rename and drops.
    return rec && m_devicesLoaded && unlocked()
           && m_policy.permite(command, DeviceFacts::from(*rec), SelectionFacts::from(*registry, selectedCodes()));
}

// Runs a device command on the selection or the focused device; rec is never null past the
// allowed() check, which demands a record for the focused code.
void TfrmPrincipal::executa(DeviceCommand command, int tag)
{
    if (!allowed(command))
        return;
    device::DeviceRegistry *registry = m_core.registry();
    const QList<int> codes = selectedCodes();
    const int focused = focusedCode();
    const device::TThreadData *rec = registry->record(focused);
    switch (command) {
    case DeviceCommand::ReceberInformacoes: m_commands->ReceberInformacoes(codes); break;
    case DeviceCommand::BipLiberado: m_commands->Bip(codes, true); break;
    case DeviceCommand::BipNegado: m_commands->Bip(codes, false); break;
    case DeviceCommand::DataHoraAtual: m_commands->DataHoraAtual(codes); break;
    case DeviceCommand::RecuperarRegistros: m_commands->RecuperarRegistros(codes); break;
    // Each selected device goes to the collection window in source-row order.
    case DeviceCommand::ColetarRegistros:
        for (int code : codes)
            m_coleta->add(code, false);
        // The selection is the user's again once the devices are handed over.
        m_list->clearSelection();
        break;
    case DeviceCommand::SalvarImagemUsb:
    case DeviceCommand::CarregarImagemUsb: imagemCartucho(command); break;
    // Connection and activation take the whole selection plus the focused code; the registry
    // decides how the focused one steers the others.
    case DeviceCommand::Conexao: registry->AlternaConexao(codes, focused); break;
    case DeviceCommand::Ativacao: registry->AlternaAtivacao(codes, focused); break;
    // For priority the tag carries the level chosen in the menu.
    case DeviceCommand::Prioridade: registry->DefinePrioridade(codes, tag); break;
    case DeviceCommand::Excluir: excluiSelecionados(); break;
    case DeviceCommand::ResultadoUltimaOperacao: abreErro(); break;
    case DeviceCommand::Alterar:
        if (rec->connected)
            device::ui::TfrmEditaEquip::executa(*registry, *m_core.dm(), *m_core.kernel(),
                                                m_core.options()->data(), focused, this);
        break;
    case DeviceCommand::Velocidade:
        if (rec->connected)
            devicesetup::ui::TfrmBaudRate::executa(*registry, *m_core.kernel(), *m_core.pool(), *m_core.dm(),
                                              focused, this);
        break;
    case DeviceCommand::ListaUsuarios:
        masterdata::ui::TfrmListaUsuariosMTE::executa(*registry, *m_core.kernel(), *m_core.pool(), *m_core.dm(),
                                                      m_transferWindow.get(), focused, this);
        break;
    case DeviceCommand::Acionamentos:
        masterdata::ui::TfrmAcionamentos::executa(*registry, *m_core.kernel(), *m_core.pool(), *m_core.dm(),
                                                  m_transferWindow.get(), focused, this);
        break;
    case DeviceCommand::ListaAcesso:
        masterdata::ui::TfrmListaAcesso::executa(*registry, *m_core.kernel(), *m_core.pool(), *m_core.dm(),
                                                 m_transferWindow.get(), focused, this);
        break;
    case DeviceCommand::DataHoraConfiguravel: devicesetup::ui::TfrmDataHora::executa(deviceAccess(), focused, this); break;
    case DeviceCommand::LiberarCatraca:
        if (m_coleta)
            m_coleta->close();
        devicesetup::ui::TfrmLibCat::executa(deviceAccess(), focused, this);
        break;
    case DeviceCommand::Controladores:
        // The tag picks the controller; only 0 to 7 open the window, any other value does nothing.
        if (tag >= 0 && tag < 8)
            devicesetup::ui::TfrmControlador::executa(deviceAccess(), focused, tag, this);
        break;
    case DeviceCommand::AcionarRele:
        if (rec->connected)
            devicesetup::ui::TfrmAcionaCtrl::executa(deviceAccess(), focused, this);
        break;
    case DeviceCommand::Configuracao: abreConfiguracao(focused); break;
    case DeviceCommand::FacilityCode: devicesetup::ui::TfrmPravo::executa(deviceAccess(), focused, this); break;
    case DeviceCommand::MensagensPadrao: masterdata::ui::TfrmMsgPadrao::executa(deviceAccess(), focused, this); break;
    case DeviceCommand::Funcoes: masterdata::ui::AbreFuncoes(deviceAccess(), focused, this); break;
    case DeviceCommand::Feriados: masterdata::ui::TfrmFeriados::executa(deviceAccess(), focused, this); break;
    case DeviceCommand::MensagensEspecificas: masterdata::ui::TfrmMsgEspec::executa(deviceAccess(), focused, this); break;
    case DeviceCommand::FormatarEquipamento: m_commands->FormatarEquipamento(focused); break;
    case DeviceCommand::ReceberFormatacao:
        if (rec->connected)
            abreFormatacao(focused, true);
        break;
    case DeviceCommand::Digitais:
        if (rec->connected)
            abreDigitais(focused);
        break;
    default: break;
    }
    // Every command ends with a refresh of the right panel, as most of them change the device's
    // state.
    updateDetails();
}

devicesetup::DeviceAccess TfrmPrincipal::deviceAccess()
{
    // Bundles the core objects that device windows need; it dereferences each, so it is called
    // only after loading is done.
    return {*m_core.registry(), *m_core.kernel(), *m_core.pool(), *m_core.dm(), m_transferWindow.get()};
}

void TfrmPrincipal::abreDigitais(int code)
{
    // Needs both the biometrics service and the agenda; with either missing nothing opens.
    biometrics::BiometriaService *bio = m_core.biometria();
    if (!bio || !m_core.agenda())
        return;
    // A failed transfer's retry row joins the running scheduler.
    biometrics::ScheduleSink sink{[bio](const biometrics::AgendaBiometriaRow &row) { bio->addRow(row); },
                                  {}};
    // The first command-line word unlocks the template files of the group list.
    const bool importExport = QCoreApplication::arguments().value(1) == QLatin1String("ravoravere");
    biometrics::ui::TfrmManutencao::executa(deviceAccess(), code, m_core.agenda()->clock(), bio->store().files(),
                                            std::move(sink), m_core.progress(), importExport, this);
}

// somenteVer is true when "Receber Formatação" only shows the format and false when DeviceCommands
// signals that formatting was allowed.
void TfrmPrincipal::abreFormatacao(int code, bool somenteVer)
{
    const bool advanced = m_core.options() && m_core.options()->data().AdvancedMode;
    devicesetup::ui::TfrmWizFormat::executa(deviceAccess(), code, somenteVer, advanced, this);
    updateDetails();
}

// Selects every device so selectedCodes returns all codes in source order, hands the planned ones
// to the collection window and clears the selection; the previous selection is not restored.
void TfrmPrincipal::coletaTodos()
{
    if (!m_devicesLoaded || !m_core.registry() || !m_coleta)
        return;
    m_list->selectAll();
    const QList<int> codes = selectedCodes();
    if (codes.isEmpty()) {
        core::fncMensagem(QStringLiteral("Adicione seu equipamento ou utilize a ajuda"), core::BoxKind::InfoOk);
        return;
    }
    // The plan drops devices the policy would not collect and gathers the reasons as one message,
    // shown after the others are queued.
    const CollectAllPlan plan = CollectAllPlan::make(*m_core.registry(), m_policy, codes);
    for (int code : plan.codes)
        m_coleta->add(code, false);
    m_list->clearSelection();
    if (!plan.skipped.isEmpty())
        core::showMessage(plan.skipped, core::BoxKind::InfoOk);
}

// The communication type and command give the step; after the confirmation a save or open dialog
// asks for the image file, and an empty name means cancelled.
void TfrmPrincipal::imagemCartucho(DeviceCommand item)
{
    const int code = focusedCode();
    const device::TThreadData *rec = m_core.registry()->record(code);
    if (!rec)
        return;
    const CartridgeStep step = DeviceCommands::passoCartucho(rec->commType, item);
    if (!DeviceCommands::confirmaCartucho(step))
        return;
    using db::ui::FileDialog;
    const QString file = step.saveDialog
                             ? FileDialog::getSaveFileName(this, db::FileDialogs::UsbImages, step.dialogCaption)
                             : FileDialog::getOpenFileName(this, db::FileDialogs::UsbImages, step.dialogCaption);
    if (!file.isEmpty())
        m_commands->ImagemCartucho(code, item, file);
}

void TfrmPrincipal::excluiSelecionados()
{
    // The registry removes the selected devices; the panel then refreshes for the new selection.
    m_core.registry()->ExcluiEquipamentos(selectedCodes());
    updateDetails();
}

void TfrmPrincipal::abreErro()
{
    const device::TThreadData *rec = m_core.registry()->record(focusedCode());
    // A negative thread index means the device has no worker, so there is no last error to show.
    if (!rec || rec->threadIndex < 0)
        return;
    // Commands run on workers; the library keeps each thread's code apart.
    operations::ui::TfrmErrDesc window(this);
    // The last error is looked up by the device's code, then the modal window shows it.
    window.ExibeErro(operations::UltimoErroDoEquipamento(rec->code));
    window.exec();
}

void TfrmPrincipal::onDoubleClick()
{
    const device::TThreadData *rec = m_core.registry() ? m_core.registry()->record(focusedCode()) : nullptr;
    if (!rec || !m_devicesLoaded)
        return;
    // The policy decides: a disconnected device gives a warning, an openable one opens its
    // configuration, and any other answer does nothing.
    const auto action = m_policy.duploClique(DeviceFacts::from(*rec),
                                             SelectionFacts::from(*m_core.registry(), selectedCodes()));
    if (action == DeviceMenuPolicy::DoubleClick::Disconnected)
        core::fncMensagem(QStringLiteral("O equipamento está desconectado."), core::BoxKind::WarningOk);
    else if (action == DeviceMenuPolicy::DoubleClick::OpenConfiguracao)
        abreConfiguracao(rec->code);
}

void TfrmPrincipal::abreConfiguracao(int code)
{
    const bool advanced = m_core.options() && m_core.options()->data().AdvancedMode;
    // executa returns the window or null; when its online verification is turned on, every
    // template is reloaded.
    if (auto *window = devicesetup::ui::TfrmConfig::executa(deviceAccess(), code, advanced, this))
        connect(window, &devicesetup::ui::TfrmConfig::onlineVerificationEnabled, this, [this] { recarregaDigitais({}); });
}

void TfrmPrincipal::novoEquipamento()
{
    if (!m_devicesLoaded || !m_core.registry())
        return;
    const int code = device::ui::TfrmWizNovoEquip::executa(*m_core.registry(), *m_core.dm(), *m_core.kernel(),
                                                           m_core.options()->data(), this);
    // A positive code is the new device, which becomes the only selection; 0 or less means the
    // wizard ended without one.
    if (code > 0)
        selectCodes({code});
}

void TfrmPrincipal::abreConexaoBanco()
{
    db::ui::TfrmConnection::execute(this);
}

void TfrmPrincipal::abreGerenciaBanco()
{
    if (!m_core.dm())
        return;
    // The optimisation swaps the file: nothing else may hold it meanwhile.
    db::ui::TfrmGerenciaBancoDados::Producers producers{[this] { return m_core.suspendDatabaseUsers(); },
                                                        [this] { m_core.resumeDatabaseUsers(); }};
    db::ui::TfrmGerenciaBancoDados window(*m_core.dm(), producers, this);
    window.exec();
}

void TfrmPrincipal::abreAgendaColetas()
{
    if (!m_core.agendaStore())
        return;
    // Each of these windows is modal and its service or store lives only as long as exec.
    collection::ui::TfrmAgendaColeta window(*m_core.agendaStore(), core::Clock::system(), this);
    window.exec();
}

void TfrmPrincipal::abreAgendaBiometria()
{
    biometrics::BiometriaService *bio = m_core.biometria();
    if (!bio)
        return;
    biometrics::BiometricScheduleEditor editor(bio->store(), bio->scheduler());
    biometrics::ui::TfrmAgendaBiometria window(editor, this);
    window.exec();
}

void TfrmPrincipal::abreEmpresas()
{
    if (!m_core.dm())
        return;
    masterdata::EmployerService service(*m_core.dm());
    masterdata::ui::TfrmEmpresas window(service, this);
    window.exec();
}

void TfrmPrincipal::abreFirmwareUpgrade()
{
    if (!m_core.kernel() || !m_core.dm())
        return;
    devicesetup::ui::TfrmFirmUpgrade::executa(*m_core.kernel(), *m_core.dm(),
                                              m_core.options() && m_core.options()->data().AdvancedMode, this);
}

void TfrmPrincipal::abreLayouts(const QString &path)
{
    records::ui::TfrmLayouts window(this);
    // An empty path opens the layouts window with no file loaded.
    if (!path.isEmpty())
        window.openFile(path);
    window.exec();
}

void TfrmPrincipal::abreConfiguracoesSaida()
{
    if (!m_core.dm())
        return;
    records::OutputConfigStore store(*m_core.dm());
    records::ui::TfrmArqSaida window(store, m_core.options() && m_core.options()->data().AdvancedMode, this);
    window.exec();
}

void TfrmPrincipal::abreExportacao()
{
    // Only one export window: a second request raises the existing one.
    if (m_exportacao) {
        m_exportacao->raise();
        m_exportacao->activateWindow();
        return;
    }
    if (!m_core.dm() || !m_core.pool())
        return;
    // The store lives as long as the window, which frees itself when closed.
    auto *store = new records::OutputConfigStore(*m_core.dm());
    m_exportacao = new records::ui::TfrmWizExportDBRegs(*store, *m_core.pool(),
                                                        m_core.options() && m_core.options()->data().AdvancedMode, this);
    m_exportacao->setAttribute(Qt::WA_DeleteOnClose);
    // The store is freed when the window is destroyed, since the window holds a reference to it.
    connect(m_exportacao, &QObject::destroyed, this, [store] { delete store; });
    m_exportacao->show();
}

void TfrmPrincipal::abreRelatorios()
{
    // Same single-window rule as the export wizard; the window deletes itself when closed.
    if (m_relatorios) {
        m_relatorios->raise();
        m_relatorios->activateWindow();
        return;
    }
    if (!m_core.dm() || !m_core.pool())
        return;
    m_relatorios = new reports::ui::TfrmRelatorio(*m_core.dm(), *m_core.pool(), this);
    m_relatorios->setAttribute(Qt::WA_DeleteOnClose);
    m_relatorios->show();
}

void TfrmPrincipal::abreFuncionarios()
{
    if (!m_core.dm())
        return;
    // ViewLista 1 lists employees by registration number; any other value, or no options, lists
    // them by name.
    const bool porMatricula = m_core.options() && m_core.options()->data().ViewLista == 1;
    masterdata::ui::TfrmFuncionarios window(*m_core.dm(), &biometrics::createSystemCamera, porMatricula, this);
    window.setFingerprints({m_core.kernel(), &biometrics::createSystemFingerprintReader, m_core.dm(), m_core.options()});
    // A saved employee may own templates the online verification must know.
    connect(&window, &masterdata::ui::TfrmFuncionarios::employeeSaved, this, [this] { recarregaDigitais({}, true); });
    // When an employee is saved, only templates that exist are reloaded.
    window.exec();
}

void TfrmPrincipal::abreHorarios()
{
    if (!m_core.dm())
        return;
    masterdata::ui::TfrmHorarios window(*m_core.dm(), this);
    window.exec();
}

// Only the side buttons install this filter; any push button's Enter event shows its hint, and
// false lets the button handle it too.
bool TfrmPrincipal::eventFilter(QObject *watched, QEvent *event)
{
    // Side-button hints go to panel 0.
    if (auto *b = qobject_cast<QPushButton *>(watched); b && event->type() == QEvent::Enter) {
        setStatusText(b->statusTip());   // translated with the form
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- database lost -----------------------------------------------------------------

void TfrmPrincipal::onDatabaseLost()
{
    // Runs once per loss: m_dbClosed is set until the window closes, and no window opens during
    // shutdown or without a database.
    if (m_shutDown || m_dbClosed || !m_core.dm())
        return;
    // The core has already disconnected every channel.
    setEnabled(false);
    auto *window = new db::ui::TfrmDBClosed(*m_core.dm(), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Application-modal, so no other window can be used until the database returns or the user
    // asks to finish, which closes the program.
    window->setWindowModality(Qt::ApplicationModal);
    connect(window, &db::ui::TfrmDBClosed::finishRequested, this, &TfrmPrincipal::mnFecharClick);
    m_dbClosed = window;
    window->open();
}

void TfrmPrincipal::onDatabaseRecovered()
{
    // The return may have been noticed elsewhere (a worker's connection):
    // the window's own check then finds the database and closes it.
    if (m_dbClosed)
        m_dbClosed->retry();
    // Enabling follows m_devicesLoaded, so a recovery during the stepped load does not enable the
    // window early.
    setEnabled(m_devicesLoaded);
    refreshStatusImages();
    updateDetails();
}

// --- hide, show, close -------------------------------------------------------------------

void TfrmPrincipal::toggleHideShow()
{
    if (m_shown) {
        m_shown = false;
        hide();
        m_tray->setWindowShown(false);
        // The first hide shows a balloon; clicking it stores FirstHide as false so it does not
        // appear again.
        if (m_core.options() && m_core.options()->data().FirstHide) {
            const QString text = Translate(QStringLiteral("O VelmarQ9 continua gerenciando seus equipamentos online.\rPara visualizar a janela principal você pode dar duplo clique no icone próximo ao relógio.\r\rClique nesta mensagem para não visualizar novamente"))
                                     .replace(QLatin1Char('\r'), QLatin1Char('\n'));
            m_tray->balloon(T("O VelmarQ9 continua em execução!"), text, QSystemTrayIcon::Information, 20, [this] {
                if (m_core.dm() && m_core.options())
                    m_core.options()->SaveFirstHide(*m_core.dm(), false);
            });
        }
    } else {
        mostraJanela();
    }
}

void TfrmPrincipal::mostraJanela()
{
    // Locked: only the login window comes forward.
    if (!unlocked()) {
        mostraLogin();
        return;
    }
    m_shown = true;
    m_tray->setWindowShown(true);
    show();
    // Clears the minimized state and marks the window active in one step so a minimized window
    // comes back on top.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

// Forces the close: running collections are stopped instead of being asked whether the program may
// end.
void TfrmPrincipal::encerra()
{
    m_forceClose = true;
    mnFecharClick();
}

void TfrmPrincipal::mnFecharClick()
{
    m_closeRequested = true;
    // m_closing is set inside closeEvent, so a request from within it does not call close() again.
    if (!m_closing)
        close();
}

// A close not requested through mnFecharClick only hides the window; a requested one may be
// refused by running collections, otherwise the shutdown runs.
void TfrmPrincipal::closeEvent(QCloseEvent *event)
{
    if (m_shutDown) {
        event->accept();
        return;
    }
    m_closing = true;
    saveLayout();
    if (!m_closeRequested) {
        // The close button only hides the window in the notification area.
        event->ignore();
        m_closing = false;
        if (m_shown)
            toggleHideShow();
        return;
    }
    if (m_coleta && m_coleta->collectionsRunning()) {
        if (m_forceClose) {
            // SIGTERM or another instance's QUIT: stop after the packet in hand.
            m_coleta->stopAll();
        } else if (!m_coleta->allowsShutdown()) {
            // Refused: both flags reset, so the next close button press hides the window again
            // instead of ending the program.
            m_closeRequested = false;
            m_closing = false;
            event->ignore();
            return;
        }
    }
    shutdownSequence();
    event->accept();
    // Emitted only once the shutdown has run, after the event is accepted.
    Q_EMIT finished();
}

// Stops the program in order: the re-send windows go, the notifier stops asking questions, the
// collection window stops taking devices, the helpers are freed, the core shuts down, the log is
// saved and the tray is hidden.
void TfrmPrincipal::shutdownSequence()
{
    m_shutDown = true;
    masterdata::ui::RemoveJanelasDeReenvio();
    // A worker's question must not hold the end up while the workers are awaited.
    if (m_notifier)
        m_notifier->setClosing(true);
    // While the core shuts down its status messages are translated into panel 0.
    m_core.setStatusSink([this](const QString &text) {
        if (m_panels[0])
            m_panels[0]->setText(Translate(text));
    });
    if (m_coleta)
        m_coleta->stopAccepting();
    // The helpers hold references to the registry, kernel and pool, so they are freed before the
    // core shuts those down.
    m_commands.reset();
    m_dragDrop.reset();
    m_copy.reset();
    // Producers first; the database last (inside the core's own order).
    m_core.shutdown();
    setStatusText(T("Desativando Gerenciador de Log..."));
    m_log->salvaLog();
    setStatusText(T("Desativando Ícone na Bandeja..."));
    if (m_notifier)
        m_notifier->setTray(nullptr);
    m_tray->hide();
    setStatusText(T("Descarregando Interface..."));
    // The sink is cleared so the core no longer calls into this window after the shutdown.
    m_core.setStatusSink({});
}

// --- access lock and options ----------------------------------------------------

TfrmLogin *TfrmPrincipal::login() const
{
    return m_login;
}

// No lock means always unlocked; otherwise the lock's own answer.
bool TfrmPrincipal::unlocked() const
{
    const AccessLock *lock = m_core.accessLock();
    return !lock || lock->allows();
}

void TfrmPrincipal::loginInicial()
{
    AccessLock *lock = m_core.accessLock();
    if (!lock)
        return;
    // The lock decides from the service mode whether to do nothing, lock and show the login, or
    // ask for a new password, after which the options are applied again for the menu's lock item.
    switch (lock->atStart(core::ProcessInfo::isServiceMode())) {
    case AccessLock::AtStart::Nothing: break;
    case AccessLock::AtStart::Login: bloqueiaAcesso(); break;
    case AccessLock::AtStart::AskNewPassword:
        lock->askNewPasswordAtStart();
        applyOptions();
        break;
    }
}

void TfrmPrincipal::bloqueiaAcesso()
{
    AccessLock *lock = m_core.accessLock();
    // Shows the login when the lock is already locked or locking now succeeds; during shutdown or
    // without a lock nothing happens.
    if (m_shutDown || !lock || !(lock->locked() || lock->lock()))
        return;
    mostraLogin();
}

void TfrmPrincipal::mostraLogin()
{
    AccessLock *lock = m_core.accessLock();
    // Only a locked lock shows the login.
    if (!lock || !lock->locked())
        return;
    if (!m_login) {
        // A window of its own: it stays usable while the main window is
        // hidden or disabled.
        m_login = new TfrmLogin(*lock);
        // Queued, so the close runs after the login's own signal handling returns.
        connect(m_login, &TfrmLogin::finalizarRequested, this, [this] { mnFecharClick(); }, Qt::QueuedConnection);
    } else if (!m_login->isVisible()) {
        // A hidden login window is restarted before it shows again.
        m_login->restart();
    }
    m_login->show();
    m_login->raise();
    m_login->activateWindow();
}

void TfrmPrincipal::abreLayoutPendente()
{
    // A layout named on the command line waits for the login.
    if (!unlocked() || m_pendingLayout.isEmpty())
        return;
    // std::exchange empties the pending path, so each layout named on the command line opens once.
    abreLayouts(std::exchange(m_pendingLayout, QString()));
}

// Unlocking schedules the pending layout; locking disables the side bar, device list and menu bar,
// and closing stays off until the devices are loaded.
void TfrmPrincipal::lockChanged(bool locked)
{
    if (!locked)
        QTimer::singleShot(0, this, &TfrmPrincipal::abreLayoutPendente);
    // The side bar and the device list would give access around the menus.
    centralWidget()->setEnabled(!locked);
    menuBar()->setEnabled(!locked);
    m_menus->setFecharEnabled(!locked && m_devicesLoaded);
    m_tray->finalizarAction()->setEnabled(!locked && m_devicesLoaded);
}

void TfrmPrincipal::abreOpcoes()
{
    // The dialog needs an open lock, loaded devices, no shutdown, and options and a database to
    // edit.
    if (!unlocked() || !m_devicesLoaded || m_shutDown || !m_core.options() || !m_core.dm())
        return;
    // The dialog is told whether the engine is Oracle.
    const bool oracle = m_core.dm()->engineKind() == db::EngineKind::dbOracle;
    TfrmOptions window(*m_core.dm(), *m_core.options(), m_core.registry(), oracle, this);
    connect(&window, &TfrmOptions::agendarRequested, this, &TfrmPrincipal::abreAgendaColetas);
    window.exec();
    // When the dialog saved or restored the options, each device it lists is reloaded from the
    // registry.
    if (window.changed() && m_core.registry())
        for (const RangeDevice &d : window.form().devices)
            m_core.registry()->reload(d.code); // its ranges setting
    // Options are reloaded and applied even when the dialog was cancelled.
    m_core.reloadOptions();
    applyOptions();
}

} // namespace q9::app::ui
