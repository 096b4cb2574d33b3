#pragma once

#include "records/afdfields.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <memory>

namespace q9::records::afd {

// One AFD record: the fields every type shares, read from a fixed-width line or
// from the device's compact binary form, and written back as a line.
//
// Compact form: bytes 0-1 NSR (big-endian), byte 2 type (low nibble) and
// sub-code (high nibble), bytes 3-4 day number since 1 Jan 1980 (little-endian),
// byte 5 hour, byte 6 minute, then the type's own fields. A PIS has 12 digits,
// so it takes 6 BCD bytes (5 bytes would hold only 10 and lose digits).
class TEvento
{
public:
    static constexpr int kHeaderBytes = 7;

    virtual ~TEvento() = default;

    // False (and nothing set) when the bytes are too short for the type, the type
    // is not this class's, or a BCD digit is not a digit.
    virtual bool FromDeviceBytes(const unsigned char *bytes, qsizetype n) = 0;
    bool FromDeviceBytes(const QByteArray &bytes);
    // False on a conversion error (NSR, type, hour, minute) or a line of another
    // type; `error` then says why.
    virtual bool FromLine(const QString &line, QString *error = nullptr);
    // Invalid when the date text, hour or minute do not make a date and time.
    QDateTime EventDateTime(QString *error = nullptr) const;
    virtual QString ToLine() const = 0;
    virtual int RecordLength() const = 0;

    // The class for an AFD type (2 to 5); nullptr for any other type.
    static std::unique_ptr<TEvento> create(int recordType);
    // Strict decimal field: digits only; false with the conversion error's text.
    static bool parseInt(const QString &text, qint64 *value, QString *error);
    // Days since 1 January 1980, the device's date unit.
    static QDate dateFromDayNumber(int dayNumber);
    static int dayNumberFromDate(const QDate &date);

    virtual int expectedType() const = 0;

    qint64 nsr() const { return m_nsr; }
    int type() const { return m_type; }
    int dayNumber() const { return m_dayNumber; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    QString dateText() const { return m_dateText; }

    void setNsr(qint64 nsr) { m_nsr = nsr; }
    // Sets the day number and the date text together.
    void setDate(const QDate &date);
    void setTime(int hour, int minute) { m_hour = hour; m_minute = minute; }

protected:
    TEvento() = default;
    // Reads the shared header; returns the sub-code, or -1 when the length or
    // the type does not fit (fields are then untouched).
    int readHeader(const unsigned char *bytes, qsizetype n, qsizetype needed);
    // NSR, type, date and time as the first 22 characters of a line.
    QString lineHeader() const;
    static QString dateTimeText(int dayNumber, int hour, int minute);

    qint64 m_nsr = 0;
    int m_type = 0;
    int m_dayNumber = 0;
    int m_hour = 0;
    int m_minute = 0;
    QString m_dateText;
};

// Type 2: the employer's identification.
class TRegEmpresa : public TEvento
{
public:
    TRegEmpresa() { m_type = 2; }
    bool FromDeviceBytes(const unsigned char *bytes, qsizetype n) override;
    using TEvento::FromDeviceBytes;
    bool FromLine(const QString &line, QString *error = nullptr) override;
    QString ToLine() const override;
    int RecordLength() const override { return 299; }
    int expectedType() const override { return 2; }

    TEmpregador &employer() { return m_employer; }
    const TEmpregador &employer() const { return m_employer; }

private:
    TEmpregador m_employer;
};

// Type 3: a punch.
class TRegPonto : public TEvento
{
public:
    TRegPonto() { m_type = 3; }
    bool FromDeviceBytes(const unsigned char *bytes, qsizetype n) override;
    using TEvento::FromDeviceBytes;
    QString ToLine() const override;
    int RecordLength() const override { return 34; }
    int expectedType() const override { return 3; }

    TUsuarioEquipamento &user() { return m_user; }
    const TUsuarioEquipamento &user() const { return m_user; }

private:
    TUsuarioEquipamento m_user;
};

// Type 4: a clock adjustment; the shared date and time are those before it.
class TRegAjuste : public TEvento
{
public:
    TRegAjuste() { m_type = 4; }
    bool FromDeviceBytes(const unsigned char *bytes, qsizetype n) override;
    using TEvento::FromDeviceBytes;
    QString ToLine() const override;
    int RecordLength() const override { return 34; }
    int expectedType() const override { return 4; }

    int adjustedDayNumber() const { return m_adjDay; }
    int adjustedHour() const { return m_adjHour; }
    int adjustedMinute() const { return m_adjMinute; }
    void setAdjusted(const QDate &date, int hour, int minute);

private:
    int m_adjDay = 0;
    int m_adjHour = 0;
    int m_adjMinute = 0;
};

// Type 5: an employee added, changed or removed on the device.
class TRegUsuarioEquipamento : public TEvento
{
public:
    TRegUsuarioEquipamento() { m_type = 5; }
    bool FromDeviceBytes(const unsigned char *bytes, qsizetype n) override;
    using TEvento::FromDeviceBytes;
    QString ToLine() const override;
    int RecordLength() const override { return 87; }
    int expectedType() const override { return 5; }

    TUsuarioEquipamento &user() { return m_user; }
    const TUsuarioEquipamento &user() const { return m_user; }

private:
    TUsuarioEquipamento m_user;
};

} // namespace q9::records::afd
