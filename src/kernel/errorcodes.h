#pragma once

#include <QString>

namespace q9::kernel {

// Error codes of the device library. The program interprets 18-29, 405,
// 601, 602 and 700 by number; the others name our own failures. The same
// numbers travel in answer frames, so the device side reports with them too.
enum ErrorCode : int {
    ErroNenhum = 0,
    ErroDesconectado = 1,          // channel switched off with DefineConectado
    ErroTempoEsgotado = 2,         // no answer within the time-out
    ErroComunicacao = 3,           // transport failed or closed
    ErroCanalInvalido = 4,         // unknown threadIndex
    ErroParametro = 5,             // argument out of range
    ErroCanalOcupado = 6,          // another thread's call is running on the channel
    ErroRespostaInvalida = 7,      // answer malformed or of the wrong kind
    ErroNaoSuportado = 8,          // the model has no such command
    ErroPortaIndisponivel = 9,     // port or folder cannot be opened
    ErroSetorCheio = 10,           // the sector of the device format is full
    ErroSetorInexistente = 11,     // the device format has no such sector
    ErroArquivoInvalido = 12,      // import file unreadable or not ours
    ErroGravacaoArquivo = 13,      // a file could not be written
    ErroModeloIncompativel = 14,   // configuration file of another model
    ErroSemRequisicao = 15,        // LeRequisicao/EnviaResposta without a request
    ErroSemPacote = 16,            // ProximoRegistro/ApagaPacote without RecebePacote
    ErroVersaoProtocolo = 17,      // the peer speaks another protocol version
    ErroRespostaAtrasada = 18,     // the online answer came too late
    ErroUsuarioInexistente = 19,   // user not on the device
    ErroUsuarioExistente = 20,     // user already on the device
    ErroUsuarioRecusado = 21,      // the device refused the user
    ErroSemEventos = 22,           // event collection found no event
    ErroColetaEmAndamento = 23,    // an event collection is already running
    ErroColetaCancelada = 24,      // event collection aborted
    ErroReiniciarColeta = 25,      // the device asks to start the collection over
    ErroColetaParcial = 26,        // event collection ended early; file holds what came
    ErroMemoriaInsuficiente = 27,  // records present / no room for the operation
    ErroOperacaoRecusada = 28,     // the device refused the command
    ErroPacoteJaApagado = 29,      // nothing left to delete: counts as success
    ErroImagemIncompativel = 405,  // USB image size does not fit the cartridge
    ErroLimiteTemplates = 601,     // matching store full
    ErroTemplateCorrompido = 602,  // template text cannot be decoded
    ErroDigitosBloqueados = 700,   // device locks its badge-digit settings
};

// The text DescricaoErro gives for a code; unknown codes get a generic text
// that names the number.
QString descricaoErro(int code);

} // namespace q9::kernel
