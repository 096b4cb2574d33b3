/*
 * Maps the 21 editor rows onto the record's sections. A row index picks a table entry for the
 * caption, letter and colour, and a section reference for editing. field reads a section into the
 * editor's Field and chooses, per row, which values it shows and how Tamanho behaves. apply writes
 * an edited Field back with the same per-row choices, cutting texts to their slots. The two must
 * list values in the same order, because apply reads them back by position.
 */
#include "records/layoutfields.h"

#include "core/translate.h"

#include <algorithm>
#include <array>

namespace q9::records {

namespace {

using Colour = LayoutFields::Colour;

// Row indexes follow table order. Indexes 13 to 18, from kFirstPart up to kRowI - 1, are the six
// date parts.
constexpr int kRowR = 0, kRowC = 1, kRowM = 2, kRowD = 3, kRowF = 4, kRowG = 5, kRowS = 6,
              kRowL = 7, kRowE = 8, kRowN = 9, kRowA = 10, kRowT = 11, kRowO = 12,
              kFirstPart = 13, kRowI = 19, kRowP = 20;
// Slot lengths in characters: masks 20, long texts 100, controller names 3, other texts 10. They
// equal the byte capacities the record's byte form gives these texts.
constexpr int kTextSlot = 10, kMaskSlot = 20, kLongSlot = 100, kControllerSlot = 3;

const std::array<LayoutFields::Row, LayoutFields::kRows> &rowTable()
{
    static const std::array<LayoutFields::Row, LayoutFields::kRows> rows{{
        {QStringLiteral("R - Número do Relógio"), u'R', Colour::Blue},
        {QStringLiteral("C - Catraca"), u'C', Colour::Green},
        {QStringLiteral("M - Matrícula"), u'M', Colour::Maroon},
        {QStringLiteral("D - Data e Hora"), u'D', Colour::Aqua},
        {QStringLiteral("F - Função"), u'F', Colour::HotTrack},
        {QStringLiteral("G - Flag"), u'G', Colour::Red},
        {QStringLiteral("S - Sentido"), u'S', Colour::Grey},
        {QStringLiteral("L - Liberação Master"), u'L', Colour::Lime},
        {QStringLiteral("E - Entrada via"), u'E', Colour::Fuchsia},
        {QStringLiteral("N - Liberação por Função"), u'N', Colour::Teal},
        {QStringLiteral("A - Acesso Negado"), u'A', Colour::Olive},
        {QStringLiteral("T - Tipo do Acesso Negado"), u'T', Colour::Purple},
        {QStringLiteral("O - Controladores"), u'O', Colour::Black},
        {QStringLiteral("1 - Ano"), u'1', Colour::Aqua},
        {QStringLiteral("2 - Mês"), u'2', Colour::Aqua},
        {QStringLiteral("3 - Dia"), u'3', Colour::Aqua},
        {QStringLiteral("4 - Hora"), u'4', Colour::Aqua},
        {QStringLiteral("5 - Minutos"), u'5', Colour::Aqua},
        {QStringLiteral("6 - Segundos"), u'6', Colour::Aqua},
        {QStringLiteral("I - Incremento"), u'I', Colour::MoneyGreen},
        {QStringLiteral("P - Personalizado"), u'P', Colour::Desktop},
    }};
    return rows;
}

// A value row naming one of a section's texts.
struct NamedText
{
    const char16_t *name;
    int text;
};

// The text rows of the two-valued and listed sections, in the editor's order.
// "Entrada" comes first although the record keeps the exit text first.
QList<NamedText> namedTexts(int row)
{
    switch (row) {
    case kRowC:
    case kRowL:
    case kRowN:
    case kRowA:
        return {{u"Verdadeiro", 0}, {u"Falso", 1}};
    case kRowG:
        return {{u"Não Girou", 0}, {u"Girou", 1}};
    case kRowS:
        return {{u"Entrada", 1}, {u"Saída", 0}};
    case kRowE:
        return {{u"Teclado", 0}, {u"Crachá", 1}, {u"Digital1N", 2}, {u"Digital11", 3}};
    case kRowT:
        return {{u"Senha", 0}, {u"Nível", 1}, {u"Horário", 2}, {u"Empresa", 3}, {u"Nenhum", 4}};
    default:
        return {};
    }
}

int longest(const QStringList &texts)
{
    int n = 0;
    for (const QString &t : texts)
        n = std::max(n, int(t.size()));
    return n;
}

QChar padOf(const QString &value)
{
    return value.isEmpty() ? QChar(u' ') : value.at(0);
}

QString text(const LayoutSection &s, int index)
{
    // A missing text reads as empty, so a record with fewer Textos than the row lists still shows
    // every value.
    return index < s.Textos.size() ? s.Textos.at(index) : QString();
}

void setText(LayoutSection &s, int index, const QString &value, int slot)
{
    // Grows Textos until the index exists, then cuts the value to the slot; for example, a
    // 12-character name in kTextSlot 10 keeps 10 characters.
    if (s.Textos.size() <= index)
        s.Textos.resize(index + 1);
    s.Textos[index] = value.left(slot);
}

} // namespace

const LayoutFields::Row &LayoutFields::row(int index)
{
    // An index out of range is clamped to the first or last row instead of failing.
    return rowTable().at(std::clamp(index, 0, kRows - 1));
}

int LayoutFields::rowOfLetter(QChar letter)
{
    const auto &rows = rowTable();
    const auto it = std::find_if(rows.cbegin(), rows.cend(), [letter](const Row &r) { return r.letter == letter; });
    return it == rows.cend() ? -1 : int(it - rows.cbegin());
}

LayoutSection &LayoutFields::section(LayoutRecord &l, int row)
{
    switch (row) {
    case kRowR: return l.R;
    case kRowC: return l.C;
    case kRowM: return l.M;
    case kRowD: return l.D;
    case kRowF: return l.F;
    case kRowG: return l.G;
    case kRowS: return l.S;
    case kRowL: return l.L;
    case kRowE: return l.E;
    case kRowN: return l.N;
    case kRowA: return l.A;
    case kRowT: return l.T;
    case kRowO: return l.O;
    case kRowI: return l.I;
    case kRowP: return l.P;
    // Rows 13 to 18 map to Partes 0 to 5. Any other index is clamped into that range, so -1 edits
    // Partes 0 and 30 edits Partes 5.
    default: return l.Partes.at(std::clamp(row - kFirstPart, 0, 5));
    }
}

LayoutFields::Field LayoutFields::field(const LayoutRecord &layout, int row)
{
    // section needs a mutable record, so field works on a copy and never changes the caller's
    // layout.
    LayoutRecord copy = layout;
    const LayoutSection &s = section(copy, row);
    Field f;
    f.ativo = s.Ativo;
    f.posicao = s.Posicao;
    f.tamanho = s.Largura;
    const QString pad = core::Translate(QStringLiteral("Preencher"));
    if (row == kRowR || row == kRowM) {
        f.values = {{pad, QString(s.Preenchimento), 1}, {core::Translate(QStringLiteral("Formato")), s.Mascara, kMaskSlot}};
    } else if (row == kRowD) {
        f.sizeMode = SizeMode::Format;
        // D's Tamanho is the length of its format; the default DD/MM/YYYY HH:NN:SS gives 19.
        f.tamanho = int(s.Formato.size());
        f.values = {{core::Translate(QStringLiteral("Formato")), s.Formato, kLongSlot}};
    } else if (row == kRowF) {
        f.values << Value{core::Translate(QStringLiteral("Sem Função")), text(s, 0), kTextSlot};
        for (int n = 0; n < LayoutRecord::kFunctions; ++n) {
            // F shows "Sem Função" for text 0, then names numbered with two digits, Função 00
            // onward, for texts 1 to kFunctions.
            f.values << Value{core::TranslateFill(QStringLiteral("Função %s"),
                                                  {QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'))}),
                              text(s, 1 + n), kTextSlot};
        }
    } else if (row == kRowO) {
        f.sizeMode = SizeMode::Width;
        for (int c = 0; c < LayoutRecord::kControllers; ++c)
            f.values << Value{core::Translate(QStringLiteral("Controlador ") + QString::number(c + 1)), text(s, c),
                              kControllerSlot};
    } else if (row >= kFirstPart && row < kRowI) {
        f.values = {{pad, QString(s.Preenchimento), 1}};
    } else if (row == kRowI) {
        f.sizeMode = SizeMode::Hidden;
    } else if (row == kRowP) {
        f.values = {{pad, text(s, 0), kLongSlot}};
    } else {
        // Two-valued and listed sections show their longest text as their size; with the texts S
        // and N, Tamanho is 1.
        f.sizeMode = SizeMode::Longest;
        f.tamanho = longest(s.Textos);
        for (const NamedText &n : namedTexts(row))
            f.values << Value{core::Translate(QString::fromUtf16(n.name)), text(s, n.text), kTextSlot};
    }
    return f;
}

void LayoutFields::apply(LayoutRecord &layout, int row, const Field &edited)
{
    LayoutSection &s = section(layout, row);
    s.Ativo = edited.ativo;
    // The position is always clamped, but the width is written only for Editable rows; Longest,
    // Format, Width and Hidden rows keep their stored width.
    s.Posicao = std::clamp(edited.posicao, 1, 255);
    if (edited.sizeMode == SizeMode::Editable)
        s.Largura = std::clamp(edited.tamanho, 1, 255);
    const auto value = [&edited](int i) { return i < edited.values.size() ? edited.values.at(i).value : QString(); };
    if (row == kRowR || row == kRowM) {
        s.Preenchimento = padOf(value(0));
        s.Mascara = value(1).left(kMaskSlot);
    } else if (row == kRowD) {
        s.Formato = value(0).left(kLongSlot);
    } else if (row == kRowF) {
        // The `<=` covers the "Sem Função" text plus kFunctions names, matching the values field
        // built.
        for (int i = 0; i <= LayoutRecord::kFunctions; ++i)
            setText(s, i, value(i), kTextSlot);
    } else if (row == kRowO) {
        for (int c = 0; c < LayoutRecord::kControllers; ++c)
            setText(s, c, value(c), kControllerSlot);
    } else if (row >= kFirstPart && row < kRowI) {
        s.Preenchimento = padOf(value(0));
    } else if (row == kRowP) {
        // P's text is cut to its width, capped at kLongSlot; with width 10, a longer value keeps
        // 10 characters.
        setText(s, 0, value(0), std::min(s.Largura, kLongSlot));
    } else if (row != kRowI) {
        const QList<NamedText> names = namedTexts(row);
        for (int i = 0; i < names.size(); ++i)
            setText(s, names.at(i).text, value(i), kTextSlot);
    }
}

QString LayoutFields::selectionText(int start, int length)
{
    if (length <= 0)
        return core::Translate(QStringLiteral("Nenhum caracter selecionado"));
    if (length == 1)
        return core::TranslateFill(QStringLiteral("Selecionado 1 caracter na posição %d"), {QString::number(start + 1)});
    // Positions are shown 1-based: start 4 with length 3 reads "entre as posições 5 até 7".
    return core::TranslateFill(QStringLiteral("Selecionados %d caracteres, entre as posições %d até %d"),
                               {QString::number(length), QString::number(start + 1),
                                QString::number(start + length)});
}

} // namespace q9::records
