#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace q9::records {

// One field of an output line as the layout file describes it. Which members
// a section uses depends on the section (see LayoutRecord).
struct LayoutSection
{
    bool Ativo = false;
    int Posicao = 1;            // 1-based column where the text starts
    int Largura = 0;            // R, M, F, O, the date parts, I, P
    QChar Preenchimento = u'0'; // R, M, the date parts
    QString Mascara;            // R, M
    QString Formato;            // D; its length is the field's width
    QStringList Textos;         // fixed count per section

    bool operator==(const LayoutSection &) const = default;
};

// The ".layQ9" record: 1681 bytes, one section per field of the line.
struct LayoutRecord
{
    static constexpr int kSize = 1681;
    static constexpr int kFunctions = 100;
    static constexpr int kControllers = 8;

    LayoutSection R;  // device number
    LayoutSection C;  // turnstile: Textos {turnstile, other}
    LayoutSection M;  // registration
    LayoutSection D;  // date and time
    LayoutSection F;  // function: Textos[0] no function, Textos[1 + f] function f
    LayoutSection G;  // flag: Textos {not turned, turned}
    LayoutSection S;  // direction: Textos {exit, entry}
    LayoutSection L;  // master release: Textos {yes, no}
    LayoutSection E;  // entry source: Textos[0..3]
    LayoutSection N;  // function release: Textos {yes, no}
    LayoutSection A;  // denied: Textos {yes, no}
    LayoutSection T;  // denial type: Textos[0..4]
    LayoutSection O;  // controller: Textos[0..7] for controllers 1..8
    std::array<LayoutSection, 6> Partes; // year, month, day, hour, minute, second
    LayoutSection I;  // increment counter
    LayoutSection P;  // fixed text in Textos[0]

    // The layout of "Novo Layout".
    static LayoutRecord Defaults();

    // Exactly kSize bytes. Texts are Windows-1252, cut to their slots;
    // positions below 1 are written as 1.
    QByteArray toBytes() const;
    // Only kSize bytes are accepted; a text length beyond its slot is cut to
    // the slot and a position 0 reads as 1.
    static std::optional<LayoutRecord> fromBytes(const QByteArray &bytes);

    bool operator==(const LayoutRecord &) const = default;
};

} // namespace q9::records
