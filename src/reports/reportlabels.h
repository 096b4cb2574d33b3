#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace q9::reports {

// The fixed labels both reports print, by parameter name, translated when
// asked (the language can change between two reports).
namespace ReportLabels {

// (parameter, translated label) for all twenty labels, in a fixed order.
QList<std::pair<QString, QString>> parameters();
// The translated label of one parameter ("StrNome" → "Nome:").
QString text(const QString &parameter);

} // namespace ReportLabels
} // namespace q9::reports
