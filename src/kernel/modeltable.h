#pragma once

#include "kernel/records.h"

#include <QString>

namespace q9::kernel {

// Device memory arithmetic: item sizes, sector sizes and capacities, badge
// digit limits, minimum firmware. No I/O; the library and the emulator share
// it, so both sides agree on what fits. Values the device makers leave open
// are ours and listed in docs/protocol.md.
class ModelTable
{
public:
    static constexpr int kDataStart = 512;           // first data-sector address
    static constexpr int kDataMax = 65023;           // data sectors together
    static constexpr int kMemory = 130558;           // data + records, no expansion
    static constexpr int kMemoryExpansion = 523768;  // with the expansion flag
    static constexpr int kPacket = 100;              // records per packet
    static constexpr int kPacketAccess = 20;         // models 6 and 8

    static int registrosPorPacote(int modelo);

    // Badge digits.
    static int LimiteDigitos(int modelo, bool menor);
    static int QuantidadeDigitos(const SConfiguracao &cfg);

    // Item sizes in bytes.
    static int TamanhoItemLista(const SConfiguracao &cfg);
    static int TamanhoRegistroPonto(const SConfiguracao &cfg);

    // Sector sizes in bytes for a wanted number of items.
    static int SetoresFuncoes(const SConfiguracao &cfg, int funcoes);
    static int SetoresFuncoesEsp(const SConfiguracao &cfg, int usuarios, int funcoesPorUsuario);
    static int SetoresFeriados(const SConfiguracao &cfg, int feriados);
    static int SetoresAcionamentos(const SConfiguracao &cfg, int acionamentos);
    static int SetoresPeriodos(const SConfiguracao &cfg, int periodos);
    static int SetoresListaAcesso(const SConfiguracao &cfg, int funcionarios);
    static int SetoresHorarios(const SConfiguracao &cfg, int horarios, int periodosPorHorario,
                               int escalas, int dias);
    static int SetoresMsgEspecificas(const SConfiguracao &cfg, int mensagens,
                                     int usuariosPorMensagem);

    // Size in bytes of one sector of a format (0 when the sector is absent).
    // A data sector ends where the next higher sector starts; the records
    // sector fills the rest of the memory.
    static int CapacidadeSetor(const SFormato &formato, int setor, bool expansion = false);
    // That size as a percentage of the whole memory.
    static double CapacidadeFormato(const SFormato &formato, int setor, bool expansion);
    // Total bytes of the data sectors (records start - 512), or 0.
    static int totalDados(const SFormato &formato);
    static int memoria(bool expansion) { return expansion ? kMemoryExpansion : kMemory; }
    // Records a format can hold for a configuration.
    static int capacidadeRegistros(const SFormato &formato, const SConfiguracao &cfg);
    // Items of a sector's kind that fit (item size from the configuration);
    // -1 for sectors whose items vary in size (schedules, messages, specific
    // functions), which are checked by their total size instead.
    static int capacidadeItens(const SFormato &formato, int setor, const SConfiguracao &cfg);

    static QString VersaoMinimaFirmware(const SConfiguracao &cfg);
    // Presets 0-4; false for any other number.
    static bool ValoresConfigBio(int preset, SConfigBio &out);

    // Item sizes used above (documented in docs/protocol.md).
    static constexpr int kFuncao = 20;
    static constexpr int kFuncaoEsp = 19;
    static constexpr int kFeriado = 2;
    static constexpr int kAcionamento = 4;
    static constexpr int kPeriodo = 4;
    static constexpr int kMensagem = 37;
};

} // namespace q9::kernel
