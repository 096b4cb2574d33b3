#pragma once

#include "kernel/records.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace q9::config {

// Texts and numbers the configuration record is stored as in KV21: each
// codec reads what it writes, and reads old or hand-edited values leniently.

// Sensor flags as letters "H", "P", "B", "1"…"5" (in that order when written;
// any order when read): an enabled door sensor on relays 1 and 3 is "HP13".
QString SensorParaTexto(const kernel::SSensor &sensor);
kernel::SSensor TextoParaSensor(const QString &text);

// The settings password: an integer column shown as five digits, "00000" = none.
QString SenhaDoBanco(qint64 stored);
// Empty counts as "00000"; anything that is not 5 digits is refused.
bool SenhaParaBanco(const QString &senha, int &stored);

// Selected badge digits: three-digit indices concatenated ("000002" = first and
// third). A short trailing piece and indices at or beyond the digit count are
// ignored when read.
QList<int> DigitosSelecionados(const QString &text, int numDigitos);
QString TextoDigitosSelecionados(const QList<int> &indices);

// Hibernation: one column holds the seconds, 0 = off.
int AutoOffParaBanco(bool autoOff, int tempo);
void AutoOffDoBanco(qint64 stored, bool &autoOff, int &tempo);

// The biometric reader's always-on mode is 0, 1 ("OffBoard") or 2 ("OnBoard"),
// although its column carries a boolean prefix.
int AutoOnDoBanco(qint64 stored);

// The multi-company feature counts as on when the first company code holds
// anything but zeros.
bool EmpresasAtivas(const kernel::SConfiguracao &cfg);

// Boolean columns: anything but 0 is true; written as 0/1.
inline bool flagDoBanco(qint64 v) { return v != 0; }
inline int flagParaBanco(bool v) { return v ? 1 : 0; }

} // namespace q9::config
