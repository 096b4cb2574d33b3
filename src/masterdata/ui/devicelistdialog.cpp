/*
 * Base for the list windows of one device: it owns the status label, builds "Enviar" and "Receber"
 * and runs transfers on the device through ExecutaNoEquipamento. While a transfer runs, transfere
 * sets m_ocupado and disables both buttons until the completion callback clears them, and reject
 * refuses to close meanwhile. A successful send sets m_enviou, which executaModal returns to its
 * caller.
 */
#include "masterdata/ui/devicelistdialog.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "device/deviceregistry.h"
#include "masterdata/listexchange.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace q9::masterdata::ui {

using core::Translate;

DeviceListDialog::DeviceListDialog(DeviceListAccess access, int code, QWidget *parent)
    : QDialog(parent), m_access(access), m_code(code)
{
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("stbStatus"));
}

QString DeviceListDialog::descricao() const
{
    // Empty when the registry holds no record for m_code.
    const device::TThreadData *rec = m_access.registry.record(m_code);
    return rec ? rec->description : QString();
}

void DeviceListDialog::status(const QString &shown)
{
    m_status->setText(shown);
}

void DeviceListDialog::avisaFalha(bool gravado)
{
    if (!gravado)
        core::fncMensagem(QStringLiteral("Falha ao gravar"), core::BoxKind::ErrorOk);
}

QPushButton *DeviceListDialog::adicionaBotao(QHBoxLayout *row, const QString &shown, const char *name,
                                             std::function<void()> slot)
{
    auto *b = new QPushButton(shown, this);
    b->setObjectName(QLatin1String(name));
    row->addWidget(b);
    // With `this` as the context object, the connection is dropped when the dialog is destroyed.
    connect(b, &QPushButton::clicked, this, std::move(slot));
    return b;
}

void DeviceListDialog::adicionaBotoes(QHBoxLayout *row, std::function<void()> envia, std::function<void()> recebe)
{
    m_btnEnviar = adicionaBotao(row, Translate(QStringLiteral("Enviar")), "btnEnviar", std::move(envia));
    m_btnEnviar->setShortcut(QKeySequence(Qt::Key_F7));
    m_btnReceber = adicionaBotao(row, Translate(QStringLiteral("Receber")), "btnReceber", std::move(recebe));
    m_btnReceber->setShortcut(QKeySequence(Qt::Key_F8));
}

void DeviceListDialog::adicionaTransferencias(QHBoxLayout *row, const QString &andamentoEnvio, ListTransfer envia,
                                              const QString &andamentoRecepcao, ListTransfer recebe,
                                              std::function<void()> recebido)
{
    // The kernel and window pointers are copied into the lambdas, which adapt each ListTransfer to
    // the two-argument work that transfere runs. `recebido` runs after every receive, whatever its
    // result.
    kernel::TKernel *k = &m_access.kernel;
    operations::TransferWindowControl *w = m_access.window;
    adicionaBotoes(
        row,
        [this, k, w, andamentoEnvio, envia] {
            transfere(andamentoEnvio, true,
                      [k, w, envia](db::TdmMain &dm, device::TThreadData &d) { return envia(*k, dm, d, w); });
        },
        [this, k, w, andamentoRecepcao, recebe, recebido] {
            transfere(andamentoRecepcao, false,
                      [k, w, recebe](db::TdmMain &dm, device::TThreadData &d) { return recebe(*k, dm, d, w); },
                      [recebido](const operations::TransferResult &) { recebido(); });
        });
}

void DeviceListDialog::transfere(const QString &andamento, bool envio, DeviceListWork work,
                                 std::function<void(const operations::TransferResult &)> done)
{
    // A second click while a transfer runs is ignored.
    if (m_ocupado)
        return;
    m_ocupado = true;
    // Each button is checked because either one may still be null.
    for (QPushButton *b : {m_btnEnviar, m_btnReceber})
        if (b)
            b->setEnabled(false);
    status(Translate(andamento));
    const bool started = ExecutaNoEquipamento(m_access, m_code, this, std::move(work),
                                              [this, envio, done = std::move(done)](const operations::TransferResult &r) {
        m_ocupado = false;
        for (QPushButton *b : {m_btnEnviar, m_btnReceber})
            if (b)
                b->setEnabled(true);
        status(TextoResultado(r));
        if (envio && r.ok)
            m_enviou = true;
        if (done)
            done(r);
        Q_EMIT transferenciaTerminada(r.ok);
    });
    // When the work did not start, the busy flag is cleared and the status reports that the device
    // was not found.
    if (!started) {
        m_ocupado = false;
        status(Translate(QStringLiteral("Equipamento não encontrado")));
    }
}

void DeviceListDialog::reject()
{
    // Closing is ignored while a transfer is running.
    if (!m_ocupado)
        QDialog::reject();
}

} // namespace q9::masterdata::ui
