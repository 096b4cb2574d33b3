/*
 * Shows and edits the access codes of a device in a CodigosView. The view first shows the stored
 * record's facility[0], and a read through LeCodigosAcesso starts at once to replace it. Send runs
 * EnviaCodigosAcesso with the list the view holds when clicked. Receive runs RecebeCodigosAcesso
 * and replaces the view only on success. Send and receive both reload the device's registry entry
 * whatever the outcome, and the opening read reloads it only when it returned a list.
 */
#include "devicesetup/ui/tfrmpravo.h"

#include "core/translate.h"
#include "device/deviceregistry.h"
#include "devicesetup/codigosacesso.h"
#include "devicesetup/ui/codigosview.h"

#include <QVBoxLayout>

namespace q9::devicesetup::ui {

namespace {
// Bundles the transfer result with the list it filled, because run carries a single value.
struct Lidos
{
    operations::TransferResult r;
    ListaCodigos lista;
};
} // namespace

TfrmPravo::TfrmPravo(const DeviceAccess &access, int deviceCode, QWidget *parent)
    : DeviceDialog(access, deviceCode, QStringLiteral("TfrmPravo"), parent)
{
    setWindowTitle(core::TranslateFill(QStringLiteral("Códigos de acesso do %s"),
                                       {NomeModeloAcesso(device().configuration.Modelo)}));
    auto *layout = new QVBoxLayout(this);
    m_codigos = new CodigosView(CodigosView::Entrada::CaixaDeTexto, this);
    // The stored codes give the view content before the opening read answers.
    m_codigos->setLista(ListaCodigos(device().facility[0]));
    layout->addWidget(m_codigos);

    const DeviceAccess a = m_access;
    addSendReceive(
        layout,
        [this, a] {
            run<operations::TransferResult>(
                [a, d = device(), lista = m_codigos->lista()](db::TdmMain &dm) {
                    return EnviaCodigosAcesso(a.kernel, dm, d, lista, a.window);
                },
                [this](const operations::TransferResult &r) {
                    // The registry is reloaded even when the send failed.
                    m_access.registry.reload(m_code);
                    setStatus(r.texto);
                });
        },
        [this, a] {
            run<Lidos>(
                [a, d = device()](db::TdmMain &dm) {
                    Lidos l;
                    l.r = RecebeCodigosAcesso(a.kernel, dm, d, l.lista, a.window);
                    return l;
                },
                [this](const Lidos &l) {
                    // On failure the view keeps what the user had typed.
                    if (l.r.ok)
                        m_codigos->setLista(l.lista);
                    m_access.registry.reload(m_code);
                    setStatus(l.r.texto);
                });
        });
    addStatus(layout);

    // The codes are read once on opening, without an operation; when every
    // attempt fails the list stays as stored.
    run<std::optional<ListaCodigos>>([a, d = device()](db::TdmMain &dm) { return LeCodigosAcesso(a.kernel, dm, d); },
                                     [this](const std::optional<ListaCodigos> &lista) {
                                         // An empty result leaves the view and the registry
                                         // untouched.
                                         if (lista) {
                                             m_codigos->setLista(*lista);
                                             m_access.registry.reload(m_code);
                                         }
                                     });
}

void TfrmPravo::executa(const DeviceAccess &access, int deviceCode, QWidget *parent)
{
    TfrmPravo dialog(access, deviceCode, parent);
    dialog.exec();
}

} // namespace q9::devicesetup::ui
