/*
 * Gives each catalogued opcode a printable name and tells catalogued numbers from others. Both
 * functions switch over the same enumerators without a default, so an opcode added to the enum
 * must be added to both lists. Any number outside them leaves the switch and reaches the code
 * after it.
 */
#include "kernel/protocol/opcodes.h"

namespace q9::kernel::protocol {

QString opcodeName(Opcode op)
{
    // The name is the enumerator's own spelling, so a logged name can be searched for directly in
    // the catalogue.
    switch (op) {
    // The cases follow the enum's order group by group: line and session, single commands,
    // records, format and configuration, lists, fingerprint users, events.
    case Opcode::Hello: return QStringLiteral("Hello");
    case Opcode::Ping: return QStringLiteral("Ping");
    case Opcode::AlteraVelocidade: return QStringLiteral("AlteraVelocidade");
    case Opcode::DetectaVelocidade: return QStringLiteral("DetectaVelocidade");
    case Opcode::IniciaOperacao: return QStringLiteral("IniciaOperacao");
    case Opcode::FinalizaOperacao: return QStringLiteral("FinalizaOperacao");
    case Opcode::EnviaBip: return QStringLiteral("EnviaBip");
    case Opcode::EnviaDataHora: return QStringLiteral("EnviaDataHora");
    case Opcode::EnviaDataHoraVerao: return QStringLiteral("EnviaDataHoraVerao");
    case Opcode::RecebeDataHora: return QStringLiteral("RecebeDataHora");
    case Opcode::RecebeStatusCatraca: return QStringLiteral("RecebeStatusCatraca");
    // EnviaStatusCatraca follows RecebeStatusCatraca, the reverse of the Envia-then-Recebe order
    // of the controller and interface pairs after it.
    case Opcode::EnviaStatusCatraca: return QStringLiteral("EnviaStatusCatraca");
    case Opcode::EnviaControlador: return QStringLiteral("EnviaControlador");
    case Opcode::RecebeControlador: return QStringLiteral("RecebeControlador");
    case Opcode::EnviaInterface: return QStringLiteral("EnviaInterface");
    case Opcode::RecebeInterface: return QStringLiteral("RecebeInterface");
    case Opcode::AcionaRele: return QStringLiteral("AcionaRele");
    case Opcode::QuantidadeRegistros: return QStringLiteral("QuantidadeRegistros");
    case Opcode::VerificaRegistros: return QStringLiteral("VerificaRegistros");
    case Opcode::VerificaRegistrosCatraca: return QStringLiteral("VerificaRegistrosCatraca");
    case Opcode::RecebePacote: return QStringLiteral("RecebePacote");
    case Opcode::ApagaPacote: return QStringLiteral("ApagaPacote");
    case Opcode::RecuperaRegistros: return QStringLiteral("RecuperaRegistros");
    case Opcode::AfdInicio: return QStringLiteral("AfdInicio");
    case Opcode::AfdBloco: return QStringLiteral("AfdBloco");
    case Opcode::AbortaColeta: return QStringLiteral("AbortaColeta");
    case Opcode::BackupCartucho: return QStringLiteral("BackupCartucho");
    case Opcode::BackupUsb: return QStringLiteral("BackupUsb");
    case Opcode::RestauraUsb: return QStringLiteral("RestauraUsb");
    case Opcode::RecebeFormato: return QStringLiteral("RecebeFormato");
    case Opcode::FormataEquipamento: return QStringLiteral("FormataEquipamento");
    case Opcode::RecebeConfiguracao: return QStringLiteral("RecebeConfiguracao");
    case Opcode::EnviaConfiguracao: return QStringLiteral("EnviaConfiguracao");
    case Opcode::RecebeConfigBio: return QStringLiteral("RecebeConfigBio");
    case Opcode::EnviaConfigBio: return QStringLiteral("EnviaConfigBio");
    case Opcode::RecebeConfigBioEx: return QStringLiteral("RecebeConfigBioEx");
    case Opcode::EnviaConfigBioEx: return QStringLiteral("EnviaConfigBioEx");
    // The employer pair is listed Envia first, unlike the Recebe-then-Envia pairs of format,
    // configuration and fingerprint settings above.
    case Opcode::EnviaEmpregador: return QStringLiteral("EnviaEmpregador");
    case Opcode::RecebeEmpregador: return QStringLiteral("RecebeEmpregador");
    // From 0x0401 to 0x0414, each Envia list opcode is odd and its Recebe partner is the next even
    // number, EnviaUsuario and RecebeUsuarios included.
    case Opcode::EnviaListaAcesso: return QStringLiteral("EnviaListaAcesso");
    case Opcode::RecebeListaAcesso: return QStringLiteral("RecebeListaAcesso");
    case Opcode::EnviaPeriodos: return QStringLiteral("EnviaPeriodos");
    case Opcode::RecebePeriodos: return QStringLiteral("RecebePeriodos");
    case Opcode::EnviaHorarios: return QStringLiteral("EnviaHorarios");
    case Opcode::RecebeHorarios: return QStringLiteral("RecebeHorarios");
    case Opcode::EnviaAcionamentos: return QStringLiteral("EnviaAcionamentos");
    case Opcode::RecebeAcionamentos: return QStringLiteral("RecebeAcionamentos");
    case Opcode::EnviaFuncoes: return QStringLiteral("EnviaFuncoes");
    case Opcode::RecebeFuncoes: return QStringLiteral("RecebeFuncoes");
    case Opcode::EnviaFuncoesEsp: return QStringLiteral("EnviaFuncoesEsp");
    case Opcode::RecebeFuncoesEsp: return QStringLiteral("RecebeFuncoesEsp");
    case Opcode::EnviaFeriados: return QStringLiteral("EnviaFeriados");
    case Opcode::RecebeFeriados: return QStringLiteral("RecebeFeriados");
    case Opcode::EnviaMsgPadrao: return QStringLiteral("EnviaMsgPadrao");
    case Opcode::RecebeMsgPadrao: return QStringLiteral("RecebeMsgPadrao");
    case Opcode::EnviaMsgEspecificas: return QStringLiteral("EnviaMsgEspecificas");
    case Opcode::RecebeMsgEspecificas: return QStringLiteral("RecebeMsgEspecificas");
    case Opcode::EnviaUsuario: return QStringLiteral("EnviaUsuario");
    case Opcode::RecebeUsuarios: return QStringLiteral("RecebeUsuarios");
    case Opcode::DefineCapacidadeLista: return QStringLiteral("DefineCapacidadeLista");
    case Opcode::EspacoDisponivelBio: return QStringLiteral("EspacoDisponivelBio");
    case Opcode::QuantidadeUsuariosBio: return QStringLiteral("QuantidadeUsuariosBio");
    case Opcode::ListaUsuariosBio: return QStringLiteral("ListaUsuariosBio");
    case Opcode::RecebeUsuarioBio: return QStringLiteral("RecebeUsuarioBio");
    case Opcode::RecebeTemplate: return QStringLiteral("RecebeTemplate");
    case Opcode::EnviaTemplate: return QStringLiteral("EnviaTemplate");
    case Opcode::EnviaUsuarioBio: return QStringLiteral("EnviaUsuarioBio");
    case Opcode::ApagaUsuarioBio: return QStringLiteral("ApagaUsuarioBio");
    case Opcode::ApagaTodosUsuariosBio: return QStringLiteral("ApagaTodosUsuariosBio");
    // Event numbers start at 0x8001, so bit 0x8000 is set for every opcode from here on and for
    // none above.
    case Opcode::EvRegistro: return QStringLiteral("EvRegistro");
    // EnviaResposta is numbered among the events yet carries Request and Answer frames; its name
    // here says nothing about the frame kind.
    case Opcode::EnviaResposta: return QStringLiteral("EnviaResposta");
    case Opcode::EvStatus: return QStringLiteral("EvStatus");
    case Opcode::EvExistOff: return QStringLiteral("EvExistOff");
    case Opcode::EvImagemDsp: return QStringLiteral("EvImagemDsp");
    case Opcode::EvOperacao: return QStringLiteral("EvOperacao");
    }
    // Reached only for numbers no case matches: four lower-case hex digits, zero-padded, so 0x0007
    // gives "0x0007" and 0x00AB gives "0x00ab".
    return QStringLiteral("0x%1").arg(quint16(op), 4, 16, QLatin1Char('0'));
}

bool isKnownOpcode(quint16 op)
{
    // Any quint16 may be cast to the enum, whose underlying type is quint16; the switch then
    // matches only the listed values.
    switch (static_cast<Opcode>(op)) {
    // This list must stay equal to the one in opcodeName; a number named there but missing here
    // would print a name yet count as unknown.
    case Opcode::Hello:
    case Opcode::Ping:
    case Opcode::AlteraVelocidade:
    case Opcode::DetectaVelocidade:
    case Opcode::IniciaOperacao:
    case Opcode::FinalizaOperacao:
    case Opcode::EnviaBip:
    case Opcode::EnviaDataHora:
    case Opcode::EnviaDataHoraVerao:
    case Opcode::RecebeDataHora:
    case Opcode::RecebeStatusCatraca:
    case Opcode::EnviaStatusCatraca:
    case Opcode::EnviaControlador:
    case Opcode::RecebeControlador:
    case Opcode::EnviaInterface:
    case Opcode::RecebeInterface:
    case Opcode::AcionaRele:
    // Each group is a run without gaps whose low byte starts at 01; records run 0x0201 to 0x020C,
    // so 0x020D is unknown.
    case Opcode::QuantidadeRegistros:
    case Opcode::VerificaRegistros:
    case Opcode::VerificaRegistrosCatraca:
    case Opcode::RecebePacote:
    case Opcode::ApagaPacote:
    case Opcode::RecuperaRegistros:
    case Opcode::AfdInicio:
    case Opcode::AfdBloco:
    case Opcode::AbortaColeta:
    case Opcode::BackupCartucho:
    case Opcode::BackupUsb:
    case Opcode::RestauraUsb:
    case Opcode::RecebeFormato:
    case Opcode::FormataEquipamento:
    case Opcode::RecebeConfiguracao:
    case Opcode::EnviaConfiguracao:
    case Opcode::RecebeConfigBio:
    case Opcode::EnviaConfigBio:
    case Opcode::RecebeConfigBioEx:
    case Opcode::EnviaConfigBioEx:
    case Opcode::EnviaEmpregador:
    case Opcode::RecebeEmpregador:
    case Opcode::EnviaListaAcesso:
    case Opcode::RecebeListaAcesso:
    case Opcode::EnviaPeriodos:
    case Opcode::RecebePeriodos:
    case Opcode::EnviaHorarios:
    case Opcode::RecebeHorarios:
    case Opcode::EnviaAcionamentos:
    case Opcode::RecebeAcionamentos:
    case Opcode::EnviaFuncoes:
    case Opcode::RecebeFuncoes:
    case Opcode::EnviaFuncoesEsp:
    case Opcode::RecebeFuncoesEsp:
    case Opcode::EnviaFeriados:
    case Opcode::RecebeFeriados:
    case Opcode::EnviaMsgPadrao:
    case Opcode::RecebeMsgPadrao:
    case Opcode::EnviaMsgEspecificas:
    case Opcode::RecebeMsgEspecificas:
    case Opcode::EnviaUsuario:
    case Opcode::RecebeUsuarios:
    case Opcode::DefineCapacidadeLista:
    case Opcode::EspacoDisponivelBio:
    case Opcode::QuantidadeUsuariosBio:
    case Opcode::ListaUsuariosBio:
    case Opcode::RecebeUsuarioBio:
    case Opcode::RecebeTemplate:
    case Opcode::EnviaTemplate:
    case Opcode::EnviaUsuarioBio:
    case Opcode::ApagaUsuarioBio:
    case Opcode::ApagaTodosUsuariosBio:
    case Opcode::EvRegistro:
    // EnviaResposta is known like the events around it, whatever the kind of frame that carries
    // it.
    case Opcode::EnviaResposta:
    case Opcode::EvStatus:
    case Opcode::EvExistOff:
    case Opcode::EvImagemDsp:
    case Opcode::EvOperacao:
        // All the labels above fall through to this one return.
        return true;
    }
    // Example: 0x0007, past the last line-and-session opcode 0x0006, ends here with false, as does
    // 0x8007.
    return false;
}

} // namespace q9::kernel::protocol
