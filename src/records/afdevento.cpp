/*
 * Converts AFD records between fixed-width text lines, the device's compact binary form and output
 * lines. TEvento holds the header every type shares (NSR, type, date, hour and minute). FromLine
 * and readHeader fill it, lineHeader writes it back, and each subclass adds its own fields around
 * these calls. Dates are held twice, as a day number since kEpoch and as "ddMMyyyy" text, and each
 * setter keeps both in step. create picks the subclass from a type digit.
 */
#include "records/afdevento.h"

#include "core/cp1252codec.h"
#include "core/translate.h"

namespace q9::records::afd {

namespace {

// Day 0 of the device's calendar; 1980 has 366 days, so day 365 is 31 Dec 1980 and day 366 is 1
// Jan 1981.
const QDate kEpoch(1980, 1, 1);

QString twoDigits(int v)
{
    // 7 gives "07"; a value above 99 keeps all its digits, so the text grows past two characters.
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// Device texts: one byte per character; controls and blanks read as blanks.
QString deviceText(const unsigned char *bytes, int count)
{
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        // The test includes the blank itself; every other byte is mapped through
        // Cp1252Codec::toUnicode one byte at a time.
        out.append(b <= 32 ? QChar(u' ') : QChar(q9::core::Cp1252Codec::toUnicode(b)));
    }
    return out;
}

// 6 BCD bytes, two digits each, high nibble first; false on a nibble above 9.
bool bcdPis(const unsigned char *bytes, QString *pis)
{
    QString digits;
    for (int i = 0; i < 6; ++i) {
        // A byte 0x12 gives the digits "12", while 0x1A fails on its low nibble; six bytes yield
        // the 12 digits of a PIS.
        const int hi = bytes[i] >> 4;
        const int lo = bytes[i] & 0x0F;
        if (hi > 9 || lo > 9)
            return false;
        digits.append(QChar(u'0' + hi));
        digits.append(QChar(u'0' + lo));
    }
    *pis = digits;
    return true;
}

int le16(const unsigned char *p)
{
    // Little-endian: bytes 0x6D 0x01 give 0x016D = 365.
    return p[0] | (p[1] << 8);
}

} // namespace

bool TEvento::FromDeviceBytes(const QByteArray &bytes)
{
    // Read as unsigned so bytes above 127 do not turn negative in the shifts and nibble tests.
    return FromDeviceBytes(reinterpret_cast<const unsigned char *>(bytes.constData()),
                           bytes.size());
}

bool TEvento::parseInt(const QString &text, qint64 *value, QString *error)
{
    // An empty text fails, and so does one over 18 digits, which keeps toLongLong within qint64;
    // signs and blanks fail too, so " 12" is refused, while leading zeros pass.
    bool digitsOnly = !text.isEmpty() && text.size() <= 18;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            digitsOnly = false;
    }
    if (!digitsOnly) {
        if (error)
            *error = core::TranslateFill(QStringLiteral("'%s' não é um valor inteiro válido"), {text});
        return false;
    }
    *value = text.toLongLong();
    return true;
}

QDate TEvento::dateFromDayNumber(int dayNumber)
{
    return kEpoch.addDays(dayNumber);
}

int TEvento::dayNumberFromDate(const QDate &date)
{
    // QDate::daysTo returns 0 when the date is invalid, so an invalid date maps to day 0.
    return int(kEpoch.daysTo(date));
}

std::unique_ptr<TEvento> TEvento::create(int recordType)
{
    // The type digit selects the class; any other type, such as 1, yields nullptr.
    switch (recordType) {
    case 2: return std::make_unique<TRegEmpresa>();
    case 3: return std::make_unique<TRegPonto>();
    case 4: return std::make_unique<TRegAjuste>();
    case 5: return std::make_unique<TRegUsuarioEquipamento>();
    default: return nullptr;
    }
}

void TEvento::setDate(const QDate &date)
{
    m_dayNumber = dayNumberFromDate(date);
    // The day number feeds lineHeader and the text feeds EventDateTime, so both must change
    // together.
    m_dateText = date.toString(QStringLiteral("ddMMyyyy"));
}

