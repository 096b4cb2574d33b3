/*
 * Maps a device's model index, flags and state to its display name and to an index into the device
 * list's images, and turns priority, communication-type and work-mode codes into shown text.
 * kModelos is indexed directly by the model number, and any index outside it counts as unknown.
 */
#include "device/devicemodels.h"

#include "config/configexchange.h"

namespace q9::device {

namespace {

struct ModelInfo
{
    const char *nome;
    int imagem;
};

constexpr ModelInfo kModelos[] = {
    {"Vorn I", 0}, {"Vorn II", 1}, {"Vorn III", 2}, {"Vorn VI", 14}, {"Vorn V", 4},
    {"", 11},      {"Senvia", 12}, {"Concentrador", 11}, {"Pravo", 13},
};
constexpr int kModelCount = int(sizeof(kModelos) / sizeof(kModelos[0]));

bool known(int modelo)
{
    return modelo >= 0 && modelo < kModelCount;
}

} // namespace

QString fncNomeModelo(int modelo, bool tarvik)
{
    if (!known(modelo))
        return QString();
    const QString nome = QString::fromUtf8(kModelos[modelo].nome);
    // Takes up to three characters from position 4, so a name of seven characters gives only two.
    if (tarvik)
        return QStringLiteral("Tarvik ") + nome.mid(4, 3);
    return nome;
}

int ImagemBase(int modelo, bool tarvik, int biometria, bool catraca)
{
    if (tarvik) {
        if (modelo == 3)
            return 15;
        return biometria == 5 ? 9 : 10;
    }
    // Unknown models use 11 as base; catraca adds 4 to the base.
    const int base = known(modelo) ? kModelos[modelo].imagem : 11;
    return catraca ? base + 4 : base;
}

int fncImagemStatus(const EstadoImagem &e)
{
    // An unconfirmed device gets 0 to 3 directly; a confirmed one starts from its base plus 4:
    // base 1 gives 5 when connected in mode 0, 21 when disconnected, 37 when alive in another mode
    // and 53 when not alive.
    if (!e.confirmado) {
        if (e.modelo >= 0 && e.modelo <= 4)
            return e.catraca ? 1 : 0;
        return e.modelo == 7 ? 2 : 3;
    }
    const int b = ImagemBase(e.modelo, e.tarvik, e.biometria, e.catraca) + 4;
    if (!e.conectado)
        return b + 16;
    if (e.modo == 0)
        return b;
    return e.vivo ? b + 32 : b + 48;
}

QString NomePrioridade(int prioridade)
{
    switch (prioridade) {
    case 0: return QStringLiteral("Sistema inativo");
    case 1: return QStringLiteral("Muito Baixa");
    case 2: return QStringLiteral("Baixa (recomendado)");
    case 3: return QStringLiteral("Normal");
    case 4: return QStringLiteral("Alta");
    case 5: return QStringLiteral("Muito Alta");
    case 6: return QStringLiteral("Prioridade Máxima");
    default: return QString();
    }
}

QString NomeTipoComunicacao(int tipo)
{
    switch (tipo) {
    case 0: return QStringLiteral("Serial");
    case 1: return QStringLiteral("TcpIP");
    case 2: return QStringLiteral("USB");
    case 3: return QStringLiteral("Modem");
    case 4: return QStringLiteral("Serial 485");
    case 5: return QStringLiteral("GPRS");
    default: return QString();
    }
}

QString NomeModoTrabalho(int modo)
{
    // One table of work-mode names: the configuration's receive rules ask by it too.
    return config::NomeModo(modo);
}

} // namespace q9::device
