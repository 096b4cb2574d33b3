#pragma once

#include "db/sqlresult.h"
#include "kernel/records.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>

namespace q9::db {
class TdmMain;
}
namespace q9::device {
class TThreadData;
}

namespace q9::masterdata {

// Access codes of KV02_FL_ACESSO / KV36_FL_ACESSO and of the device entries.
enum Acesso : int {
    AcessoHorario = 2,
    AcessoInicioFaixa = 96,
    AcessoLiberado = 126,
    AcessoNegado = 127,
    AcessoEscala = 128,
};
// A device list entry's "no schedule" index; so at most 255 positions (0-254).
constexpr int kSemIndice = 255;

// The access a stored code gives. The online decision denies anything it does
// not know (a range's column default is 0), so the list shows and sends that.
int AcessoEfetivo(int stored);

// The badge fits the device's digit capacity: without leading zeros it is
// not longer than the badge digits minus the selected-digit groups.
bool CabeNaCapacidade(const QString &badge, const kernel::SConfiguracao &cfg);

// Flags kept as the digits of their set positions, counted from `first`:
// days and controllers from '0', relays from '1'. Other characters are ignored.
template <size_t N>
QString DigitosMarcados(const std::array<bool, N> &flags, char first)
{
    QString out;
    for (size_t i = 0; i < N; ++i)
        if (flags[i])
            out.append(QChar(char16_t(first + i)));
    return out;
}
template <size_t N>
std::array<bool, N> MarcadosDeDigitos(const QString &digits, char first)
{
    std::array<bool, N> out{};
    for (const QChar c : digits) {
        const int i = c.unicode() - first;
        if (i >= 0 && i < int(N))
            out[size_t(i)] = true;
    }
    return out;
}

// "0".."7" digits of KV15_ST_DIAS (or a bit set of KV13_NR_DIAS) as a day set.
kernel::SDias DiasDeDigitos(const QString &digits);
QString DigitosDeDias(const kernel::SDias &dias);
kernel::SDias DiasDeBits(int bits);
int BitsDeDias(const kernel::SDias &dias);

struct PeriodoEnvio
{
    int code = 0; // KV15_AT_COD
    kernel::SPeriodo registro;
};
struct HorarioEnvio
{
    int code = 0; // KV11_AT_COD
    QString texto; // period positions from 1, three digits each
};
struct EscalaEnvio
{
    int code = 0; // KV08_AT_COD
    kernel::SEscala registro;
};

// What one send puts into the device: the entries and, for a device with
// schedule room, the periods, schedules and scales they refer to.
struct ListasEnvio
{
    QList<kernel::SItemAcesso> itens;
    QList<PeriodoEnvio> periodos;
    QList<HorarioEnvio> horarios;
    QList<EscalaEnvio> escalas;
    bool comHorarios = false;     // the device's format has period and schedule sectors
    int foraDaCapacidade = 0;     // badges left out by the digit-capacity rule
    QList<int> periodosInvalidos; // KV15 keys whose length does not fit a duration byte
};

// The format has both sectors schedules need.
bool TemHorarios(const kernel::SFormato &formato);

// Builds a device's list from a few whole-table reads (employees listed for
// the device, the device's own ranges, schedules, periods, scale days).
// `progress` gets the entries built so far every tenth employee.
db::ReadResult<ListasEnvio> MontaListas(db::TdmMain &dm, const device::TThreadData &device,
                                        const kernel::SFormato &formato,
                                        const std::function<void(int done, int total)> &progress = {});

} // namespace q9::masterdata
