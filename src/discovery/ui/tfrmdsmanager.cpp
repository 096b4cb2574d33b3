/*
 * A dialog that lists the modules found by discovery, lets the user read and write the chosen
 * module's basic settings, and on success keeps the address fields for choose to return. refresh
 * starts m_session.discover, and each itemFound signal appends to m_items and to the list in the
 * same order, so a list row number is also an index into m_items. Every module command passes two
 * lambdas to m_session.run: the first drives the TVornQ9Dsm, and the second finishes on the
 * dialog. Shared pointers carry results from the first lambda to the second. m_busy and
 * m_discovering block overlapping work, and updateButtons shows that state. Settings are read
 * lazily, either on leaving the selection page or on Ok, and m_loaded records whether the current
 * selection has been read.
 */
#include "discovery/ui/tfrmdsmanager.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "device/dsmdevicelookup.h"
#include "discovery/dsmmanagerrules.h"
#include "discovery/ui/tfrmpwtibbo.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace q9::discovery::ui {

using core::BoxKind;
using core::Translate;
using core::fncMensagem;

namespace {

// kIndexRole holds the module's TBroadCastItem::Index. kImageRole holds the number
// DsmManagerRules::image chose for the row: 1 gets the apply icon, and any other value gets the
// warning icon.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(Translate(text), parent);
    b->setObjectName(name);
    return b;
}

} // namespace

// Builds the pages first so the widgets exist before any signal arrives. The discoveryFinished
// handler is the only place that sets m_discovering back to false, so refresh and the module
// buttons stay disabled until that signal comes.
TfrmDSManager::TfrmDSManager(DsmSession &session, Context context, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("TfrmDSManager"));
    setWindowTitle(Translate(QStringLiteral("Procurando equipamento")));
    buildPages();

    connect(&m_session, &DsmSession::itemFound, this, &TfrmDSManager::onItemFound);
    connect(&m_session, &DsmSession::discoveryFinished, this, [this] {
        m_discovering = false;
        setStatus({});
        updateButtons();
    });

    // A secure module accepts only one fixed peer: not possible from a DHCP address.
    m_secure->setEnabled(!m_context.localUsesDhcp);
    // The balloon explains why the secure box is disabled. form() also ignores the box while it is
    // disabled, so the module never receives a secure request from this machine.
    if (m_context.localUsesDhcp) {
        core::Notifier::instance().balloon(
            QStringLiteral("Procurando equipamento"),
            QStringLiteral("O modo tcpip seguro não esta disponível.\rSeu computador esta trabalhando com "
                           "DHCP\rFale com seu Administrador de rede."),
            core::BalloonKind::Info, 10);
    }
    // Nothing is selected yet, so blink, change IP and connection start disabled.
    updateButtons();
}

// Fills the context from the database. The device's current IP is looked up only for a positive
// code; a failed lookup is logged and its value is still used for preselection. The ipInUseBy
// callback returns the other device's text only when the lookup found one, and an empty string
// otherwise, which save treats as a free address.
TfrmDSManager::Context TfrmDSManager::contextFor(db::TdmMain &dm, int deviceCode, bool upgrade,
                                                bool advancedMode)
{
    Context c;
    if (deviceCode > 0) {
        const auto ip = device::DsmDeviceLookup::deviceIp(dm, deviceCode);
        if (ip.failed())
            core::LogError(QStringLiteral("TfrmDSManager"), ip.error, QString::number(deviceCode));
        c.preselectIp = ip.value;
    }
    c.upgrade = upgrade;
    c.advancedMode = advancedMode;
    c.localUsesDhcp = DsmManagerRules::localUsesDhcp();
    // The callback keeps dm by reference, so the database module must outlive every use of this
    // context.
    c.ipInUseBy = [&dm, deviceCode](const QString &ip) {
        const auto user = device::DsmDeviceLookup::deviceUsingIp(dm, deviceCode, ip);
        if (user.failed())
            core::LogError(QStringLiteral("TfrmDSManager"), user.error, ip);
        return user.found ? user.value : QString();
    };
    return c;
}

