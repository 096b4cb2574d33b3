#pragma once

#include "db/sqlresult.h"
#include "db/tq9options.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>

namespace q9::device {
class DeviceRegistry;
}

namespace q9::app {

// One device of the access-ranges list of the options dialog.
struct RangeDevice
{
    int code = 0;
    int configKey = 0;      // its KV21 row
    QString description;
    bool checked = false;   // KV21_BL_FAIXA
};

// The options dialog's controls as values: what it shows and what "Salvar"
// stores. Secrets are never read back into it: the password and the answer
// fields start empty, and an empty field keeps what is stored.
struct OptionsForm
{
    enum Release { ByDatabaseStatus = 0, ByRequest = 1 };

    bool gravaBanco = true;
    bool gravaTxt = true;
    int tempoDisplay = 5;
    int release = ByRequest;
    bool bothSides = false;
    int msgUpStyle = 0;
    QString msgUp;
    int msgDownStyle = 0;
    QString msgDown;
    bool autoCadastro = true;
    bool serverDateTime = true;
    bool sincronizar = true;
    bool apbEntrySaida = false;
    bool apbTimeChecked = false;
    QTime apbTime = QTime(0, 0);
    int onDetectOff = 1;
    int iconSize = 1;
    int viewLista = 0;
    bool passRequired = false;
    QString newPassword;
    QString question;
    QString newAnswer;
    bool hasPassword = false;   // a password is stored
    bool hasAnswer = false;     // an answer is stored
    bool advancedMode = false;
    bool showId = false;
    bool rangesOn = false;
    bool rangesEnabled = true;  // the database has the ranges column
    QList<RangeDevice> devices;
    int updateMode = 0;
    bool help = true;
    int nivelSecBio = 4;
    int searchTimeout = 0;
    int hamster = 0;
    int language = 0;           // index into OptionsEditor::kLanguageFiles

    // The re-entry indicator of "Controle de reentrada".
    bool reentryOn() const { return apbEntrySaida || apbTimeChecked; }
    // Re-entry control holds the release choice on "by request".
    bool releaseFixed() const { return reentryOn() && release == ByRequest; }
};

// The rules of the options dialog: how the stored options fill the
// controls, which devices take part in access ranges, when "Salvar" may be
// pressed, and the save itself.
class OptionsEditor
{
public:
    static inline const QStringList kLanguageFiles = {QStringLiteral("ptbrasil.xml"), QStringLiteral("espan.xml"),
                                                      QStringLiteral("eng.xml")};
    // The first database version with the devices' ranges column.
    static constexpr int kRangesVersion = 7066;
    static constexpr int kRangesFirmware = 7099;

    // `oracle`: that engine stores an empty text as one blank.
    static OptionsForm open(const db::Q9OptionsData &options, QList<RangeDevice> devices, bool oracle);
    // The options the form stands for, over `base` (fields the dialog does not edit).
    static db::Q9OptionsData apply(const OptionsForm &form, db::Q9OptionsData base);

    // Devices that keep access ranges: firmware above 7099 or the IP access
    // models, never the AFD model; checked by their stored setting.
    static QList<RangeDevice> rangeDevices(const device::DeviceRegistry &registry);
    static bool takesRanges(int model, int firmware);

    // Security tab: a question needs the answer and the password; without
    // either, a password must be given. Always true with the box clear.
    static bool canSave(const OptionsForm &form);
    // A password field holds no refused character and is never one blank;
    // true when the text had to change.
    static bool cleanSecretField(QString &text);

    // One transaction over the options row and the devices' ranges: on any
    // failure nothing is stored and the options in memory are unchanged.
    static db::ExecResult save(db::TdmMain &dm, db::TQ9Options &options, const OptionsForm &form);
    // "Padrão": the default options, then start mode 0 (`writeStartMode`);
    // a failed start-mode write is logged and the defaults stay.
    static db::ExecResult restoreDefaults(db::TdmMain &dm, db::TQ9Options &options,
                                          const std::function<bool()> &writeStartMode);
    // "Automática" does not reach GPRS devices: the balloon text, else empty.
    static QString gprsNotice(const OptionsForm &form, const device::DeviceRegistry &registry);
};

} // namespace q9::app