bool TEvento::FromLine(const QString &line, QString *error)
{
    qint64 nsr = 0, type = 0, hour = 0, minute = 0;
    // Line layout: characters 0-8 NSR, 9 type, 10-17 date, 18-19 hour, 20-21 minute. A short line
    // gives an empty field, and parseInt rejects it.
    if (!parseInt(line.mid(0, 9), &nsr, error) || !parseInt(line.mid(9, 1), &type, error))
        return false;
    if (type != expectedType()) {
        if (error)
            *error = core::TranslateFill(QStringLiteral("Registro do tipo %d lido como tipo %d"),
                                         {QString::number(type), QString::number(expectedType())});
        return false;
    }
    if (!parseInt(line.mid(18, 2), &hour, error) || !parseInt(line.mid(20, 2), &minute, error))
        return false;
    // Fields are stored only after every check passes, so a failed parse leaves the record
    // untouched.
    m_nsr = nsr;
    m_type = int(type);
    // The date text is stored unchecked; EventDateTime validates it later.
    m_dateText = line.mid(10, 8);
    m_hour = int(hour);
    m_minute = int(minute);
    // Keeps ToLine faithful for records read from a line.
    const QDate d = QDate::fromString(m_dateText, QStringLiteral("ddMMyyyy"));
    // An unparsable date is stored as day 0, which ToLine writes as 01011980.
    m_dayNumber = d.isValid() ? dayNumberFromDate(d) : 0;
    return true;
}

