/*
 * Loads, saves and checks layout files, and turns a punch into one fixed-column output line.
 * FormatLine and LayoutMask both write into a LineBuilder, each field at its 1-based Posicao, so
 * the field placed later wins where two overlap. The same LayoutRecord drives both, so the
 * editor's letter template and the real line share positions and widths. Accepts is separate from
 * formatting: a caller filters a punch with an output configuration, then formats it. LoadLayout
 * checks that the file exists, then its size, then reads it, and stops at the first failure.
 */
#include "records/tvq9layout.h"

#include "core/errorlog.h"
#include "core/paths.h"
#include "core/translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace q9::records {

namespace {

// The line under construction; later fields overwrite earlier ones where they
// overlap and gaps stay blank.
class LineBuilder
{
public:
    // Position is 1-based and anything below 1 counts as 1. For example, "AB" at position 3 on an
    // empty line grows the line to 4 characters, giving "  AB". An empty text leaves the line
    // unchanged, even its length.
    void place(const QString &text, int position)
    {
        if (text.isEmpty())
            return;
        const int start = std::max(position, 1) - 1;
        const int end = start + int(text.size());
        if (m_line.size() < end)
            m_line.resize(end, u' ');
        m_line.replace(start, text.size(), text);
    }
    QString text() const { return m_line; }

private:
    QString m_line;
};

// Cuts text to width or fills it with spaces on the right; for example "ABC" at width 5 gives "ABC
// " and at width 2 gives "AB". A width of 0 or less gives an empty string.
QString padRight(const QString &text, int width)
{
    if (width <= 0)
        return {};
    if (text.size() >= width)
        return text.left(width);
    return text + QString(width - text.size(), u' ');
}

// There are two mask styles. If the mask has a '*', it overlays the value: '#' works like '*' and
// keeps the value's character, and any other mask character replaces it. The mask is cut or padded
// with '*' to the value's length, so the result keeps that length. For example, "1234" with "**-#"
// gives "12-4". Without '*', every mask character that is not '#' is inserted at its own index, or
// at the end if the text is shorter. For example, "1234" with "##.##" gives "12.34". An empty mask
// returns the value unchanged.
QString applyMask(const QString &value, const QString &mask)
{
    if (mask.isEmpty())
        return value;
    if (mask.contains(u'*')) {
        QString m = mask;
        m.replace(u'#', u'*');
        if (m.size() < value.size())
            m += QString(value.size() - m.size(), u'*');
        else
            m.truncate(value.size());
        QString out = value;
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (m.at(i) != u'*')
                out[i] = m.at(i);
        }
        return out;
    }
    QString out = value;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (mask.at(i) != u'#')
            out.insert(std::min(i, out.size()), mask.at(i));
    }
    return out;
}

