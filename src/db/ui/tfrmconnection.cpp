/*
 * Implements the connection dialog as a view over ConnectionFormModel. Typed text goes straight
 * into the model. Engine and Windows-authentication changes go to the model and then through
 * refresh, because they change which controls are shown or enabled. refresh copies the model's
 * field values and view flags into the controls, and m_refreshing mutes the signals that refresh's
 * own setters raise. Test, save, restore defaults and browse each call the model and show the
 * Outcome it returns; an Outcome with close set accepts the dialog.
 */
#include "db/ui/tfrmconnection.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "db/ui/filedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace q9::db::ui {

using core::Translate;

TfrmConnection::TfrmConnection(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmConnection"));
    setWindowTitle(Translate(ConnectionFormModel::kCaption));

    m_cbxEngine = new QComboBox(this);
    m_cbxEngine->setObjectName(QStringLiteral("cbxEngine"));
    // Items are added in the order of engineCaptions, so the combo index is the model's
    // engineIndex.
    for (const QString &caption : ConnectionFormModel::engineCaptions())
        m_cbxEngine->addItem(Translate(caption));

    m_lblServer = new QLabel(Translate(QStringLiteral("Servidor")), this);
    m_lblServer->setObjectName(QStringLiteral("lblServer"));
    m_edtServer = new QLineEdit(this);
    m_edtServer->setObjectName(QStringLiteral("edtServer"));
    m_lblDatabase = new QLabel(Translate(QStringLiteral("Banco")), this);
    m_lblDatabase->setObjectName(QStringLiteral("lblDatabase"));
    m_edtDatabase = new QLineEdit(this);
    m_edtDatabase->setObjectName(QStringLiteral("edtDatabase"));
    m_sbtnBrowse = new QToolButton(this);
    m_sbtnBrowse->setObjectName(QStringLiteral("sbtnBrowse"));
    m_sbtnBrowse->setText(QStringLiteral("..."));
    m_edtUser = new QLineEdit(this);
    m_edtUser->setObjectName(QStringLiteral("edtUser"));
    m_edtPassword = new QLineEdit(this);
    m_edtPassword->setObjectName(QStringLiteral("edtPassword"));
    m_edtPassword->setEchoMode(QLineEdit::Password);
    m_chkWindowsAuth = new QCheckBox(Translate(QStringLiteral("Usar autenticação do Windows NT")), this);
    m_chkWindowsAuth->setObjectName(QStringLiteral("chkWindowsAuth"));

    m_btnTest = new QPushButton(Translate(QStringLiteral("Teste")), this);
    m_btnTest->setObjectName(QStringLiteral("btnTest"));
    m_btnSave = new QPushButton(Translate(QStringLiteral("Salvar")), this);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    m_btnDefault = new QPushButton(Translate(QStringLiteral("Padrão")), this);
    m_btnDefault->setObjectName(QStringLiteral("btnDefault"));
    m_btnClose = new QPushButton(Translate(QStringLiteral("Fechar")), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);

    auto *databaseRow = new QHBoxLayout;
    databaseRow->addWidget(m_edtDatabase);
    databaseRow->addWidget(m_sbtnBrowse);
    auto *form = new QFormLayout;
    form->addRow(m_cbxEngine);
    form->addRow(m_lblServer, m_edtServer);
    form->addRow(m_lblDatabase, databaseRow);
    form->addRow(Translate(QStringLiteral("Usuário")), m_edtUser);
    form->addRow(Translate(QStringLiteral("Senha")), m_edtPassword);
    form->addRow(m_chkWindowsAuth);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnTest);
    buttons->addWidget(m_btnSave);
    buttons->addWidget(m_btnDefault);
    buttons->addStretch();
    buttons->addWidget(m_btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_status);

    // currentIndexChanged also fires on refresh's setCurrentIndex, which is why engineChanged
    // checks m_refreshing.
    connect(m_cbxEngine, &QComboBox::currentIndexChanged, this, &TfrmConnection::engineChanged);
    connect(m_chkWindowsAuth, &QCheckBox::toggled, this, &TfrmConnection::windowsAuthToggled);
    // textEdited fires only when the user edits the text, so refresh's setText calls do not write
    // back into the model.
    connect(m_edtServer, &QLineEdit::textEdited, this, [this](const QString &t) { m_model.setServer(t); });
    connect(m_edtDatabase, &QLineEdit::textEdited, this, [this](const QString &t) { m_model.setDatabase(t); });
    connect(m_edtUser, &QLineEdit::textEdited, this, [this](const QString &t) { m_model.setUser(t); });
    connect(m_edtPassword, &QLineEdit::textEdited, this, [this](const QString &t) { m_model.setPassword(t); });
    connect(m_sbtnBrowse, &QToolButton::clicked, this, &TfrmConnection::browse);
    connect(m_btnTest, &QPushButton::clicked, this, &TfrmConnection::test);
    connect(m_btnSave, &QPushButton::clicked, this, &TfrmConnection::save);
    connect(m_btnDefault, &QPushButton::clicked, this, &TfrmConnection::restoreDefaults);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // The model is loaded before the first refresh, so the controls open with the stored values.
    m_model.load();
    refresh();
}