QDateTime TEvento::EventDateTime(QString *error) const
{
    // Used only in the error message, so it shows the fields as they were read.
    const QString text = m_dateText.mid(0, 2) + QLatin1Char('/') + m_dateText.mid(2, 2)
        + QLatin1Char('/') + m_dateText.mid(4, 4) + QLatin1Char(' ') + twoDigits(m_hour)
        + QLatin1Char(':') + twoDigits(m_minute);
    qint64 d = 0, m = 0, y = 0;
    QDate date;
    // Each part is parsed strictly; "31022020" parses, but QDate rejects the 31st of February.
    if (m_dateText.size() == 8 && parseInt(m_dateText.mid(0, 2), &d, nullptr)
        && parseInt(m_dateText.mid(2, 2), &m, nullptr)
        && parseInt(m_dateText.mid(4, 4), &y, nullptr))
        date = QDate(int(y), int(m), int(d));
    const QTime time(m_hour, m_minute);
    // QTime already rejects hours from 24 and minutes from 60.
    if (!date.isValid() || !time.isValid() || m_hour < 0 || m_minute < 0) {
        if (error)
            *error = core::TranslateFill(QStringLiteral("'%s' não é uma data e hora válida"), {text});
        return {};
    }
    QDateTime when(date, time);
    if (!when.isValid()) {
        // A wall time the local zone skips (the hour a daylight-saving change
        // jumps over). The device's clock did show it: keep its date and time,
        // at the offset in force just before.
        const int offset = QDateTime(date.addDays(-1), time).offsetFromUtc();
        when = QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    return when;
}

int TEvento::readHeader(const unsigned char *bytes, qsizetype n, qsizetype needed)
{
    // `needed` is the subclass's full record size; a -1 return leaves every field untouched.
    if (!bytes || n < needed || n < kHeaderBytes)
        return -1;
    if ((bytes[2] & 0x0F) != expectedType())
        return -1;
    // Big-endian: bytes 0x01 0x02 give NSR 258, with 65535 at most.
    m_nsr = (bytes[0] << 8) | bytes[1];
    m_type = expectedType();
    m_dayNumber = le16(bytes + 3);
    m_hour = bytes[5];
    m_minute = bytes[6];
    // The date text is derived from the day number, so both agree.
    m_dateText = dateFromDayNumber(m_dayNumber).toString(QStringLiteral("ddMMyyyy"));
    // The sub-code is 0 to 15.
    return bytes[2] >> 4;
}

QString TEvento::dateTimeText(int dayNumber, int hour, int minute)
{
    // Day 0, hour 8, minute 5 gives "010119800805".
    return dateFromDayNumber(dayNumber).toString(QStringLiteral("ddMMyyyy")) + twoDigits(hour)
        + twoDigits(minute);
}

QString TEvento::lineHeader() const
{
    // The 9-digit NSR, the 1-digit type and the 12 date and time characters make 22; an NSR above
    // nine digits widens the line.
    return QString::number(m_nsr).rightJustified(9, QLatin1Char('0')) + QString::number(m_type)
        + dateTimeText(m_dayNumber, m_hour, m_minute);
}

// ---- type 2

bool TRegEmpresa::FromDeviceBytes(const unsigned char *bytes, qsizetype n)
{
    // 7 + 14 + 12 + 150 + 100 = 283 bytes.
    constexpr qsizetype needed = kHeaderBytes + 14 + 12 + 150 + 100;
    // These checks match readHeader's, so sub is never -1 below; a sub-code other than 1 or 2
    // leaves the identifier kind unset.
    if (!bytes || n < needed || (bytes[2] & 0x0F) != 2)
        return false;
    const int sub = readHeader(bytes, n, needed);
    m_employer = TEmpregador();
    m_employer.setIdentifierKindFromAfd(QChar(u'0' + sub));
    // Field offsets after the header: document 0, CEI 14, name 26, place 176.
    const unsigned char *p = bytes + kHeaderBytes;
    m_employer.setCnpjCpf(deviceText(p, 14));
    m_employer.setCei(deviceText(p + 14, 12));
    m_employer.setCompanyName(deviceText(p + 26, 150));
    m_employer.setPlace(deviceText(p + 176, 100));
    return true;
}

bool TRegEmpresa::FromLine(const QString &line, QString *error)
{
    // After the 22-character header come the kind at 22, document 23-36, CEI 37-48, name 49-198
    // and place 199-298, which is 299 characters.
    if (!TEvento::FromLine(line, error))
        return false;
    m_employer = TEmpregador();
    // On a shorter line the kind stays unset and the empty fields are padded by the setters.
    if (line.size() > 22)
        m_employer.setIdentifierKindFromAfd(line.at(22));
    m_employer.setCnpjCpf(line.mid(23, 14));
    m_employer.setCei(line.mid(37, 12));
    m_employer.setCompanyName(line.mid(49, 150));
    m_employer.setPlace(line.mid(199, 100));
    return true;
}

QString TRegEmpresa::ToLine() const
{
    // The field rules are idempotent; applying them here keeps a fresh record's line full width.
    return lineHeader() + m_employer.afdIdentifierKind()
        + AfdText::digitsField(m_employer.cnpjCpf(), TEmpregador::kDocWidth)
        + AfdText::digitsField(m_employer.cei(), TEmpregador::kCeiWidth)
        + AfdText::nameField(m_employer.companyName(), TEmpregador::kNameWidth)
        + AfdText::plainField(m_employer.place(), TEmpregador::kPlaceWidth);
}

// ---- type 3

bool TRegPonto::FromDeviceBytes(const unsigned char *bytes, qsizetype n)
{
    constexpr qsizetype needed = kHeaderBytes + 6;
    QString pis;
    // The PIS is checked before readHeader, so a bad digit leaves every field untouched.
    if (!bytes || n < needed || (bytes[2] & 0x0F) != 3 || !bcdPis(bytes + kHeaderBytes, &pis))
        return false;
    // The result can be ignored here because the checks above match readHeader's.
    readHeader(bytes, n, needed);
    m_user = TUsuarioEquipamento();
    m_user.setPis(pis);
    return true;
}

QString TRegPonto::ToLine() const
{
    // 22 + 12 = 34 characters, matching RecordLength.
    return lineHeader() + AfdText::digitsField(m_user.pis(), TUsuarioEquipamento::kPisWidth);
}

// ---- type 4

bool TRegAjuste::FromDeviceBytes(const unsigned char *bytes, qsizetype n)
{
    constexpr qsizetype needed = kHeaderBytes + 4;
    // readHeader checks null, length and type itself. The adjusted date and time are bytes 7-10: a
    // little-endian day number, then the hour and the minute.
    if (readHeader(bytes, n, needed) < 0)
        return false;
    m_adjDay = le16(bytes + 7);
    m_adjHour = bytes[9];
    m_adjMinute = bytes[10];
    return true;
}

void TRegAjuste::setAdjusted(const QDate &date, int hour, int minute)
{
    m_adjDay = dayNumberFromDate(date);
    m_adjHour = hour;
    m_adjMinute = minute;
}

QString TRegAjuste::ToLine() const
{
    // 22 + 12 = 34 characters.
    return lineHeader() + dateTimeText(m_adjDay, m_adjHour, m_adjMinute);
}

// ---- type 5

bool TRegUsuarioEquipamento::FromDeviceBytes(const unsigned char *bytes, qsizetype n)
{
    // 7 + 6 + 52 = 65 bytes.
    constexpr qsizetype needed = kHeaderBytes + 6 + 52;
    QString pis;
    if (!bytes || n < needed || (bytes[2] & 0x0F) != 5 || !bcdPis(bytes + kHeaderBytes, &pis))
        return false;
    const int sub = readHeader(bytes, n, needed);
    m_user = TUsuarioEquipamento();
    // The sub-code is the operation; 2, 3 and 4 become "I", "A" and "E" in ToLine.
    m_user.setOperation(sub);
    m_user.setPis(pis);
    m_user.setName(deviceText(bytes + kHeaderBytes + 6, 52));
    return true;
}

QString TRegUsuarioEquipamento::ToLine() const
{
    // 22 + 1 + 12 + 52 = 87 characters, matching RecordLength.
    return lineHeader() + m_user.operationLetter()
        + AfdText::digitsField(m_user.pis(), TUsuarioEquipamento::kPisWidth)
        + AfdText::nameField(m_user.name(), TUsuarioEquipamento::kNameWidth);
}

} // namespace q9::records::afd
