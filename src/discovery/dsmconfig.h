#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <QtGlobal>

namespace q9::discovery {

// The 38 settings of a serial-to-Ethernet module, held as typed values and
// coded to and from the two-letter protocol's text by one table.
class TConfigTibbo
{
public:
    static constexpr int kCount = 38;

    TConfigTibbo(); // "IP", "DI", "GI" 0.0.0.0, "NM" 255.255.255.0, "ML" 255

    // The codes in the order they are read and written.
    static const std::array<const char *, kCount> &codes();
    static int indexOf(const QString &code); // -1 when unknown
    static bool isText(int index);           // text and address settings

    QString text(const QString &code) const;
    int value(const QString &code) const;
    void setText(const QString &code, const QString &value);
    void setValue(const QString &code, int value);

    // Reply data of "G" + code (without its "A") into the held value.
    void decode(int index, const QString &wire);
    // The value as written after "S" + code.
    QString encode(int index) const;

    // A setting whose query failed during a read is not written back: its
    // placeholder would overwrite the module's real value (an "IP" of 0.0.0.0
    // loses the module). Setting a value makes it known again.
    void markUnread(int index) { m_unread[index] = true; }
    bool isUnread(int index) const { return m_unread[index]; }

private:
    std::array<QString, kCount> m_text;
    std::array<int, kCount> m_value{};
    std::array<bool, kCount> m_unread{};
};

// Firmware versions above 3.27 know the secure-mode setting "SF". The version
// is read from the "V" reply's third character on as major.minor numbers, so
// "3.3" < "3.27" < "3.28" < "4.0" (dropping the dots and comparing the
// digits would put 4.0 below 3.27).
struct DsmFirmware
{
    static bool parse(const QString &versionReply, int *major, int *minor);
    static bool hasSecureSetting(const QString &versionReply);
};

// What the module dialog edits.
struct TTibboBasic
{
    static constexpr int kNameLength = 8;
    static constexpr int kPasswordLength = 6;
    static constexpr int kStandardPort = 3000;

    QString FirstName;
    QString SecondName;
    QString Password;
    bool PasswordEnabled = false;
    bool Secure = false;
    bool DHCP = false;
    quint16 Port = kStandardPort;
    quint8 BaudCode = 0;

    static TTibboBasic fromConfig(const TConfigTibbo &config);
    // Puts this record and the program's fixed values into `config`; `localIp`
    // is this computer's address, the only peer a secure module accepts.
    void applyTo(TConfigTibbo &config, const QString &localIp) const;
};

// The module dialog's result.
struct TAddFields
{
    QString IP;
    QString MAC; // only when DHCP was chosen
    int Port = TTibboBasic::kStandardPort;
};

} // namespace q9::discovery
