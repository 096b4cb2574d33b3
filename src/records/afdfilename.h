#pragma once

#include <QDateTime>
#include <QString>

namespace q9::records::afd {

// The name of an event-collection file generated from the device: the user
// data directory + "MeusArquivosSaida/" + description + "ddmmyyyyhhnnss" + ".txt".
// The description is device text typed by anyone, so it is made safe as one
// file-name component first: it can never leave the folder, hide the file or
// break on another file system.
namespace AfdFileName {

// Separators, controls and the characters other file systems refuse become
// "_"; leading dots and blanks and trailing dots and blanks go; at most 100
// characters; an empty result becomes "equipamento".
QString safeComponent(const QString &description);
QString dynamicPath(const QString &userDataDir, const QString &description, const QDateTime &now);

} // namespace AfdFileName
} // namespace q9::records::afd