// value in decimal, zero-padded to digits; a line is built for every punch,
// so no format string is parsed here.
void appendNumber(QString &out, int value, int digits)
{
    // Digits go in least significant first and are read back in reverse. The sign is written
    // before the zero padding, so -5 with 2 digits gives "-05".
    char buffer[16];
    int n = 0;
    unsigned v = unsigned(value < 0 ? -value : value);
    do {
        buffer[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < int(sizeof buffer));
    if (value < 0)
        out += u'-';
    // Padding counts only digits, and a value with more digits than requested is never cut.
    for (int pad = n; pad < digits; ++pad)
        out += u'0';
    while (n > 0)
        out += QLatin1Char(buffer[--n]);
}

// "DD", "MM", "YYYY", "YY", "HH", "NN", "SS" in any letter case; everything
// else is copied ("/" and ":" are this program's separators).
QString formatDateTime(const QDateTime &moment, const QString &format)
{
    // Each token names its text pattern, a function that reads its number from the date or time,
    // and its zero-padded width.
    struct Token
    {
        QLatin1StringView pattern;
        int (*value)(QDate, QTime);
        int digits;
    };
    // The patterns are tried in this order at each position, so "YYYY" is matched before "YY". A
    // lone "Y" or "YYY" is left partly as text, because "YYY" gives the two-digit year followed by
    // a literal "Y". "MM" is always the month, and minutes are "NN".
    static const Token tokens[] = {
        {QLatin1StringView("YYYY"), [](QDate d, QTime) { return d.year(); }, 4},
        {QLatin1StringView("YY"), [](QDate d, QTime) { return d.year() % 100; }, 2},
        {QLatin1StringView("DD"), [](QDate d, QTime) { return d.day(); }, 2},
        {QLatin1StringView("MM"), [](QDate d, QTime) { return d.month(); }, 2},
        {QLatin1StringView("HH"), [](QDate, QTime t) { return t.hour(); }, 2},
        {QLatin1StringView("NN"), [](QDate, QTime t) { return t.minute(); }, 2},
        {QLatin1StringView("SS"), [](QDate, QTime t) { return t.second(); }, 2},
    };
    const QDate date = moment.date();
    const QTime time = moment.time();
    const QStringView rest(format);
    QString out;
    out.reserve(format.size() + 2);
    qsizetype i = 0;
    while (i < rest.size()) {
        bool matched = false;
        for (const Token &t : tokens) {
            // Near the end of the string, mid returns a shorter view, so a pattern cannot match
            // past the end. For example, "HH:NN" at 9:07 gives "09:07".
            if (rest.mid(i, t.pattern.size()).compare(t.pattern, Qt::CaseInsensitive) == 0) {
                appendNumber(out, t.value(date, time), t.digits);
                i += t.pattern.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            out += rest.at(i++);
    }
    return out;
}

// Function 255 prints the first text padded to the field width. Functions 0 to kFunctions-1 use
// text 1+function. Any other value sets *ok to false and gives an empty field.
QString functionText(const LayoutSection &f, int function, bool *ok)
{
    *ok = true;
    if (function == 255)
        return padRight(f.Textos.value(0), f.Largura);
    if (function < 0 || function >= LayoutRecord::kFunctions) {
        *ok = false;
        return {};
    }
    QString text = f.Textos.value(1 + function);
    // Each '*' is replaced by the function number, zero-padded so the whole text fills Largura,
    // but never shorter than the number itself. For example, with width 6 and text "FN*" for
    // function 7, there are 2 other characters, so 4 digits are used and the result is "FN0007". A
    // "**" counts as a single '*'.
    if (text.contains(u'*')) {
        text.replace(QStringLiteral("**"), QStringLiteral("*"));
        const int others = int(text.size() - text.count(u'*'));
        const int digits = std::max(f.Largura - others, int(QString::number(function).size()));
        text.replace(u'*', QStringLiteral("%1").arg(function, digits, 10, QLatin1Char('0')));
    }
    return padRight(text, f.Largura);
}

// Returns text 0 when the condition holds and text 1 otherwise. A missing text comes back empty.
QString choose(const LayoutSection &s, bool first)
{
    return s.Textos.value(first ? 0 : 1);
}

// The longest of a section's texts is the width its field can take in the line; an empty list
// gives 0.
int longest(const QStringList &texts)
{
    int n = 0;
    for (const QString &t : texts)
        n = std::max(n, int(t.size()));
    return n;
}

} // namespace

QString TVQ9Layout::LoadResult::userText(const QString &path) const
{
    // No description of the earlier records exists to convert them by: the
    // user is told which file it is and that it is one of them.
    if (error == LoadError::OldVersion) {
        return core::TranslateFill(
            QStringLiteral("O arquivo de layout \"%s\" é de uma versão anterior (%d bytes) e não pode ser usado."),
            {QDir::toNativeSeparators(path), QString::number(size)});
    }
    // Every error other than an earlier version gives the same generic message without the path.
    return core::Translate(QStringLiteral("Falha ao abrir arquivo de layout."));
}

bool TVQ9Layout::IsOldVersionSize(qint64 size)
{
    // These sizes are compared one by one; any size not in the list that is not kSize is reported
    // as WrongSize.
    for (qint64 old : {362, 764, 806, 839, 840, 842, 866, 974}) {
        if (size == old)
            return true;
    }
    return false;
}

TVQ9Layout::LoadResult TVQ9Layout::LoadLayout(const QString &path)
{
    LoadResult result;
    QFile file(path);
    if (!file.exists()) {
        result.error = LoadError::Missing;
        core::LogError(QStringLiteral("TVQ9Layout"), QStringLiteral("Falha ao abrir arquivo de layout."),
                       path + QStringLiteral(": file not found"));
        return result;
    }
    // The size is stored in the result before it is checked, so userText can name it for an
    // earlier version.
    const qint64 size = file.size();
    result.size = size;
    if (size != LayoutRecord::kSize) {
        const bool older = IsOldVersionSize(size);
        result.error = older ? LoadError::OldVersion : LoadError::WrongSize;
        const QString why = older ? QStringLiteral("layout of an earlier version, not converted")
                                  : QStringLiteral("not a layout");
        core::LogError(QStringLiteral("TVQ9Layout"), QStringLiteral("Falha ao abrir arquivo de layout."),
                       QStringLiteral("%1: %2 bytes (%3)").arg(path).arg(size).arg(why));
        return result;
    }
    std::optional<LayoutRecord> layout;
    if (file.open(QIODevice::ReadOnly))
        layout = LayoutRecord::fromBytes(file.read(LayoutRecord::kSize + 1));
    if (!layout) {
        result.error = LoadError::Unreadable;
        core::LogError(QStringLiteral("TVQ9Layout"), QStringLiteral("Falha ao abrir arquivo de layout."),
                       path + QStringLiteral(": ") + file.errorString());
        return result;
    }
    // The result's layout is set only on success, so a failed result keeps a default-constructed
    // LayoutRecord.
    result.layout = *layout;
    return result;
}

bool TVQ9Layout::SaveLayout(const QString &path, const LayoutRecord &layout)
{
    QSaveFile file(path);
    const QByteArray bytes = layout.toBytes();
    // The checks run in order and stop at the first failure. A short write or a failed commit
    // leaves the target untouched, and the reason is logged.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        core::LogError(QStringLiteral("TVQ9Layout"), QStringLiteral("SaveLayout"),
                       path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

QString TVQ9Layout::LayoutMask(const LayoutRecord &l)
{
    LineBuilder line;
    // An inactive section puts nothing in the line. An active one fills its width with its letter.
    auto put = [&line](const LayoutSection &s, QChar letter, int width) {
        if (s.Ativo)
            line.place(QString(width, letter), s.Posicao);
    };
    put(l.R, u'R', l.R.Largura);
    // Sections that print one of their texts get the width of the longest text. The date section D
    // gets the length of its format, because every token prints exactly as many characters as it
    // has.
    put(l.C, u'C', longest(l.C.Textos));
    put(l.M, u'M', l.M.Largura);
    put(l.D, u'D', int(l.D.Formato.size()));
    put(l.F, u'F', l.F.Largura);
    put(l.G, u'G', longest(l.G.Textos));
    put(l.S, u'S', longest(l.S.Textos));
    put(l.L, u'L', longest(l.L.Textos));
    put(l.E, u'E', longest(l.E.Textos));
    put(l.N, u'N', longest(l.N.Textos));
    put(l.A, u'A', longest(l.A.Textos));
    put(l.T, u'T', longest(l.T.Textos));
    put(l.O, u'O', l.O.Largura);
    // The six date and time parts are marked with the digits '1' to '6' instead of letters.
    for (int i = 0; i < 6; ++i)
        put(l.Partes[i], QChar(u'1' + i), l.Partes[i].Largura);
    put(l.I, u'I', l.I.Largura);
    put(l.P, u'P', l.P.Largura);
    return line.text();
}

bool TVQ9Layout::Accepts(const TMarcacao &punch, const TConfigSaida &config)
{
    const kernel::SRegistro &r = punch.Registro;
    // Bits of Tipos: 0 company, 1 schedule, 2 level, 3 password, 4 master release, 5 entry, 6
    // exit, 7 function release.
    const auto bit = [&config](int b) { return (config.Tipos >> b) & 1; };
    // A function punch is accepted only when its two-digit code is listed in Funcoes; for example,
    // function 7 looks for ":07". The type bits are not checked for it.
    if (r.Funcao != 255) {
        return config.Funcoes.contains(
            QStringLiteral(":%1").arg(r.Funcao, 2, 10, QLatin1Char('0')));
    }
    // An exclusive configuration takes function punches only.
    if (config.FuncaoExclusive)
        return false;
    // A denial that a function released is not treated as a denial, so it goes to the later
    // branches and the release bits.
    const bool denied = r.Negado && !r.LiberadoFuncao;
    if (denied) {
        // TipoNegacao 0 to 3 maps onto bits 3 to 0. A value outside that range is never accepted
        // here, but can still pass on bit 4 or 7 below.
        static const int bitOfDenial[] = {3, 2, 1, 0}; // password, level, schedule, company
        if (r.TipoNegacao >= 0 && r.TipoNegacao < 4 && bit(bitOfDenial[r.TipoNegacao]))
            return true;
    } else if (r.Flag == 4) {
        if (bit(r.Saida ? 6 : 5))
            return true;
    } else if (config.NaoGirou) {
        return true;
    }
    if (r.LiberadoMaster && bit(4))
        return true;
    if (r.LiberadoFuncao && bit(7))
        return true;
    return false;
}

TVQ9Layout::Line TVQ9Layout::FormatLine(const LayoutRecord &l, const TMarcacao &punch,
                                        const QString &increment)
{
    // Fields are placed in a fixed order: R, C, M, D, F, G, S, L, N, A, E, T, O, the date and time
    // parts, P, then I. Where two fields overlap, the one placed later shows.
    const kernel::SRegistro &r = punch.Registro;
    Line result;
    LineBuilder line;
    if (l.R.Ativo) {
        line.place(applyMask(PadLeft(QString::number(punch.NumeroEquipamento), l.R.Largura,
                                     l.R.Preenchimento),
                             l.R.Mascara),
                   l.R.Posicao);
    }
    if (l.C.Ativo)
        line.place(choose(l.C, punch.Catraca), l.C.Posicao);
    if (l.M.Ativo) {
        // A substituted punch prints the substitute's badge instead of the recorded one.
        const QString badge = punch.Substituto ? punch.Substituicao : r.Matricula;
        line.place(applyMask(PadLeft(badge, l.M.Largura, l.M.Preenchimento), l.M.Mascara),
                   l.M.Posicao);
    }
    if (l.D.Ativo)
        line.place(formatDateTime(r.DataHora, l.D.Formato), l.D.Posicao);
    if (l.F.Ativo) {
        bool ok = true;
        line.place(functionText(l.F, r.Funcao, &ok), l.F.Posicao);
        // An unknown function leaves the field blank and marks the line incomplete, but the rest
        // of the line is still built.
        result.complete = result.complete && ok;
    }
    if (l.G.Ativo)
        line.place(choose(l.G, r.Flag == 0), l.G.Posicao);
    if (l.S.Ativo)
        line.place(choose(l.S, r.Saida), l.S.Posicao);
    if (l.L.Ativo)
        line.place(choose(l.L, r.LiberadoMaster), l.L.Posicao);
    if (l.N.Ativo)
        line.place(choose(l.N, r.LiberadoFuncao), l.N.Posicao);
    if (l.A.Ativo)
        line.place(choose(l.A, r.Negado), l.A.Posicao);
    // Origem 0 to 3 and TipoNegacao 0 to 4 choose the texts directly. Any other value leaves the
    // field blank and still counts as complete.
    if (l.E.Ativo && r.Origem >= 0 && r.Origem < 4)
        line.place(l.E.Textos.value(r.Origem), l.E.Posicao);
    if (l.T.Ativo && r.TipoNegacao >= 0 && r.TipoNegacao < 5)
        line.place(l.T.Textos.value(r.TipoNegacao), l.T.Posicao);
    if (l.O.Ativo) {
        // Controllers are numbered from 1, so controller 1 uses text 0. Controller 0 prints
        // nothing and still counts as complete; values below 0 or above kControllers make the line
        // incomplete.
        if (r.Controlador >= 1 && r.Controlador <= LayoutRecord::kControllers)
            line.place(padRight(l.O.Textos.value(r.Controlador - 1), l.O.Largura), l.O.Posicao);
        else if (r.Controlador > LayoutRecord::kControllers || r.Controlador < 0)
            result.complete = false;
    }
    const QDate date = r.DataHora.date();
    const QTime time = r.DataHora.time();
    // These are in the same order as Partes, year first and second last, and each is padded to its
    // own width.
    const int parts[6] = {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
    for (int i = 0; i < 6; ++i) {
        const LayoutSection &p = l.Partes[i];
        if (p.Ativo)
            line.place(PadLeft(QString::number(parts[i]), p.Largura, p.Preenchimento), p.Posicao);
    }
    if (l.P.Ativo)
        line.place(l.P.Textos.value(0), l.P.Posicao);
    // The counter text is placed as it is: no format string is built from the
    // line, so a "%" elsewhere in it is only a character.
    if (l.I.Ativo)
        line.place(increment, l.I.Posicao);
    result.text = line.text();
    return result;
}

bool TVQ9Layout::EnsureDefaultLayout()
{
    const QString target = core::Paths::userDataDir() + QStringLiteral("MeusLayouts/PadraoQ9.layQ9");
    // A file already there is kept as it is and is never overwritten with the shipped copy.
    if (QFile::exists(target))
        return true;
    const QString shipped = core::Paths::shippedFile(QStringLiteral("PadraoQ9.layQ9"));
    // The folder is created before copying. A failure at either step is logged with both paths.
    if (!core::Paths::ensureDir(QFileInfo(target).absolutePath()) || !QFile::copy(shipped, target)) {
        core::LogError(QStringLiteral("TVQ9Layout"), QStringLiteral("Falha ao abrir arquivo de layout."),
                       shipped + QStringLiteral(" -> ") + target);
        return false;
    }
    return true;
}

QString TVQ9Layout::IncrementText(int value)
{
    // Pads to two digits; for example 7 gives "07". A larger number keeps all its digits, so 100
    // gives "100".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace q9::records
