#pragma once

#include "db/sqlresult.h"

#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::device {

// What the new-device wizard gathered for CriaEquipamento.
struct NovoEquipamento
{
    QString nome;
    int tipoCom = 1;
    int modo = 0;
    int modelo = -1;
    // Serial 485: every checked number; Serial and TcpIP: the chosen one;
    // USB, Modem and GPRS always use 1.
    QList<int> numeros;
    QString porta;        // serial or modem port
    QString ip;           // TcpIP only, normalised when stored
    QString fone;
    QString mac;
    int velocidade = 0;
    int portaTcp = 3000;  // TcpIP port, GPRS port or the port from the search
    bool icmp = true;     // KV01_BL_ICMP as stored
    bool catraca = false; // the kind "Catraca Q9"
    // Output configurations to link; empty = the read-only default one.
    QList<int> configuracoesSaida;
};

// The device numbers the wizard creates devices for.
QList<int> NumerosParaCriar(const NovoEquipamento &n);

// "203.000.113.001" → "203.0.113.1"; an empty part counts as 0; any part that is not a
// number from 0 to 255 gives "0.0.0.0".
QString NormalizaIp(const QString &ip);

// Inserts one device per number (key from the engine), its configuration row
// (turnstile flag by kind) and its output-file links, all in one transaction.
// Returns the new device codes; the caller loads them into the registry.
db::ReadResult<QList<int>> CriaEquipamento(db::TdmMain &dm, const NovoEquipamento &novo);

// Links an output configuration to a device once; configuracao 0 means the
// read-only default configuration (nothing is linked when there is none).
// Runs inside the caller's transaction when there is one.
db::ExecResult VinculaSaida(db::TdmMain &dm, int deviceCode, int configuracao);

} // namespace q9::device
