/*
 * Edits a device's three default messages (standard, entry and exit), each on its own TfrmDisplay
 * tab. Send packs the three into an SMsgPadrao and runs MsgPadrao::envia as a transfer. Receive
 * fills a shared SMsgPadrao on the worker and loads the tabs only if the transfer reports success.
 * The first contents come from the registry's record for the device, when there is one.
 */
#include "masterdata/ui/tfrmmsgpadrao.h"

#include "core/translate.h"
#include "device/deviceregistry.h"
#include "masterdata/displaymessage.h"
#include "masterdata/msgpadrao.h"
#include "masterdata/ui/tfrmdisplay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

TfrmMsgPadrao::TfrmMsgPadrao(DeviceListAccess access, int code, QWidget *parent)
    : DeviceListDialog(access, code, parent)
{
    setObjectName(QStringLiteral("frmMsgPadrao"));
    setWindowTitle(core::TranslateFill(QStringLiteral("Mensagem Padrão - [%s]"), {descricao()}));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    m_padrao = new TfrmDisplay(DisplayMessage::estilosPadrao(), false, this);
    m_entrada = new TfrmDisplay(DisplayMessage::estilosEntradaSaida(), true, this);
    m_saida = new TfrmDisplay(DisplayMessage::estilosEntradaSaida(), true, this);
    m_padrao->setObjectName(QStringLiteral("dspPadrao"));
    m_entrada->setObjectName(QStringLiteral("dspEntrada"));
    m_saida->setObjectName(QStringLiteral("dspSaida"));
    tabs->addTab(m_padrao, Translate(QStringLiteral("Padrão")));
    tabs->addTab(m_entrada, Translate(QStringLiteral("Entrada")));
    tabs->addTab(m_saida, Translate(QStringLiteral("Saída")));
    layout->addWidget(tabs);
    auto *row = new QHBoxLayout;
    adicionaBotoes(
        row,
        [this] {
            // m is captured by value, so the worker sends a snapshot of the tabs taken at click
            // time; later edits do not reach it.
            kernel::SMsgPadrao m;
            m.Padrao = m_padrao->mensagem();
            m.Entrada = m_entrada->mensagem();
            m.Saida = m_saida->mensagem();
            // The worker lambda captures the kernel and window pointers instead of this, so it
            // never touches the dialog.
            kernel::TKernel *k = &m_access.kernel;
            operations::TransferWindowControl *w = m_access.window;
            transfere(kEnviandoMsgPadrao, true, [k, w, m](db::TdmMain &dm, device::TThreadData &d) {
                return MsgPadrao::envia(*k, dm, d, m, w);
            });
        },
        [this] {
            // The shared_ptr keeps the received struct alive for both lambdas: the worker writes
            // it and the completion handler reads it.
            auto received = std::make_shared<kernel::SMsgPadrao>();
            kernel::TKernel *k = &m_access.kernel;
            operations::TransferWindowControl *w = m_access.window;
            transfere(kRecebendoMsgPadrao, false,
                      [k, w, received](db::TdmMain &dm, device::TThreadData &d) {
                          return MsgPadrao::recebe(*k, dm, d, w, received.get());
                      },
                      [this, received](const operations::TransferResult &r) {
                          // A failed receive leaves the three tabs unchanged.
                          if (r.ok)
                              carrega(*received);
                      });
        });
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(m_status);
    // The number of a device on a shared line is chosen on its worker, before each transfer.
    if (const device::TThreadData *rec = m_access.registry.record(code))
        carrega(rec->msgPadrao);
}

// Replaces the contents of all three tabs at once.
void TfrmMsgPadrao::carrega(const kernel::SMsgPadrao &m)
{
    m_padrao->setMensagem(m.Padrao);
    m_entrada->setMensagem(m.Entrada);
    m_saida->setMensagem(m.Saida);
}

void TfrmMsgPadrao::executa(DeviceListAccess access, int code, QWidget *parent)
{
    abre<TfrmMsgPadrao>(access, code, parent);
}

} // namespace q9::masterdata::ui
