/*
 * Judges drag-and-drop copies between devices: recusa returns the first reason, as translated
 * text, why a data kind cannot be dropped on the hovered device, and an empty string means the
 * drop is accepted. resultado turns a finished copy's outcome into its translated status line, one
 * success and one failure text per kind.
 */
#include "app/droppolicy.h"

#include "core/translate.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"

namespace q9::app {

using core::Translate;
using operations::TipoCopia;

namespace {

// Exactly the two named models; a model between them does not count.
bool accessPair(int model) { return model == kernel::ModeloSenvia || model == kernel::ModeloPravo; }

} // namespace

bool DropPolicy::modelosCompativeis(const device::TThreadData &a, const device::TThreadData &b)
{
    // A pair of these two models is compatible even when their model names differ; every other
    // pair must report the same fncNomeModelo.
    if (accessPair(a.configuration.Modelo) && accessPair(b.configuration.Modelo))
        return true;
    return a.fncNomeModelo() == b.fncNomeModelo();
}

QString DropPolicy::recusa(TipoCopia kind, const device::TThreadData &source, const device::TThreadData *target)
{
    // Tested in this order, so the first reason that applies is the one shown.
    if (!target)
        return Translate(QStringLiteral("Arraste e solte no equipamento de destino"));
    // Dropping onto the source itself is refused before any model check.
    if (target->code == source.code)
        return Translate(QStringLiteral("Este equipamento é a fonte da configuração"));
    if (!modelosCompativeis(source, *target))
        return Translate(QStringLiteral("Você pode arrastar somente para o mesmo modelo"));
    // Connection and collection are checked on the target only; the source's state is not looked
    // at here.
    if (!target->connected)
        return Translate(QStringLiteral("O Equipamento de destino deve estar conectado"));
    if (target->flags->collecting.load())
        return Translate(QStringLiteral("O equipamento de destino está realizando coleta"));
    // Source and target must agree on being a turnstile, whatever the kind being copied.
    if (source.fncCatraca() != target->fncCatraca())
        return Translate(QStringLiteral(
            "Não é possível enviar de catraca para relógio ou relógio para catraca"));
    // Only function copies check specific functions, and only on the target.
    if (kind == TipoCopia::Funcoes && target->fncFuncoesEspecificas())
        return Translate(QStringLiteral("O equipamento destino não pode ter funções específicas"));
    // The target must take at least as many digits as the source: a source with 6 onto a target
    // with 4 is refused, equal counts pass.
    if (kind == TipoCopia::ListaAcesso && target->configuration.NumDigitos < source.configuration.NumDigitos)
        return Translate(QStringLiteral(
            "O equipamento destino não suporta a quantidade de dígitos da lista de acesso"));
    return {};
}

QString DropPolicy::resultado(TipoCopia kind, const operations::CopyOutcome &outcome)
{
    const bool ok = outcome.ok;
    switch (kind) {
    case TipoCopia::Configuracao:
        return ok ? Translate(QStringLiteral("Configuração enviada com sucesso."))
                  : Translate(QStringLiteral("Falha ao enviar configuração."));
    case TipoCopia::Formatacao:
        return ok ? Translate(QStringLiteral("Formatação enviada com sucesso."))
                  : Translate(QStringLiteral("Falha ao enviar formatação."));
    case TipoCopia::MensagensPadrao:
        return ok ? Translate(QStringLiteral("Mensagens Padrão enviadas com sucesso."))
                  : Translate(QStringLiteral("Falha ao enviar mensagens padrão."));
    case TipoCopia::Funcoes:
        return ok ? Translate(QStringLiteral("Funções enviadas com sucesso."))
                  : Translate(QStringLiteral("Falha ao enviar funções."));
    case TipoCopia::Acionamentos:
        return ok ? Translate(QStringLiteral("Acionamentos enviados com sucesso."))
                  : Translate(QStringLiteral("Falha ao enviar acionamentos."));
    case TipoCopia::ListaAcesso:
        // Only the access-list failure appends the kernel's translated description of the error
        // code after its fixed prefix.
        return ok ? Translate(QStringLiteral("Lista de Acesso enviada com sucesso."))
                  : Translate(QStringLiteral("Falha ao enviar lista de acesso: "))
                        + Translate(kernel::TKernel::DescricaoErro(outcome.erro));
    case TipoCopia::CodigosFacility:
        return ok ? Translate(QStringLiteral("Facility codes enviados com sucesso."))
                  : Translate(QStringLiteral("Falha ao enviar facility codes. Certifique-se de que a "
                                             "leitora de proximidade está funcionando corretamente."));
    case TipoCopia::ListaUsuarios:
        return ok ? Translate(QStringLiteral("Lista de usuários clonada."))
                  : Translate(QStringLiteral("Falha ao clonar lista de usuários."));
    }
    // Reached for a kind value outside the listed cases, giving an empty status text.
    return {};
}

} // namespace q9::app