void TfrmConnection::execute(QWidget *parent)
{
    auto *dialog = new TfrmConnection(parent);
    // exec blocks until the dialog closes, and the attribute then deletes it, so the caller must
    // keep no pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

void TfrmConnection::refresh()
{
    // The flag stays set for the whole refresh and is cleared only at the end, covering every
    // setter in between.
    m_refreshing = true;
    const auto &f = m_model.fields();
    const auto &v = m_model.view();
    m_cbxEngine->setCurrentIndex(f.engineIndex);
    m_edtServer->setText(f.server);
    m_edtDatabase->setText(f.database);
    m_edtUser->setText(f.user);
    m_edtPassword->setText(f.password);
    m_chkWindowsAuth->setChecked(f.windowsAuth);

    m_chkWindowsAuth->setVisible(v.windowsAuthVisible);
    m_lblDatabase->setVisible(v.databaseVisible);
    m_edtDatabase->setVisible(v.databaseVisible);
    m_sbtnBrowse->setVisible(v.browseVisible);
    m_lblServer->setVisible(v.serverVisible);
    m_edtServer->setVisible(v.serverVisible);
    m_edtUser->setEnabled(v.credentialsEnabled);
    m_edtPassword->setEnabled(v.credentialsEnabled);
    m_btnSave->setEnabled(v.saveEnabled);
    m_btnTest->setEnabled(v.testEnabled);
    m_refreshing = false;
}

void TfrmConnection::engineChanged(int index)
{
    // Without this check, refresh's setCurrentIndex would call setEngineIndex and refresh again
    // from inside refresh.
    if (m_refreshing)
        return;
    m_model.setEngineIndex(index);
    refresh();
}

void TfrmConnection::windowsAuthToggled(bool checked)
{
    if (m_refreshing)
        return;
    m_model.setWindowsAuth(checked);
    refresh();
}

void TfrmConnection::showOutcome(const ConnectionFormModel::Outcome &outcome)
{
    core::showMessage(outcome.message, outcome.kind);
}

void TfrmConnection::test()
{
    // Both buttons are disabled while the test runs; the refresh below sets them again from the
    // model's flags.
    m_btnSave->setEnabled(false);
    m_btnTest->setEnabled(false);
    m_status->showMessage(Translate(ConnectionFormModel::kTestingText));
    // m_model.test runs on the GUI thread and blocks it, so the wait cursor is shown until it
    // returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto outcome = m_model.test();
    QApplication::restoreOverrideCursor();
    m_status->clearMessage();
    // The controls are refreshed before the message box, so they show the model's state after the
    // test.
    refresh();
    showOutcome(outcome);
}

void TfrmConnection::save()
{
    // No refresh happens here, so the controls keep what was typed.
    const auto outcome = m_model.save();
    showOutcome(outcome);
    if (outcome.close)
        accept();
}

void TfrmConnection::restoreDefaults()
{
    // refresh never touches this button, so it stays disabled for as long as this dialog is open.
    m_btnDefault->setEnabled(false);
    const auto outcome = m_model.restoreDefaults();
    refresh();
    showOutcome(outcome);
    if (outcome.close)
        accept();
}

void TfrmConnection::browse()
{
    const QString path =
        FileDialog::getOpenFileName(this, FileDialogs::Database, Translate(ConnectionFormModel::kBrowseTitle));
    // A cancelled browse leaves the current database value unchanged.
    if (path.isEmpty())
        return;
    m_model.setDatabase(path);
    // The path was set in the model rather than typed, so refresh is what puts it into the edit
    // box.
    refresh();
}

} // namespace q9::db::ui