// Runs the dialog modally with a session of its own. It returns addFields() after acceptance, or
// nullopt when the user cancels or closes the dialog.
std::optional<TAddFields> TfrmDSManager::choose(db::TdmMain &dm, int deviceCode, bool upgrade,
                                                 bool advancedMode, QWidget *parent)
{
    // The session is declared before the dialog, which only holds a reference to it, so the
    // session is destroyed after the dialog.
    DsmSession session{DsmOptions{}};
    TfrmDSManager dialog(session, contextFor(dm, deviceCode, upgrade, advancedMode), parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.addFields();
}

// Builds three pages: selection, identification and advanced. Outside advanced mode the advanced
// page is hidden instead of added, but its boxes still exist. showSettings still fills them and
// form() still reads them, so the module's DHCP, port and secure values are written back
// unchanged.
void TfrmDSManager::buildPages()
{
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(m_tabs);

    auto *selection = new QWidget(m_tabs);
    auto *selLayout = new QVBoxLayout(selection);
    m_list = new QListWidget(selection);
    m_list->setObjectName(QStringLiteral("lstModulos"));
    selLayout->addWidget(m_list);
    auto *row = new QHBoxLayout;
    m_refreshButton = button(QStringLiteral("btnAtualizar"), QStringLiteral("Atualizar"), selection);
    m_blinkButton = button(QStringLiteral("btnPiscar"), QStringLiteral("Piscar LED"), selection);
    m_changeIpButton = button(QStringLiteral("btnMudarIp"), QStringLiteral("Mudar IP"), selection);
    m_connectionButton = button(QStringLiteral("btnConexao"), QStringLiteral("Conexão"), selection);
    for (QPushButton *b : {m_refreshButton, m_blinkButton, m_changeIpButton, m_connectionButton})
        row->addWidget(b);
    selLayout->addLayout(row);
    m_tabs->addTab(selection, Translate(QStringLiteral("Seleção")));

    auto *ident = new QWidget(m_tabs);
    auto *identForm = new QFormLayout(ident);
    m_name1 = new QLineEdit(ident);
    m_name1->setObjectName(QStringLiteral("edtNome1"));
    m_name2 = new QLineEdit(ident);
    m_name2->setObjectName(QStringLiteral("edtNome2"));
    // Names are capped at the same length that readSettings uses when it truncates the names from
    // discovery.
    for (QLineEdit *edit : {m_name1, m_name2})
        edit->setMaxLength(TTibboBasic::kNameLength);
    identForm->addRow(Translate(QStringLiteral("Nome Principal")), m_name1);
    identForm->addRow(Translate(QStringLiteral("Nome Secundário")), m_name2);
    m_usePassword = new QCheckBox(Translate(QStringLiteral("Utilizar senha no conversor")), ident);
    m_usePassword->setObjectName(QStringLiteral("chkSenha"));
    identForm->addRow(m_usePassword);
    m_currentPassword = new QLineEdit(ident);
    m_currentPassword->setObjectName(QStringLiteral("edtSenhaAtual"));
    m_currentPassword->setMaxLength(TTibboBasic::kPasswordLength);
    // The pattern rejects whitespace anywhere in the current password.
    m_currentPassword->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\S*")), m_currentPassword));
    identForm->addRow(Translate(QStringLiteral("Senha atual:")), m_currentPassword);
    m_protectedLabel = new QLabel(Translate(QStringLiteral("Este conversor esta protegido por senha")), ident);
    m_protectedLabel->setObjectName(QStringLiteral("pnlProtegido"));
    m_protectedLabel->hide();
    identForm->addRow(m_protectedLabel);
    m_tabs->addTab(ident, Translate(QStringLiteral("Identificação")));

    auto *advanced = new QWidget(m_tabs);
    auto *advForm = new QFormLayout(advanced);
    m_dhcp = new QCheckBox(QStringLiteral("DHCP"), advanced);
    m_dhcp->setObjectName(QStringLiteral("chkDhcp"));
    advForm->addRow(m_dhcp);
    m_setPort = new QCheckBox(Translate(QStringLiteral("Configurar porta")), advanced);
    m_setPort->setObjectName(QStringLiteral("chkPorta"));
    m_port = new QLineEdit(advanced);
    m_port->setObjectName(QStringLiteral("edtPorta"));
    m_port->setMaxLength(5);
    // Only up to five digits are accepted here. Any range check is left to okEnabled, which runs
    // again on every text change through updateButtons.
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), m_port));
    m_port->hide();
    advForm->addRow(m_setPort, m_port);
    m_secure = new QCheckBox(Translate(QStringLiteral("Utilizar comunicação segura")), advanced);
    m_secure->setObjectName(QStringLiteral("chkSeguro"));
    advForm->addRow(m_secure);
    if (m_context.advancedMode)
        m_tabs->addTab(advanced, Translate(QStringLiteral("Avançado")));
    else
        advanced->hide();

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(m_status);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = button(QStringLiteral("btnOk"), QStringLiteral("Ok"), this);
    auto *cancel = button(QStringLiteral("btnCancelar"), QStringLiteral("Cancelar"), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_refreshButton, &QPushButton::clicked, this, &TfrmDSManager::refresh);
    connect(m_blinkButton, &QPushButton::clicked, this, &TfrmDSManager::blinkLed);
    connect(m_changeIpButton, &QPushButton::clicked, this, &TfrmDSManager::changeIp);
    connect(m_connectionButton, &QPushButton::clicked, this, &TfrmDSManager::showConnection);
    connect(m_ok, &QPushButton::clicked, this, &TfrmDSManager::ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, &TfrmDSManager::onSelection);
    connect(m_tabs, &QTabWidget::currentChanged, this, &TfrmDSManager::onPage);
    connect(m_usePassword, &QCheckBox::toggled, this, &TfrmDSManager::onPasswordToggled);
    // The port field is shown only while the box is checked. Its text stays when the field is
    // hidden.
    connect(m_setPort, &QCheckBox::toggled, m_port, &QWidget::setVisible);
    connect(m_setPort, &QCheckBox::toggled, this, &TfrmDSManager::updateButtons);
    connect(m_port, &QLineEdit::textChanged, this, &TfrmDSManager::updateButtons);
}

