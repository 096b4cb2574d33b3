#pragma once

#include "kernel/records.h"

#include <QStringList>
#include <array>

namespace q9::devicesetup {

inline const QString kExcedeLimite = QStringLiteral("A quantidade de dados excede o limite.");

// The six sector buttons of the formatting wizard.
enum BotaoSetor { BotaoFuncoes, BotaoFeriados, BotaoAcionamentos, BotaoListaAcesso, BotaoHorarios, BotaoMensagens };
using BotoesSetor = std::array<bool, 6>;

// What a format is sized for: counts from the database (automatic) or typed
// on the wizard's pages (manual).
struct ContagemSetores
{
    int funcoes = 0;
    int usuariosFuncEsp = 0;
    int funcoesPorUsuario = 0;
    int feriados = 0;
    int acionamentos = 0;
    int funcionarios = 0;
    int periodos = 0;
    int horarios = 0;
    int periodosPorHorario = 0;
    int escalas = 0;
    int diasEscala = 1;
    int mensagens = 0;
    int usuariosPorMensagem = 0;
    bool operator==(const ContagemSetores &) const = default;
};

// Sizes in bytes of the seven data sectors, indexed as kernel::Setor.
using TamanhosSetores = std::array<int, 7>;

// The layout arithmetic of a device format: sector sizes, free room, start
// addresses and record capacity. Item sizes are the device library's.
class FormatLayout
{
public:
    // The buttons a device's current format presses (schedules need both the
    // period and the schedule sectors); a concentrator has no functions,
    // activations or specific messages.
    static BotoesSetor botoesDoFormato(const kernel::SFormato &formato, int modelo);
    // Drops what the model cannot hold and what the limits cap: schedules at
    // most 255, periods per schedule 127, scales 255 minus schedules (none on
    // a concentrator), employees 65023 / list item size.
    static ContagemSetores limita(ContagemSetores c, const kernel::SConfiguracao &cfg);
    static TamanhosSetores tamanhos(const kernel::SConfiguracao &cfg, const ContagemSetores &c,
                                    const BotoesSetor &botoes);
    static int total(const TamanhosSetores &t);
    // 65023 minus the sizes; negative: the layout does not fit.
    static int livre(const TamanhosSetores &t);
    // Starts from 512 in sector order; sectors of size 0 keep 0; the records
    // sector where the data end (65535 for a full 65023 bytes). A concentrator
    // never gets functions, activations or messages.
    static kernel::SFormato monta(const TamanhosSetores &t, int modelo);
    // Records that fit in the rest of the memory (expansion by the configuration).
    static int capacidadeRegistros(const TamanhosSetores &t, const kernel::SConfiguracao &cfg);
    // The preview lines, translated.
    static QStringList previa(const ContagemSetores &c, const TamanhosSetores &t, bool funcoesEspecificas);
    // "Disponíveis %d bytes" or the limit text, translated.
    static QString textoLivre(int livre);
    // The current format as listed: "012.3456% - Feriados" per existing sector,
    // or "Nenhum setor ativo"; translated.
    static QStringList formatoAtual(const kernel::SFormato &formato, bool expansion);
};

} // namespace q9::devicesetup
