/*
 * Implements the shared part of the single-command device windows: a DeviceAccess and a device
 * code, the device record read anew from the registry on each call, an optional status label, an
 * optional Send/Receive row, and a busy flag. Subclasses call addStatus and addSendReceive while
 * they build their layout. The run template in the header sets busy before work starts and clears
 * it in the completion callback, and setBusy and reject here depend on that.
 */
#include "devicesetup/ui/devicedialog.h"

#include "core/translate.h"
#include "device/deviceregistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace q9::devicesetup::ui {

DeviceDialog::DeviceDialog(const DeviceAccess &access, int deviceCode, const QString &objectName, QWidget *parent)
    : QDialog(parent), m_access(access), m_code(deviceCode)
{
    setObjectName(objectName);
}

device::TThreadData DeviceDialog::device() const
{
    const std::optional<device::TThreadData> rec = m_access.registry.snapshot(m_code);
    // A code missing from the registry yields a default record built from the code alone, so
    // callers always get a value.
    return rec ? *rec : device::TThreadData(m_code);
}

QString DeviceDialog::statusText() const
{
    // All status calls do nothing until addStatus has created the label.
    return m_status ? m_status->text() : QString();
}

void DeviceDialog::setStatus(const QString &untranslated)
{
    if (m_status)
        m_status->setText(core::Translate(untranslated));
}

void DeviceDialog::setStatusShown(const QString &shown)
{
    // Unlike setStatus, the text is shown as given, for messages that are already translated.
    if (m_status)
        m_status->setText(shown);
}

void DeviceDialog::addSendReceive(QLayout *layout, std::function<void()> send, std::function<void()> receive)
{
    auto *row = new QHBoxLayout;
    m_btnEnviar = new QPushButton(core::Translate(QStringLiteral("Enviar")), this);
    m_btnEnviar->setObjectName(QStringLiteral("btnEnviar"));
    m_btnEnviar->setToolTip(core::Translate(QStringLiteral("F7 - Envia as configurações para o equipamento")));
    m_btnReceber = new QPushButton(core::Translate(QStringLiteral("Receber")), this);
    m_btnReceber->setObjectName(QStringLiteral("btnReceber"));
    m_btnReceber->setToolTip(core::Translate(QStringLiteral("F8 - Recebe as configurações do equipamento")));
    row->addWidget(m_btnEnviar);
    row->addWidget(m_btnReceber);
    layout->addItem(row);
    connect(m_btnEnviar, &QPushButton::clicked, this, send);
    connect(m_btnReceber, &QPushButton::clicked, this, receive);
    // The shortcuts click the buttons instead of calling send and receive directly, and a disabled
    // button ignores click, so F7 and F8 are blocked while busy.
    connect(new QShortcut(QKeySequence(Qt::Key_F7), this), &QShortcut::activated, m_btnEnviar, &QPushButton::click);
    connect(new QShortcut(QKeySequence(Qt::Key_F8), this), &QShortcut::activated, m_btnReceber, &QPushButton::click);
}

void DeviceDialog::addStatus(QLayout *layout)
{
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
}

void DeviceDialog::setBusy(bool busy)
{
    m_busy = busy;
    // Either button may be missing, for example in a window that creates only Enviar itself, hence
    // the null checks.
    if (m_btnEnviar)
        m_btnEnviar->setEnabled(!busy);
    if (m_btnReceber)
        m_btnReceber->setEnabled(!busy);
}

void DeviceDialog::reject()
{
    // While busy, Escape and the close button do nothing, so the window stays until the worker's
    // callback, which captures this, has run.
    if (!m_busy)
        QDialog::reject();
}

} // namespace q9::devicesetup::ui