// Discovery starts on the first show only. Later show events, such as after a restore, keep the
// list as it is.
void TfrmDSManager::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        refresh();
    }
}

void TfrmDSManager::keyPressEvent(QKeyEvent *event)
{
    // F5 refreshes only when the refresh button is enabled, which means the dialog is idle. The
    // key is consumed either way.
    if (event->key() == Qt::Key_F5) {
        if (m_refreshButton->isEnabled())
            refresh();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes
}

// Ignored while a command or a discovery is running. m_items and the list are cleared together to
// keep row numbers matching m_items, and m_loaded is reset because the selection is gone.
void TfrmDSManager::refresh()
{
    if (m_discovering || m_busy)
        return;
    m_discovering = true;
    m_items.clear();
    m_list->clear();
    m_loaded = false;
    updateButtons();
    m_session.discover(m_context.listenMs);
}

// Runs once per discovery reply. The status stays on "searching" until discoveryFinished clears
// it.
void TfrmDSManager::onItemFound(const TBroadCastItem &item)
{
    setStatus(QStringLiteral("Procurando equipamentos..."));
    m_items.append(item);
    auto *row = new QListWidgetItem(DsmManagerRules::caption(item), m_list);
    row->setData(kIndexRole, item.Index);
    // Every row of a shared address loses its direct image.
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *r = m_list->item(i);
        const TBroadCastItem &it = m_items.at(i);
        const int image = DsmManagerRules::image(it, m_items);
        r->setData(kImageRole, image);
        r->setIcon(style()->standardIcon(image == 1 ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning));
    }
    // A reply whose IP matches preselectIp becomes current, which fires onSelection. If several
    // replies match, the last one to arrive wins.
    if (!m_context.preselectIp.isEmpty() && item.IP == m_context.preselectIp) {
        m_list->setCurrentItem(row);
        m_list->scrollToItem(row);
        m_list->setFocus();
    }
    updateButtons();
}

// Uses the row number as the m_items index, which holds because both are filled and cleared
// together. Returns null when no row is current. The pointer lasts only until the next refresh, so
// callers copy Index before starting a command.
const TBroadCastItem *TfrmDSManager::selectedItem() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_items.size() ? &m_items.at(row) : nullptr;
}

