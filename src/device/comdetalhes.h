#pragma once

#include "db/sqlresult.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace q9::db {
class TdmMain;
}

namespace q9::device {

// Checks and look-ups shared by the new-device wizard and the edit dialog.

// Four parts of 1 to 3 digits separated by "."; the first three below 256,
// the last below 255.
bool IpValido(const QString &ip);
// Not blank after trimming and made only of digits.
bool PortaValida(const QString &porta);
// A TCP port the program can use: digits only and 1 to 65535.
bool PortaTcpValida(const QString &porta);

// "01".."85" and "01".."4999" are shown with two digits at least.
QString NumeroTexto(int numero);
// Speed codes 0-3 as their text ("9600" .. "115200"); empty for others.
QString TextoVelocidade(int codigo);
// The wizard's button labels for communication types and work modes (untranslated).
QString RotuloTipoCom(int tipoCom);
QString RotuloModo(int modo);
inline constexpr int kMaxNumeroSerial = 85;
inline constexpr int kMaxNumeroRede = 4999;
inline constexpr int kPortaTcpPadrao = 3000;

// The device that already uses a place: code -1 when none.
struct EquipamentoEmUso
{
    int code = -1;
    QString descricao;
    bool existe() const { return code >= 0; }
};

// The TcpIP device (other than `exceto`) at this IP (compared normalised) and port.
db::ReadResult<EquipamentoEmUso> EquipamentoPorIpPorta(db::TdmMain &dm, const QString &ip, int porta,
                                                      int exceto = 0);
// The GPRS device (other than `exceto`) listening on this port.
db::ReadResult<EquipamentoEmUso> EquipamentoPorPortaGprs(db::TdmMain &dm, int porta, int exceto = 0);

// The ports the devices of these communication types use.
db::ReadResult<QStringList> PortasEmUso(db::TdmMain &dm, const QList<int> &tiposCom);
// The numbers devices of this type use (on `porta` when it is not null).
db::ReadResult<QList<int>> NumerosEmUso(db::TdmMain &dm, int tipoCom, const QString &porta = QString());

// The balloon texts of a conflicting place, translated and filled.
QString TextoIpPortaEmUso(const QString &ip, const QString &porta, const QString &descricao);
QString TextoPortaGprsEmUso(const QString &porta);

} // namespace q9::device
