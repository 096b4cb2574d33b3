#include "app/droppolicy.h"

#include "core/translate.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"

namespace q9::app {

using operations::TipoCopia;

namespace {

bool accessPair(int model) { return model == kernel::ModeloSenvia || model == kernel::ModeloPravo; }

QString tr(const char *text) { return core::Translate(QString::fromUtf8(text)); }

} // namespace

bool DropPolicy::modelosCompativeis(const device::TThreadData &a, const device::TThreadData &b)
{
    if (accessPair(a.configuration.Modelo) && accessPair(b.configuration.Modelo))
        return true;
    return a.fncNomeModelo() == b.fncNomeModelo();
}

QString DropPolicy::recusa(TipoCopia kind, const device::TThreadData &source, const device::TThreadData *target)
{
    // Tested in this order, so the first reason that applies is the one shown.
    if (!target)
        return tr("Arraste e solte no equipamento de destino");
    if (target->code == source.code)
        return tr("Este equipamento é a fonte da configuração");
    if (!modelosCompativeis(source, *target))
        return tr("Você pode arrastar somente para o mesmo modelo");
    if (!target->connected)
        return tr("O Equipamento de destino deve estar conectado");
    if (target->flags->collecting.load())
        return tr("O equipamento de destino está realizando coleta");
    if (source.fncCatraca() != target->fncCatraca())
        return tr("Não é possível enviar de catraca para relógio ou relógio para catraca");
    if (kind == TipoCopia::Funcoes && target->fncFuncoesEspecificas())
        return tr("O equipamento destino não pode ter funções específicas");
    if (kind == TipoCopia::ListaAcesso && target->configuration.NumDigitos < source.configuration.NumDigitos)
        return tr("O equipamento destino não suporta a quantidade de dígitos da lista de acesso");
    return {};
}

QString DropPolicy::resultado(TipoCopia kind, const operations::CopyOutcome &outcome)
{
    const bool ok = outcome.ok;
    switch (kind) {
    case TipoCopia::Configuracao:
        return ok ? tr("Configuração enviada com sucesso.") : tr("Falha ao enviar configuração.");
    case TipoCopia::Formatacao:
        return ok ? tr("Formatação enviada com sucesso.") : tr("Falha ao enviar formatação.");
    case TipoCopia::MensagensPadrao:
        return ok ? tr("Mensagens Padrão enviadas com sucesso.") : tr("Falha ao enviar mensagens padrão.");
    case TipoCopia::Funcoes:
        return ok ? tr("Funções enviadas com sucesso.") : tr("Falha ao enviar funções.");
    case TipoCopia::Acionamentos:
        return ok ? tr("Acionamentos enviados com sucesso.") : tr("Falha ao enviar acionamentos.");
    case TipoCopia::ListaAcesso:
        return ok ? tr("Lista de Acesso enviada com sucesso.")
                  : tr("Falha ao enviar lista de acesso: ")
                        + core::Translate(kernel::TKernel::DescricaoErro(outcome.erro));
    case TipoCopia::CodigosFacility:
        return ok ? tr("Facility codes enviados com sucesso.")
                  : tr("Falha ao enviar facility codes. Certifique-se de que a leitora de proximidade está "
                       "funcionando corretamente.");
    case TipoCopia::ListaUsuarios:
        return ok ? tr("Lista de usuários clonada.") : tr("Falha ao clonar lista de usuários.");
    }
    return {};
}

} // namespace q9::app
