#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace q9::masterdata {

// Display style codes of a message, as the device and the online answer read them.
enum EstiloDisplay : int {
    EstiloPersonalizado = 0,
    EstiloHoraData = 169,
    EstiloSaudacao = 179,
    EstiloMatricula = 189,
    EstiloDesativada = 190,
};

constexpr int kLinhaDisplay = 16;
constexpr int kTextoDisplay = 2 * kLinhaDisplay;

enum class Alinhamento { Esquerda, Centro, Direita };

// The rules of the display editor: which styles a message offers, what the
// device will show, the text stored for the two lines. No widgets here.
class DisplayMessage
{
public:
    // The standard message offers three styles, entry and exit messages all five.
    static QList<int> estilosPadrao();
    static QList<int> estilosEntradaSaida();
    static QString nomeEstilo(int estilo); // untranslated
    // Only "Personalizado" lets the operator edit line 1.
    static bool linha1Editavel(int estilo) { return estilo == EstiloPersonalizado; }
    // The lines "Personalizado" starts with.
    static QString linha1Inicial() { return QStringLiteral("  ") + QStringLiteral("Clique aqui e "); }
    static QString linha2Inicial() { return QStringLiteral("edite a mensagem"); }

    // What the device shows for the style at `agora`; empty lines when the
    // style hides them ("Desativada").
    static QString previewLinha1(int estilo, const QString &linha1, const QDateTime &agora);

    // A typed line: no control characters, no apostrophe, at most 16 characters.
    static QString filtraLinha(const QString &text);
    static QString alinha(const QString &text, Alinhamento a);

    // The 32 characters stored: both lines for "Personalizado", else blanks
    // then line 2, each part padded to 16.
    static QString textoArmazenado(int estilo, const QString &linha1, const QString &linha2);
    static QString linha1De(const QString &texto) { return texto.leftJustified(kTextoDisplay).left(kLinhaDisplay); }
    static QString linha2De(const QString &texto) { return texto.leftJustified(kTextoDisplay).mid(kLinhaDisplay, kLinhaDisplay); }
    // A duration the device accepts: 1-255 (0 is 1).
    static int duracao(int segundos);
};

} // namespace q9::masterdata