// Compares by Index, not by IP, so other modules that report the same address still appear in the
// list given to checkNewIp.
QStringList TfrmDSManager::otherIps(const TBroadCastItem &item) const
{
    QStringList ips;
    for (const TBroadCastItem &other : m_items) {
        if (other.Index != item.Index)
            ips << other.IP;
    }
    return ips;
}

// A new selection drops what was read for the previous one, including its password. The box is
// reset under a signal blocker so the reset does not go through onPasswordToggled.
void TfrmDSManager::onSelection()
{
    if (selectedItem())
        setStatus(QStringLiteral("Recebendo dados..."));
    m_loaded = false;
    m_chosenPassword.clear();
    const QSignalBlocker block(m_usePassword);
    m_usePassword->setChecked(false);
    m_protectedLabel->hide();
    updateButtons();
}

// Page 0 is the selection page. Moving to any later page reads the selected module's settings once
// per selection.
void TfrmDSManager::onPage(int page)
{
    if (page > 0 && selectedItem() && !m_loaded)
        readSettings({});
}

// Idle means neither a module command nor a discovery is running. A row counts as direct only when
// its image is 1, and whether Ok may be enabled is decided by DsmManagerRules from the selection,
// that flag and the form.
void TfrmDSManager::updateButtons()
{
    const TBroadCastItem *item = selectedItem();
    const bool idle = !m_busy && !m_discovering;
    m_refreshButton->setEnabled(idle);
    for (QPushButton *b : {m_blinkButton, m_changeIpButton, m_connectionButton})
        b->setEnabled(idle && item);
    const bool direct = item && DsmManagerRules::image(*item, m_items) == 1;
    m_ok->setEnabled(idle && DsmManagerRules::okEnabled(item, direct, form()));
}

void TfrmDSManager::setStatus(const QString &text)
{
    // An empty text clears the label without going through Translate.
    m_status->setText(text.isEmpty() ? QString() : Translate(text));
}

// Takes a snapshot of the widgets for DsmManagerRules. NewPassword comes from m_chosenPassword,
// not from the current-password field. Secure counts only while its box is enabled, so it is false
// on a DHCP machine.
DsmForm TfrmDSManager::form() const
{
    DsmForm f;
    f.FirstName = m_name1->text();
    f.SecondName = m_name2->text();
    f.NewPassword = m_chosenPassword;
    f.Secure = m_secure->isEnabled() && m_secure->isChecked();
    f.DHCP = m_dhcp->isChecked();
    f.CustomPort = m_setPort->isChecked();
    f.Port = m_port->text();
    f.Upgrade = m_context.upgrade;
    return f;
}

// Fills the names from the discovery reply, then reads the basic settings with the chosen
// password, which may be empty right after a selection change. then runs only if the read
// succeeds.
void TfrmDSManager::readSettings(std::function<void()> then)
{
    const TBroadCastItem *item = selectedItem();
    if (!item)
        return;
    setStatus(QStringLiteral("Recebendo dados..."));
    m_name1->setText(item->Name1.left(TTibboBasic::kNameLength));
    m_name2->setText(item->Name2.left(TTibboBasic::kNameLength));
    readBasic(item->Index, m_chosenPassword, true, std::move(then));
}

// Sets m_busy until the completion lambda runs. If the read fails and askOnFailure is set, the
// user is asked for a password and the read is retried with askOnFailure false, so each
// readSettings asks at most once. A cancelled prompt or a second failure shows the protected label
// and skips then. m_loaded stays false, so the next page change tries again.
void TfrmDSManager::readBasic(int index, const QString &password, bool askOnFailure,
                             std::function<void()> then)
{
    m_busy = true;
    updateButtons();
    auto basic = std::make_shared<TTibboBasic>();
    auto ok = std::make_shared<bool>(false);
    m_session.run([=](TVornQ9Dsm &dsm) { *ok = dsm.LeBasico(index, password, *basic); }, this,
                  [=, this] {
                      m_busy = false;
                      if (*ok) {
                          showSettings(*basic, password);
                          updateButtons();
                          if (then)
                              then();
                          return;
                      }
                      if (askOnFailure) {
                          if (const auto answer = askPassword()) {
                              readBasic(index, *answer, false, then);
                              return;
                          }
                      }
                      fncMensagem(QStringLiteral("Não foi possível autenticar"), BoxKind::WarningOk);
                      m_protectedLabel->show();
                      setStatus({});
                      updateButtons();
                  });
}

