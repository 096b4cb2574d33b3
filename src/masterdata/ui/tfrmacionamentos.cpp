/*
 * Shows a device's stored activations (time, days, seconds) from an AcionamentosStore, lets the
 * user add, change and delete them, and sends them to or receives them from the device. Edits go
 * through TfrmAddSirene and grava, which writes to the store and reloads the table through
 * carrega; m_items mirrors the table rows, so a row index picks the stored item. A transfer runs
 * as an OperationPool job keyed by device code and thread index. While one runs, m_ocupado blocks
 * a second transfer and blocks closing; the completion callback restores the buttons and reports
 * the result.
 */
#include "masterdata/ui/tfrmacionamentos.h"

#include "core/daycodes.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "device/deviceregistry.h"
#include "device/tthreaddata.h"
#include "kernel/modeltable.h"
#include "masterdata/ui/tfrmaddsirene.h"
#include "operations/operationpool.h"
#include "operations/ui/tfrmenviasetores.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

namespace q9::masterdata::ui {

using core::Translate;

namespace {

// Shorthand for translating a UTF-8 literal, used for captions that contain accented characters.
QString T(const char *text)
{
    return Translate(QString::fromUtf8(text));
}

// Turns the per-day flags into the indices that are set for DayCodes::shortNames; for example,
// flags set at 1 and 3 give {1, 3}.
QList<int> diasDe(const kernel::SDias &d)
{
    QList<int> out;
    for (size_t i = 0; i < d.size(); ++i)
        if (d[i])
            out.append(int(i));
    return out;
}

} // namespace

TfrmAcionamentos::TfrmAcionamentos(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                   operations::OperationPool &pool, db::TdmMain &dm,
                                   operations::TransferWindowControl *window, int code, QWidget *parent)
    : QDialog(parent), m_registry(registry), m_kernel(kernel), m_pool(pool), m_dm(dm), m_window(window), m_code(code),
      m_store(dm)
{
    setObjectName(QStringLiteral("frmAcionamentos"));
    // The title and the send/receive visibility depend on this registry record. With no record,
    // the title gets an empty name and the transfer buttons stay hidden.
    const std::optional<device::TThreadData> rec = registry.snapshot(code);
    setWindowTitle(core::TranslateFill(QStringLiteral("Acionamentos - [%s]"), {rec ? rec->description : QString()}));
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("lvAcionamentos"));
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({T("Horário"), T("Dias"), T("Tempo")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto *novo = new QPushButton(T("Novo"), this);
    novo->setObjectName(QStringLiteral("btnNovo"));
    auto *alterar = new QPushButton(T("Alterar"), this);
    alterar->setObjectName(QStringLiteral("btnAlterar"));
    auto *excluir = new QPushButton(T("Excluir"), this);
    excluir->setObjectName(QStringLiteral("btnExcluir"));
    m_btnEnviar = new QPushButton(T("Enviar"), this);
    m_btnEnviar->setObjectName(QStringLiteral("btnEnviar"));
    m_btnReceber = new QPushButton(T("Receber"), this);
    m_btnReceber->setObjectName(QStringLiteral("btnReceber"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));

    // Send and receive are offered only when the device's format has room for an activations
    // sector; otherwise they are hidden and the message at the end of the constructor is shown.
    const bool setor = rec && kernel::ModelTable::CapacidadeSetor(rec->format, kernel::SetorAcionamentos) > 0;
    m_btnEnviar->setVisible(setor);
    m_btnReceber->setVisible(setor);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {novo, alterar, excluir, m_btnEnviar, m_btnReceber})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);

    connect(novo, &QPushButton::clicked, this, [this] { edita(true); });
    connect(alterar, &QPushButton::clicked, this, [this] { edita(false); });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { edita(false); });
    connect(excluir, &QPushButton::clicked, this, &TfrmAcionamentos::exclui);
    connect(m_btnEnviar, &QPushButton::clicked, this, &TfrmAcionamentos::envia);
    connect(m_btnReceber, &QPushButton::clicked, this, &TfrmAcionamentos::recebe);
    // Delete removes the selected rows, and Ctrl+A selects every row so they can all be deleted in
    // one go.
    connect(new QShortcut(QKeySequence(Qt::Key_Delete), this), &QShortcut::activated, this, &TfrmAcionamentos::exclui);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this), &QShortcut::activated, m_table,
            &QTableWidget::selectAll);
    // Loaded only after m_table exists, because carrega fills it.
    carrega();
    if (!setor)
        core::fncMensagem(QStringLiteral("Para enviar os dados será necessário formatar o equipamento"),
                          core::BoxKind::InfoOk);
}

void TfrmAcionamentos::carrega()
{
    const db::ReadResult<QList<TItemAciona>> r = m_store.Carrega(m_code);
    // m_items is replaced as a whole and the row count set to match, so table row i always shows
    // m_items[i].
    m_items = r.value;
    m_table->setRowCount(int(m_items.size()));
    for (int i = 0; i < m_items.size(); ++i) {
        const TItemAciona &a = m_items.at(i);
        m_table->setItem(i, 0, new QTableWidgetItem(a.Horario.toString(QStringLiteral("HH:mm"))));
        m_table->setItem(i, 1, new QTableWidgetItem(core::DayCodes::shortNames(diasDe(a.Dias))));
        m_table->setItem(i, 2, new QTableWidgetItem(QString::number(a.Segundos)));
    }
}

