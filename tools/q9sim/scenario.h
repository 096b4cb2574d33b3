#pragma once

#include "simserver.h"

#include <QList>
#include <QString>

namespace q9::sim {

// A fleet file: the devices one q9sim process serves.
//
// INI (any extension but .json), one group per device:
//   [relogio1]
//   listen=127.0.0.1:3001   ; or serial=true (pseudo-terminal) and line=NAME,
//                           ; or gprs=127.0.0.1:PORT (calls the program's GPRS listener)
//   model=3
//   mode=2                  ; work mode 0-3, default 2 (on/off)
//   number=1
//   records=250
//   cartridge=false
//   firmware=7100           ; hardware facts the device reports: firmware version,
//   expansion=true          ; memory expansion, fingerprint reader type (-1 none),
//   biometric=1             ; turnstile, Tarvik variant
//   turnstile=true
//   tarvik=false
// JSON: {"devices": [{"name": "relogio1", "listen": "127.0.0.1:3001", "model": 3,
//                     "number": 1, "records": 250}]}
class Scenario
{
public:
    // False with `error` when the file cannot be read or a device is invalid
    // (address outside 127.0.0.0/8, bad port, model outside 0-8, work mode outside
    // 0-3, number outside 1-255, biometric type outside -1-3).
    static bool load(const QString &path, QList<SimDeviceConfig> *devices, QString *error);
    // "127.0.0.1:3001" → host and port; false when malformed or not on 127.0.0.0/8.
    static bool parseListen(const QString &text, QString *host, quint16 *port, QString *error);
    static bool validate(const SimDeviceConfig &device, QString *error);
};

} // namespace q9::sim
