#pragma once

#include <QString>
#include <cstdint>

namespace q9::kernel::protocol {

// The message catalogue: one opcode per device operation (sent as a Request,
// answered with the same opcode as an Answer) and one per unsolicited device
// message (Event). Payload contents per opcode are in docs/protocol.md;
// numbers never change once released, new ones are appended.
enum class Opcode : quint16 {
    // Line and session, 0x00xx
    Hello = 0x0001,               // -> u8 version; <- u8 version, i32 model, str firmware, i32 number
    Ping = 0x0002,                // keep-alive; <- nothing
    AlteraVelocidade = 0x0003,    // -> i32 code
    DetectaVelocidade = 0x0004,   // <- i32 code
    IniciaOperacao = 0x0005,      // device shows "busy" (no payload)
    FinalizaOperacao = 0x0006,

    // Single commands, 0x01xx
    EnviaBip = 0x0101,            // -> i32 0 released / 1 denied
    EnviaDataHora = 0x0102,       // -> QDateTime
    EnviaDataHoraVerao = 0x0103,  // -> SDataHora
    RecebeDataHora = 0x0104,      // <- SDataHora
    RecebeStatusCatraca = 0x0105, // <- SStatusCatraca
    EnviaStatusCatraca = 0x0106,  // -> SStatusCatraca
    EnviaControlador = 0x0107,    // -> i32 controller, SControlador
    RecebeControlador = 0x0108,   // -> i32 controller; <- SControlador
    EnviaInterface = 0x0109,      // -> i32 number, SCodigosSeguranca
    RecebeInterface = 0x010A,     // -> i32 number; <- SCodigosSeguranca
    AcionaRele = 0x010B,          // -> i32 controller, i32 packed times

    // Records and storage media, 0x02xx
    QuantidadeRegistros = 0x0201,      // <- i32 n
    VerificaRegistros = 0x0202,        // <- i32 n
    VerificaRegistrosCatraca = 0x0203, // <- i32 n
    RecebePacote = 0x0204,             // -> i32 max; <- list<SRegistro>
    ApagaPacote = 0x0205,              // -> u64 last sequence of the packet
    RecuperaRegistros = 0x0206,
    AfdInicio = 0x0207,                // -> bool filtered, QDateTime start; <- i64 bytes
    AfdBloco = 0x0208,                 // -> i64 offset; <- bytes, i32 events, bool last
    AbortaColeta = 0x0209,
    BackupCartucho = 0x020A,           // <- bytes image
    BackupUsb = 0x020B,                // <- bytes image
    RestauraUsb = 0x020C,              // -> bytes image

    // Format and configuration, 0x03xx
    RecebeFormato = 0x0301,       // <- SFormato
    FormataEquipamento = 0x0302,  // -> SFormato
    RecebeConfiguracao = 0x0303,  // <- SConfiguracao
    EnviaConfiguracao = 0x0304,   // -> SConfiguracao
    RecebeConfigBio = 0x0305,     // <- SConfigBio
    EnviaConfigBio = 0x0306,      // -> SConfigBio
    RecebeConfigBioEx = 0x0307,   // <- SConfigBioEx
    EnviaConfigBioEx = 0x0308,    // -> SConfigBioEx
    EnviaEmpregador = 0x0309,     // -> SEmpregador
    RecebeEmpregador = 0x030A,    // <- SEmpregador

    // Master-data lists, 0x04xx: Envia -> list; Recebe <- list
    EnviaListaAcesso = 0x0401,
    RecebeListaAcesso = 0x0402,
    EnviaPeriodos = 0x0403,
    RecebePeriodos = 0x0404,
    EnviaHorarios = 0x0405,       // -> list<str> schedules, list<SEscala> scales
    RecebeHorarios = 0x0406,
    EnviaAcionamentos = 0x0407,
    RecebeAcionamentos = 0x0408,
    EnviaFuncoes = 0x0409,        // -> list<SFuncao>
    RecebeFuncoes = 0x040A,
    EnviaFuncoesEsp = 0x040B,     // -> list<SUsuarioFuncoesEsp>
    RecebeFuncoesEsp = 0x040C,
    EnviaFeriados = 0x040D,       // -> list<QDate>
    RecebeFeriados = 0x040E,
    EnviaMsgPadrao = 0x040F,      // -> SMsgPadrao
    RecebeMsgPadrao = 0x0410,
    EnviaMsgEspecificas = 0x0411, // -> list<SMsgEspecifica>
    RecebeMsgEspecificas = 0x0412,
    EnviaUsuario = 0x0413,        // -> SUsuarioEquipamento
    RecebeUsuarios = 0x0414,      // -> int first; <- int total, list<SUsuarioEquipamento> (a page)

    // Fingerprint users, 0x05xx
    DefineCapacidadeLista = 0x0501,  // -> i32 capacity
    EspacoDisponivelBio = 0x0502,    // <- i32
    QuantidadeUsuariosBio = 0x0503,  // <- i32
    ListaUsuariosBio = 0x0504,       // <- list<SUsuarioBioEx> (no templates)
    RecebeUsuarioBio = 0x0505,       // -> str key; <- bool exists, SUsuarioBioEx
    RecebeTemplate = 0x0506,         // -> str key; <- STemplateQ9
    EnviaTemplate = 0x0507,          // -> STemplateQ9
    EnviaUsuarioBio = 0x0508,        // -> bool first; <- bool more, SUsuarioBioEx
    ApagaUsuarioBio = 0x0509,        // -> str key, bool master
    ApagaTodosUsuariosBio = 0x050A,

    // Unsolicited device messages (FrameKind::Event), 0x80xx
    EvRegistro = 0x8001,          // an online request: SRegistro; answered by EnviaResposta
    EnviaResposta = 0x8002,       // Request -> u32 request id, SResposta; Answer status 18 = too late
    EvStatus = 0x8003,            // i32 device id, i32 status
    EvExistOff = 0x8004,          // i32 records waiting, u8 device number
    EvImagemDsp = 0x8005,         // str image
    EvOperacao = 0x8006,          // bool result, i32 code, str param
};

QString opcodeName(Opcode op);
// True for numbers of the catalogue (a peer's unknown opcode is answered with
// ErroNaoSuportado).
bool isKnownOpcode(quint16 op);

} // namespace q9::kernel::protocol