bool TfrmAcionamentos::grava(const TItemAciona &item)
{
    // A duplicate is reported apart from a failed write. A duplicate shows a warning box and a
    // failure only sets the status text. In both cases the table is left as it was, and false
    // makes edita reopen the editor.
    const AcionamentosStore::Gravacao g = m_store.Grava(m_code, item);
    if (g.duplicado) {
        core::fncMensagem(kAcionamentoDuplicado, core::BoxKind::WarningOk);
        return false;
    }
    if (!g.result) {
        m_status->setText(T("Falha ao salvar"));
        return false;
    }
    carrega();
    return true;
}

void TfrmAcionamentos::edita(bool novo)
{
    // Alterar needs a current row that indexes m_items. Novo ignores the selection and starts from
    // an empty item timed at the current time.
    const int row = m_table->currentRow();
    if (!novo && (row < 0 || row >= m_items.size()))
        return;
    TItemAciona base = novo ? TItemAciona{} : m_items.at(row);
    if (novo)
        base.Horario = QTime::currentTime();
    TfrmAddSirene dlg(base, this);
    // The same dialog object is run again after a refused save, so the user can correct the entry;
    // cancelling ends the loop without saving.
    while (dlg.exec() == QDialog::Accepted)
        if (grava(dlg.item()))
            return;
}

void TfrmAcionamentos::exclui()
{
    QList<int> codes;
    // Every selected row is collected by its stored Code, so a multi-row selection is deleted in
    // one Exclui call.
    for (const QModelIndex &i : m_table->selectionModel()->selectedRows())
        codes.append(m_items.at(i.row()).Code);
    // Nothing happens with an empty selection, or unless the user answers Yes.
    if (codes.isEmpty()
        || core::fncMensagem(QStringLiteral("Deseja realmente excluir este(s) acionamento(s)?"), core::BoxKind::InfoYesNo)
               != core::BoxButton::Yes)
        return;
    if (!m_store.Exclui(codes))
        m_status->setText(T("Falha ao salvar"));
    // The list is reloaded even after a failure, so the table shows what the store holds.
    carrega();
}

void TfrmAcionamentos::envia()
{
    transfere(true);
}

void TfrmAcionamentos::recebe()
{
    transfere(false);
}

void TfrmAcionamentos::transfere(bool enviar)
{
    // A fresh snapshot is taken on each request. While a transfer is running, or if the device is
    // no longer registered, the request is ignored.
    const std::optional<device::TThreadData> rec = m_registry.snapshot(m_code);
    if (m_ocupado || !rec)
        return;
    m_ocupado = true;
    m_btnEnviar->setEnabled(false);
    m_btnReceber->setEnabled(false);
    // The worker writes the outcome into this shared result and the completion callback reads it,
    // so it stays alive for both lambdas. The kernel and window are captured as pointers and the
    // device record by value, so the worker never reads dialog members.
    auto result = std::make_shared<operations::TransferResult>();
    kernel::TKernel *kernel = &m_kernel;
    operations::TransferWindowControl *window = m_window;
    const device::TThreadData device = *rec;
    m_pool.enqueue(
        operations::OperationPool::chave(m_code, device.threadIndex),
        [result, kernel, window, device, enviar](db::TdmMain &dm) {
            *result = enviar ? EnviaAcionamentos(*kernel, dm, device, window)
                             : RecebeAcionamentos(*kernel, dm, device, window);
        },
        this, [this, result, enviar] {
            // Runs with the dialog as context once the job ends. It clears the busy flag,
            // re-enables both buttons and shows the result text. A receive also reloads the list
            // from the store before emitting recebido.
            m_ocupado = false;
            m_btnEnviar->setEnabled(true);
            m_btnReceber->setEnabled(true);
            m_status->setText(result->mostrado());
            if (enviar) {
                Q_EMIT enviado(result->ok);
            } else {
                carrega();
                Q_EMIT recebido(result->ok);
            }
        });
}

void TfrmAcionamentos::reject()
{
    // While a transfer runs, reject is ignored, so Esc and the close button leave the dialog open
    // until the completion callback has run.
    if (!m_ocupado)
        QDialog::reject();
}

TfrmAcionamentos *TfrmAcionamentos::executa(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                            operations::OperationPool &pool, db::TdmMain &dm,
                                            operations::TransferWindowControl *window, int code, QWidget *parent)
{
    // Non-modal variant: Qt deletes the form when it closes, so the returned pointer is valid only
    // until then.
    auto *form = new TfrmAcionamentos(registry, kernel, pool, dm, window, code, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

void TfrmAcionamentos::registraReenvio(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                       operations::OperationPool &pool, db::TdmMain &dm,
                                       operations::TransferWindowControl *window)
{
    // The registered opener builds the dialog on the stack and runs it modally. It returns true if
    // any send in that session reported ok, even if a later one failed. The captured references
    // must outlive every call of the opener.
    operations::ui::registerSectorDialog(operations::ui::SectorKind::Acionamentos,
                                         [&registry, &kernel, &pool, &dm, window](int code, QWidget *parent) {
        TfrmAcionamentos form(registry, kernel, pool, dm, window, code, parent);
        bool sent = false;
        connect(&form, &TfrmAcionamentos::enviado, &form, [&sent](bool ok) { sent = sent || ok; });
        form.exec();
        return sent;
    });
}

} // namespace q9::masterdata::ui
