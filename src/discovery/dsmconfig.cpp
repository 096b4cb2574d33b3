/*
 * Holds a module's settings in one table-driven record. Each two-letter code has a kind that
 * decides how decode turns a "G" reply into a stored value and how encode turns that value back
 * into the text written after "S". Text and address kinds live in m_text and the other kinds in
 * m_value, while m_unread marks settings whose read failed so that a write pass can skip them.
 * DsmFirmware gates the "SF" setting on the version reply, and TTibboBasic maps the dialog's
 * record onto the full set of settings.
 */
#include "discovery/dsmconfig.h"

#include <QRegularExpression>

namespace q9::discovery {

namespace {

enum class Kind { Text, Address, Flag, FlagOne, Range, Secure, Baud, Number };

struct Setting
{
    const char *code;
    Kind kind;
    int max = 0; // Range: highest digit
};

// Order matters: it is the order of the read and write passes.
constexpr std::array<Setting, TConfigTibbo::kCount> kSettings{{
    {"ON", Kind::Text},    {"DN", Kind::Text},    {"FE", Kind::Text},     {"DH", Kind::Flag},
    {"PN", Kind::Number},  {"TP", Kind::FlagOne}, {"BU", Kind::Flag},     {"IB", Kind::Flag},
    {"DL", Kind::Flag},    {"CT", Kind::Number},  {"RM", Kind::Range, 2}, {"CM", Kind::Range, 3},
    {"DI", Kind::Address}, {"DP", Kind::Number},  {"GI", Kind::Address},  {"NM", Kind::Address},
    {"ND", Kind::Number},  {"PW", Kind::Text},    {"SI", Kind::FlagOne},  {"FC", Kind::Flag},
    {"DT", Kind::FlagOne}, {"BR", Kind::Baud},    {"PR", Kind::Range, 4}, {"BB", Kind::FlagOne},
    {"SE", Kind::Secure},  {"RC", Kind::Flag},    {"OP", Kind::Flag},     {"NB", Kind::Number},
    {"ML", Kind::Number},  {"MD", Kind::Number},  {"SA", Kind::Flag},     {"F1", Kind::Flag},
    {"S1", Kind::Number},  {"U1", Kind::Flag},    {"E1", Kind::Number},   {"P1", Kind::Number},
    {"IP", Kind::Address}, {"SF", Kind::Flag},
}};

// Placeholder written for an address setting left blank, and the constructor's start value for
// "IP", "DI" and "GI".
const QString kZeroAddress = QStringLiteral("0.0.0.0");
const QString kDefaultMask = QStringLiteral("255.255.255.0");

// Gives a null QChar for empty text, so the flag and digit checks below read an empty reply as 0.
QChar firstChar(const QString &text)
{
    return text.isEmpty() ? QChar() : text.front();
}

} // namespace

// These start values are what encode writes if nothing replaces them; every other setting starts
// as empty text or 0.
TConfigTibbo::TConfigTibbo()
{
    setText(QStringLiteral("IP"), kZeroAddress);
    setText(QStringLiteral("DI"), kZeroAddress);
    setText(QStringLiteral("GI"), kZeroAddress);
    setText(QStringLiteral("NM"), kDefaultMask);
    setValue(QStringLiteral("ML"), 255);
}

const std::array<const char *, TConfigTibbo::kCount> &TConfigTibbo::codes()
{
    // Built once on first call and in kSettings' order; C++ initialises a function-local static
    // only once, even with concurrent callers.
    static const std::array<const char *, kCount> names = [] {
        std::array<const char *, kCount> n{};
        for (int i = 0; i < kCount; ++i)
            n[i] = kSettings[i].code;
        return n;
    }();
    return names;
}

int TConfigTibbo::indexOf(const QString &code)
{
    // A linear, case-sensitive search, so "ip" does not find "IP".
    for (int i = 0; i < kCount; ++i) {
        if (code == QLatin1String(kSettings[i].code))
            return i;
    }
    return -1;
}

bool TConfigTibbo::isText(int index)
{
    // Precondition: index lies in 0..kCount-1, because it is not checked.
    return kSettings[index].kind == Kind::Text || kSettings[index].kind == Kind::Address;
}

QString TConfigTibbo::text(const QString &code) const
{
    const int i = indexOf(code);
    // An unknown code reads as empty text here and as 0 in value(), and the setters ignore it.
    return i < 0 ? QString() : m_text[i];
}

int TConfigTibbo::value(const QString &code) const
{
    const int i = indexOf(code);
    return i < 0 ? 0 : m_value[i];
}

// Each setting has both a text slot and a value slot, but encode reads only the slot its kind
// uses, so setText on a flag or number code is stored and never written.
void TConfigTibbo::setText(const QString &code, const QString &value)
{
    const int i = indexOf(code);
    if (i >= 0) {
        m_text[i] = value;
        // Setting a value makes the setting known again, so a later write pass sends it even if
        // its read had failed.
        m_unread[i] = false;
    }
}

void TConfigTibbo::setValue(const QString &code, int value)
{
    const int i = indexOf(code);
    if (i >= 0) {
        m_value[i] = value;
        m_unread[i] = false;
    }
}

void TConfigTibbo::decode(int index, const QString &wire)
{
    const Setting &s = kSettings[index];
    const QChar c = firstChar(wire);
    // Cleared before decoding, so any reply, even an empty one, counts as read.
    m_unread[index] = false;
    switch (s.kind) {
    case Kind::Text:
    case Kind::Address:
        m_text[index] = wire;
        return;
    case Kind::Flag:
        // Only a leading "1" means on: "1" gives 1, while "0", "" or "Y" give 0.
        m_value[index] = c == u'1' ? 1 : 0;
        return;
    case Kind::FlagOne:
        // "TP" reads any non-zero first character as on, so "2" gives 1; the other FlagOne
        // settings read like Flag. Both kinds write only "0" or "1".
        if (QLatin1String(s.code) == QLatin1String("TP"))
            m_value[index] = !c.isNull() && c != u'0' ? 1 : 0;
        else
            m_value[index] = c == u'1' ? 1 : 0;
        return;
    case Kind::Range: {
        // digitValue is -1 for a non-digit, so "x" falls to 0 like an out-of-range digit. For "RM"
        // (max 2), "2" gives 2 but "3" gives 0.
        const int digit = c.digitValue();
        m_value[index] = digit >= 1 && digit <= s.max ? digit : 0;
        return;
    }
    case Kind::Secure: {
        // Read as the inverse of its write coding, so a value read is written
        // back unchanged ("0" <-> 0, "1" <-> 1, "2" <-> 2).
        const int digit = c.digitValue();
        m_value[index] = digit >= 0 && digit <= 2 ? digit : 0;
        return;
    }
    case Kind::Baud: {
        bool ok = false;
        const int n = wire.trimmed().toInt(&ok);
        // Stored one above the wire number so that 0 can mean no valid rate: "7" gives 8, while
        // "0", "12" or "x" give 0.
        m_value[index] = ok && n >= 1 && n <= 11 ? n + 1 : 0;
        return;
    }
    case Kind::Number:
        // Text that is not a number becomes 0, because toInt returns 0 on failure.
        m_value[index] = wire.trimmed().toInt();
        return;
    }
}

QString TConfigTibbo::encode(int index) const
{
    const Setting &s = kSettings[index];
    const int v = m_value[index];
    switch (s.kind) {
    case Kind::Text:
        return m_text[index];
    case Kind::Address:
        if (!m_text[index].trimmed().isEmpty())
            return m_text[index];
        return QLatin1String(s.code) == QLatin1String("NM") ? kDefaultMask : kZeroAddress;
    case Kind::Flag:
    case Kind::FlagOne:
        return v == 1 ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::Range:
        // An out-of-range value is written as "0"; for example, 5 for "CM" (max 3).
        return QString::number(v >= 0 && v <= s.max ? v : 0);
    case Kind::Secure:
        return v == 0 ? QStringLiteral("0") : v == 1 ? QStringLiteral("1") : QStringLiteral("2");
    case Kind::Baud:
        // Undoes decode's plus one: 8 gives "7" and 5 gives "4", while 0, 1 or anything above 12
        // gives "0".
        return v >= 2 && v <= 12 ? QString::number(v - 1) : QStringLiteral("0");
    case Kind::Number:
        // A stored 0 for "ML" is written as "255", which matches the constructor's start value.
        if (v == 0 && QLatin1String(s.code) == QLatin1String("ML"))
            return QStringLiteral("255");
        return QString::number(v);
    }
    return {};
}

bool DsmFirmware::parse(const QString &versionReply, int *major, int *minor)
{
    // Skips the reply's first two characters, then needs digits, a dot and digits at the start.
    // After the skip, "3.28b" gives 3 and 28, while "v3" fails.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const auto match = pattern.match(versionReply.mid(2));
    if (!match.hasMatch())
        return false;
    *major = match.captured(1).toInt();
    *minor = match.captured(2).toInt();
    return true;
}

bool DsmFirmware::hasSecureSetting(const QString &versionReply)
{
    int major = 0;
    int minor = 0;
    if (!parse(versionReply, &major, &minor))
        return false;
    // The minor number is compared as a number, so 3.9 (minor 9) has no "SF" while 3.28 has it.
    return major > 3 || (major == 3 && minor > 27);
}

TTibboBasic TTibboBasic::fromConfig(const TConfigTibbo &config)
{
    TTibboBasic b;
    b.FirstName = config.text(QStringLiteral("ON"));
    b.SecondName = config.text(QStringLiteral("DN"));
    b.Password = config.text(QStringLiteral("PW"));
    // An empty password is read as protection turned off.
    b.PasswordEnabled = !b.Password.isEmpty();
    const QString di = config.text(QStringLiteral("DI")).trimmed();
    b.Secure = !di.isEmpty() && di != kZeroAddress;
    b.DHCP = config.value(QStringLiteral("DH")) == 1;
    b.Port = quint16(config.value(QStringLiteral("PN")));
    // BaudCode keeps decode's plus-one coding, so a wire "7" arrives here as 8.
    b.BaudCode = quint8(config.value(QStringLiteral("BR")));
    return b;
}

void TTibboBasic::applyTo(TConfigTibbo &config, const QString &localIp) const
{
    // The program's fixed choices for every module it configures.
    config.setValue(QStringLiteral("RC"), 0);
    config.setValue(QStringLiteral("SE"), 0);
    config.setValue(QStringLiteral("FC"), 0);
    config.setValue(QStringLiteral("CT"), 0);
    config.setValue(QStringLiteral("TP"), 1);
    config.setValue(QStringLiteral("BB"), 1);
    config.setText(QStringLiteral("GI"), QStringLiteral("0.0.0.1"));
    config.setValue(QStringLiteral("SA"), 1);
    config.setValue(QStringLiteral("MD"), 1);
    config.setValue(QStringLiteral("RM"), 0);

    // Names are cut to 8 characters and the password to 6 before they reach the module.
    config.setText(QStringLiteral("ON"), FirstName.left(kNameLength));
    config.setText(QStringLiteral("DN"), SecondName.left(kNameLength));
    // With the password disabled, "PW" is written as empty text.
    config.setText(QStringLiteral("PW"), PasswordEnabled ? Password.left(kPasswordLength) : QString());
    config.setValue(QStringLiteral("SF"), Secure ? 1 : 0);
    config.setText(QStringLiteral("DI"), Secure ? localIp : kZeroAddress);
    config.setValue(QStringLiteral("DH"), DHCP ? 1 : 0);
    config.setValue(QStringLiteral("PN"), Port);
    config.setValue(QStringLiteral("BR"), BaudCode);
}

} // namespace q9::discovery
