/*
 * Turns a numeric error code from the device library into a fixed Portuguese description for the
 * user. It takes a plain int rather than the enum, so codes arriving in answer frames can be
 * passed in unchanged, and any number it does not know still gets a readable text.
 */
#include "kernel/errorcodes.h"

namespace q9::kernel {

QString descricaoErro(int code)
{
    // The switch has no default: each listed code returns its own literal here, and any other int,
    // negative ones included, falls through to the generic text below.
    switch (code) {
    case ErroNenhum: return QStringLiteral("Operação realizada com sucesso");
    case ErroDesconectado: return QStringLiteral("Equipamento desconectado");
    case ErroTempoEsgotado: return QStringLiteral("Tempo de resposta do equipamento esgotado");
    case ErroComunicacao: return QStringLiteral("Falha de comunicação com o equipamento");
    case ErroCanalInvalido: return QStringLiteral("Equipamento não adicionado");
    case ErroParametro: return QStringLiteral("Parâmetro inválido");
    case ErroCanalOcupado: return QStringLiteral("Equipamento ocupado com outra operação");
    case ErroRespostaInvalida: return QStringLiteral("Resposta inválida do equipamento");
    case ErroNaoSuportado: return QStringLiteral("Comando não suportado pelo equipamento");
    case ErroPortaIndisponivel: return QStringLiteral("Porta de comunicação indisponível");
    case ErroSetorCheio: return QStringLiteral("Capacidade do setor excedida");
    case ErroSetorInexistente: return QStringLiteral("Formatação inválida no equipamento");
    case ErroArquivoInvalido: return QStringLiteral("Arquivo inválido");
    case ErroGravacaoArquivo: return QStringLiteral("Falha ao gravar arquivo");
    case ErroModeloIncompativel: return QStringLiteral("Arquivo de outro modelo de equipamento");
    case ErroSemRequisicao: return QStringLiteral("Nenhuma requisição pendente");
    case ErroSemPacote: return QStringLiteral("Nenhum pacote recebido");
    case ErroVersaoProtocolo: return QStringLiteral("Versão de protocolo incompatível");
    case ErroRespostaAtrasada: return QStringLiteral("Resposta enviada após o tempo limite do equipamento");
    case ErroUsuarioInexistente: return QStringLiteral("Usuário não cadastrado no equipamento");
    case ErroUsuarioExistente: return QStringLiteral("Usuário já cadastrado no equipamento");
    case ErroUsuarioRecusado: return QStringLiteral("Usuário recusado pelo equipamento");
    case ErroSemEventos: return QStringLiteral("Nenhum evento encontrado");
    case ErroColetaEmAndamento: return QStringLiteral("Coleta já em andamento");
    case ErroColetaCancelada: return QStringLiteral("Coleta cancelada");
    case ErroReiniciarColeta: return QStringLiteral("Reiniciar coleta");
    case ErroColetaParcial: return QStringLiteral("Coleta parcial");
    case ErroMemoriaInsuficiente: return QStringLiteral("Memória insuficiente no equipamento");
    case ErroOperacaoRecusada: return QStringLiteral("Operação recusada pelo equipamento");
    case ErroPacoteJaApagado: return QStringLiteral("Pacote já apagado");
    // Codes 405, 601, 602 and 700 lie outside the 0–29 run, and the switch matches them by their
    // exact values.
    case ErroImagemIncompativel:
        return QStringLiteral("Tamanho da imagem incompatível com a capacidade de memória do cartucho");
    case ErroLimiteTemplates: return QStringLiteral("Limite de templates atingido");
    case ErroTemplateCorrompido: return QStringLiteral("Template corrompido");
    case ErroDigitosBloqueados:
        return QStringLiteral("O equipamento não permite alterar a quantidade de dígitos do crachá");
    }
    // Fallback for unlisted codes, which embeds the number: for example, code 42 yields "Erro
    // desconhecido (42)".
    return QStringLiteral("Erro desconhecido (%1)").arg(code);
}

} // namespace q9::kernel