// Any answer, even an empty one, is passed to rememberPassword before it is returned. A cancelled
// prompt returns nothing.
std::optional<QString> TfrmDSManager::askPassword()
{
    auto answer = core::Notifier::instance().input(QStringLiteral("Conversor protegido por senha"),
                                                   QStringLiteral("Senha atual do conversor"), {});
    if (answer)
        DsmManagerRules::rememberPassword(*answer);
    return answer;
}

// Marks the selection as loaded and copies the module's values into the widgets. The password
// field shows the module's stored password when it has one enabled, and otherwise the password
// used to read.
void TfrmDSManager::showSettings(const TTibboBasic &basic, const QString &password)
{
    m_loaded = true;
    m_protectedLabel->hide();
    setStatus({});
    {
        // Blocked so that ticking the box does not open the new-password dialog in
        // onPasswordToggled.
        const QSignalBlocker block(m_usePassword);
        m_usePassword->setChecked(basic.PasswordEnabled);
    }
    m_chosenPassword = basic.PasswordEnabled ? basic.Password : QString();
    m_currentPassword->setText(basic.PasswordEnabled ? basic.Password : password);
    m_dhcp->setChecked(basic.DHCP);
    // The box is checked only when the port differs from kStandardPort. Either way the field keeps
    // the number, so form() always carries the module's port.
    m_setPort->setChecked(basic.Port != TTibboBasic::kStandardPort);
    m_port->setText(QString::number(basic.Port));
    m_secure->setChecked(m_secure->isEnabled() && basic.Secure);
}

// Unchecking clears the password that will be saved. Checking opens TfrmPwTibbo. If that dialog is
// cancelled, the box is unticked with signals blocked, so this handler does not run a second time.
void TfrmDSManager::onPasswordToggled(bool checked)
{
    if (!checked) {
        m_chosenPassword.clear();
        return;
    }
    TfrmPwTibbo dialog(this);
    if (dialog.exec() == QDialog::Accepted) {
        m_chosenPassword = dialog.password();
    } else {
        const QSignalBlocker block(m_usePassword);
        m_usePassword->setChecked(false);
    }
}

// Copies Index so the command lambda holds no pointer into m_items. PiscaLed's result is ignored,
// and only the busy state is restored.
void TfrmDSManager::blinkLed()
{
    const TBroadCastItem *item = selectedItem();
    if (!item)
        return;
    const int index = item->Index;
    m_busy = true;
    updateButtons();
    m_session.run([index](TVornQ9Dsm &dsm) { dsm.PiscaLed(index); }, this, [this] {
        m_busy = false;
        updateButtons();
    });
}

// Refreshes the names from the discovery reply. It then runs LeBasico with the chosen password,
// ignoring the result, before ConsultaConexao. Only a non-empty answer from ConsultaConexao is
// shown.
void TfrmDSManager::showConnection()
{
    const TBroadCastItem *item = selectedItem();
    if (!item)
        return;
    m_name1->setText(item->Name1.left(TTibboBasic::kNameLength));
    m_name2->setText(item->Name2.left(TTibboBasic::kNameLength));
    const int index = item->Index;
    const QString password = m_chosenPassword;
    auto answer = std::make_shared<QString>();
    m_busy = true;
    updateButtons();
    m_session.run(
        [=](TVornQ9Dsm &dsm) {
            TTibboBasic basic;
            dsm.LeBasico(index, password, basic);
            *answer = dsm.ConsultaConexao(index);
        },
        this, [=, this] {
            m_busy = false;
            updateButtons();
            if (!answer->isEmpty()) {
                core::showMessage(core::TranslateFill(QStringLiteral("Conectado atualmente ao IP %s"), {*answer}),
                                  BoxKind::InfoOk);
            }
        });
}

