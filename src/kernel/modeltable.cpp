#include "kernel/modeltable.h"

#include <QSet>
#include <algorithm>

namespace q9::kernel {

namespace {

// Badge stored as BCD (10 bytes for 20 digits) unless letters are allowed.
int badgeBytes(const SConfiguracao &cfg)
{
    return cfg.BarCode.Letras ? 20 : 10;
}

int nonNegative(int v)
{
    return std::max(0, v);
}

} // namespace

int ModelTable::registrosPorPacote(int modelo)
{
    return (modelo == ModeloSenvia || modelo == ModeloPravo) ? kPacketAccess : kPacket;
}

int ModelTable::LimiteDigitos(int modelo, bool menor)
{
    switch (modelo) {
    case ModeloAfd:
        return menor ? 1 : 20;
    case ModeloSenvia:
    case ModeloPravo:
        return 10; // proximity cards: fixed length
    case ModeloVornI:
    case ModeloVornII:
    case ModeloVornIII:
        return menor ? 4 : 16;
    default:
        return menor ? 4 : 20;
    }
}

int ModelTable::QuantidadeDigitos(const SConfiguracao &cfg)
{
    const int total = (cfg.NumDigitos <= 0 || cfg.BarCode.DigitosAuto)
                          ? LimiteDigitos(cfg.Modelo, false)
                          : cfg.NumDigitos;
    // Ignored positions: three-digit indexes; a short tail and indexes beyond
    // the count do not count.
    QSet<int> ignored;
    for (qsizetype i = 0; i + 3 <= cfg.Digitos.size(); i += 3) {
        bool ok = false;
        const int index = cfg.Digitos.mid(i, 3).toInt(&ok);
        if (ok && index >= 0 && index < total)
            ignored.insert(index);
    }
    return total - int(ignored.size());
}

int ModelTable::TamanhoItemLista(const SConfiguracao &cfg)
{
    // badge + schedule byte + access/flags byte (fingerprint, master,
    // visitor, relays); blocking days 2 x 3 bytes; a controller mask on
    // concentrators and IP access devices.
    int size = badgeBytes(cfg) + 2;
    if (cfg.TrataBloqueio)
        size += 6;
    if (cfg.Modelo == ModeloConcentrador || cfg.Modelo == ModeloSenvia || cfg.Modelo == ModeloPravo)
        size += 1;
    return size;
}

int ModelTable::TamanhoRegistroPonto(const SConfiguracao &cfg)
{
    // badge + 4-byte packed date-time + function + flags; access devices add
    // source and denial, concentrators the controller; AFD devices keep the
    // event's NSR.
    int size = badgeBytes(cfg) + 6;
    switch (cfg.Modelo) {
    case ModeloAfd:
        size += 8;
        break;
    case ModeloConcentrador:
        size += 3;
        break;
    case ModeloSenvia:
    case ModeloPravo:
        size += 2;
        break;
    default:
        break;
    }
    return size;
}

int ModelTable::SetoresFuncoes(const SConfiguracao &, int funcoes)
{
    return nonNegative(funcoes) * kFuncao;
}

int ModelTable::SetoresFuncoesEsp(const SConfiguracao &cfg, int usuarios, int funcoesPorUsuario)
{
    return nonNegative(usuarios) * (badgeBytes(cfg) + nonNegative(funcoesPorUsuario) * kFuncaoEsp);
}

int ModelTable::SetoresFeriados(const SConfiguracao &, int feriados)
{
    return nonNegative(feriados) * kFeriado;
}

int ModelTable::SetoresAcionamentos(const SConfiguracao &, int acionamentos)
{
    return nonNegative(acionamentos) * kAcionamento;
}

int ModelTable::SetoresPeriodos(const SConfiguracao &, int periodos)
{
    return nonNegative(periodos) * kPeriodo;
}

int ModelTable::SetoresListaAcesso(const SConfiguracao &cfg, int funcionarios)
{
    return nonNegative(funcionarios) * TamanhoItemLista(cfg);
}

int ModelTable::SetoresHorarios(const SConfiguracao &cfg, int horarios, int periodosPorHorario,
                                int escalas, int dias)
{
    // A schedule is one byte per period index; a scale a 3-byte first day and
    // one byte per day. Concentrators have no scales.
    int size = nonNegative(horarios) * nonNegative(periodosPorHorario);
    if (cfg.Modelo != ModeloConcentrador)
        size += nonNegative(escalas) * (3 + nonNegative(dias));
    return size;
}

int ModelTable::SetoresMsgEspecificas(const SConfiguracao &cfg, int mensagens,
                                      int usuariosPorMensagem)
{
    return nonNegative(mensagens) * (kMensagem + nonNegative(usuariosPorMensagem) * badgeBytes(cfg));
}

int ModelTable::totalDados(const SFormato &formato)
{
    const int registros = formato.Enderecos[SetorRegistros];
    if (registros >= kDataStart)
        return registros - kDataStart;
    int end = 0;
    for (int s = 0; s < SetorRegistros; ++s)
        if (formato.Enderecos[s] >= kDataStart)
            end = std::max(end, CapacidadeSetor(formato, s) + formato.Enderecos[s]);
    return end ? end - kDataStart : 0;
}

int ModelTable::CapacidadeSetor(const SFormato &formato, int setor, bool expansion)
{
    if (setor < 0 || setor > SetorRegistros)
        return 0;
    const int start = formato.Enderecos[setor];
    if (start < kDataStart)
        return 0;
    if (setor == SetorRegistros)
        return nonNegative(memoria(expansion) - (start - kDataStart));
    int end = kDataStart + kDataMax;
    for (int s = 0; s < 8; ++s) {
        const int other = formato.Enderecos[s];
        if (s != setor && other >= kDataStart && other > start)
            end = std::min(end, other);
    }
    return end - start;
}

double ModelTable::CapacidadeFormato(const SFormato &formato, int setor, bool expansion)
{
    return 100.0 * CapacidadeSetor(formato, setor, expansion) / memoria(expansion);
}

int ModelTable::capacidadeRegistros(const SFormato &formato, const SConfiguracao &cfg)
{
    const int room = memoria(cfg.Expansion) - totalDados(formato);
    return nonNegative(room) / TamanhoRegistroPonto(cfg);
}

int ModelTable::capacidadeItens(const SFormato &formato, int setor, const SConfiguracao &cfg)
{
    const int bytes = CapacidadeSetor(formato, setor, cfg.Expansion);
    switch (setor) {
    case SetorFuncoes: return cfg.FuncsEspec ? -1 : bytes / kFuncao;
    case SetorFeriados: return bytes / kFeriado;
    case SetorAcionamentos: return bytes / kAcionamento;
    case SetorListaAcesso: return bytes / TamanhoItemLista(cfg);
    case SetorPeriodos: return bytes / kPeriodo;
    case SetorRegistros: return bytes / TamanhoRegistroPonto(cfg);
    default: return -1;
    }
}

QString ModelTable::VersaoMinimaFirmware(const SConfiguracao &cfg)
{
    static const int kMin[] = {1010, 2010, 3010, 4035, 5010, 5010, 6012, 7020, 8015};
    int v = (cfg.Modelo >= 0 && cfg.Modelo < int(std::size(kMin))) ? kMin[cfg.Modelo] : 0;
    // Biometric type S needs the later reader firmware.
    if (cfg.Biometria == 3 && v)
        v += 5;
    return QString::number(v);
}

bool ModelTable::ValoresConfigBio(int preset, SConfigBio &out)
{
    //                       verif ident qcad qver high smart bright gain
    static const int kPreset[5][8] = {
        {5, 6, 50, 30, 0, 1, 100, 20},  // Controle de Ponto
        {7, 8, 60, 40, 1, 1, 100, 20},  // Controle de Acesso
        {4, 5, 50, 30, 0, 1, 100, 20},  // Smart Card
        {4, 5, 40, 20, 0, 1, 60, 45},   // Dedo Seco
        {5, 6, 40, 20, 0, 1, 160, 10},  // Alta Temperatura
    };
    if (preset < 0 || preset > 4)
        return false;
    const int *p = kPreset[preset];
    out = SConfigBio{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
    return true;
}

} // namespace q9::kernel
