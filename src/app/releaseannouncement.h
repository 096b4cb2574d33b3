#pragma once

#include <QString>

namespace q9::app {

// The balloon that announces a release's new features after the start, until
// the user turns it off ("ShowRelease" 0 in the "General" preferences).
class ReleaseAnnouncement
{
public:
    static inline const QString kText = QStringLiteral(
        "Clique aqui para visualizar os novos recursos da versão. Clique aqui para não exibir esta "
        "mensagem novamente.");

    // True when the balloon is due: "ShowRelease" is missing or not 0. A
    // missing value is stored as 1.
    static bool isDue();
    // A click on the balloon: it is not shown again.
    static void turnOff();
};

} // namespace q9::app