// Prompts with the current IP filled in. DsmManagerRules::checkNewIp compares the typed text with
// the module's IP and the other modules' IPs, and a non-empty result is shown as a refusal. The
// trimmed text is what gets sent.
void TfrmDSManager::changeIp()
{
    const TBroadCastItem *item = selectedItem();
    if (!item) {
        fncMensagem(QStringLiteral("Este equipamento não foi localizado automaticamente\rOperação indisponível"),
                    BoxKind::WarningOk);
        return;
    }
    const auto typed = core::Notifier::instance().input(QStringLiteral("Novo endereço IP"),
                                                        QStringLiteral("Digite o nome ip do equipamento:"), item->IP);
    if (!typed)
        return;
    const QString refusal = DsmManagerRules::checkNewIp(*typed, item->IP, otherIps(*item));
    if (!refusal.isEmpty()) {
        fncMensagem(refusal, BoxKind::WarningOk);
        return;
    }
    setStatus(QStringLiteral("Alterando IP..."));
    changeIpWith(item->Index, typed->trimmed(), m_chosenPassword, true);
}

// Sets m_busy false before any follow-up, because refresh returns early while busy.
void TfrmDSManager::changeIpWith(int index, const QString &ip, const QString &password, bool askOnRefusal)
{
    auto ok = std::make_shared<bool>(false);
    auto refused = std::make_shared<bool>(false);
    m_busy = true;
    updateButtons();
    m_session.run(
        [=](TVornQ9Dsm &dsm) {
            *ok = dsm.MudaIp(index, ip, password);
            *refused = dsm.passwordRefused();
        },
        this, [=, this] {
            m_busy = false;
            // Asks for a password only when the module replied with its refusal, not on other
            // failures, and only once, because the retry passes askOnRefusal false.
            if (!*ok && *refused && askOnRefusal) {
                if (const auto answer = askPassword()) {
                    changeIpWith(index, ip, *answer, false);
                    return;
                }
            }
            // On success the new IP becomes preselectIp, so the refresh below reselects the module
            // at its new address. The refresh runs after a failure too.
            if (*ok) {
                m_context.preselectIp = ip;
                core::showMessage(Translate(QStringLiteral("IP alterado para:")) + u' ' + ip, BoxKind::InfoOk);
            } else {
                fncMensagem(QStringLiteral("Falha ao alterar ip"), BoxKind::WarningOk);
            }
            setStatus({});
            refresh();
        });
}

// If the selection has not been read yet, save runs as the continuation of readSettings. If that
// read fails, nothing is saved.
void TfrmDSManager::ok()
{
    if (!selectedItem() || m_busy)
        return;
    if (!m_loaded) {
        readSettings([this] { save(); });
        return;
    }
    save();
}

// The database check runs before anything is sent, and an IP used by another device stops the
// save. The module is written with the text in the current-password field, and
// DsmManagerRules::basic turns the form into the settings. The fields to return are fixed before
// the command runs, and m_result is set before accept so choose can return it.
void TfrmDSManager::save()
{
    const TBroadCastItem *item = selectedItem();
    if (!item)
        return;
    if (m_context.ipInUseBy) {
        const QString user = m_context.ipInUseBy(item->IP);
        if (!user.isEmpty()) {
            core::showMessage(device::DsmDeviceLookup::ipInUseText(user), BoxKind::WarningOk);
            return;
        }
    }
    setStatus(QStringLiteral("Verificando configuração..."));
    const DsmForm f = form();
    const TTibboBasic basic = DsmManagerRules::basic(f);
    const int index = item->Index;
    const QString current = m_currentPassword->text();
    // The MAC is kept only when DHCP is on; otherwise it is an empty string.
    const TAddFields fields{item->IP, f.DHCP ? item->MAC : QString(), basic.Port};
    auto result = std::make_shared<GravaBasicoResult>(GravaBasicoResult::Failed);
    m_busy = true;
    updateButtons();
    setStatus(QStringLiteral("Configurando conversor, por favor aguarde..."));
    m_session.run([=](TVornQ9Dsm &dsm) { *result = dsm.GravaBasico(index, current, basic); }, this,
                  [=, this] {
                      m_busy = false;
                      setStatus({});
                      updateButtons();
                      // DsmManagerRules maps the GravaBasico result to a message, a box kind and
                      // whether to close. The dialog stays open unless accept is set.
                      const DsmManagerRules::Outcome outcome = DsmManagerRules::outcome(*result);
                      if (!outcome.text.isEmpty())
                          fncMensagem(outcome.text, outcome.kind);
                      if (outcome.accept) {
                          m_result = fields;
                          accept();
                      }
                  });
}

} // namespace q9::discovery::ui
