#pragma once

#include "kernel/records.h"

#include <QString>
#include <QStringList>

namespace q9::device {

// How a concentrator's controller (KV27) is stored as text.

// Reader: "1", "2", "3" for the relays the reader drives.
QString LeitoraParaTexto(const std::array<bool, 3> &reles);
std::array<bool, 3> TextoParaLeitora(const QString &text);

// Sensor: "H" when enabled, then "B" for a push button or "P" for a door
// sensor, then the relays "1"…"3". Read back as a door only when "P" occurs.
QString SensorControladorParaTexto(const kernel::SSensorControlador &sensor);
kernel::SSensorControlador TextoParaSensorControlador(const QString &text);

// Facility codes: three digits each, concatenated. Reading ignores a shorter
// remainder; writing uses at most the first 10 codes and writes any code that
// is not a number below 256 as 256.
QStringList TextoParaFacility(const QString &text);
QString FacilityParaTexto(const QStringList &codes);

constexpr int kControladores = 8;
constexpr int kMaxFacility = 10;

// "Controlador 01" … "Controlador 08": the description of a new controller row.
QString DescricaoControlador(int index);

} // namespace q9::device
