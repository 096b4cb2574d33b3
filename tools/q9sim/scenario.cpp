/*
 * Turns a fleet file into validated device configurations. A path ending in .json (any case) is
 * read as JSON, and any other path as INI groups. Both readers fill a SimDeviceConfig with the
 * same defaults (model 1, mode 2, number 1, no records) and read the hardware keys through
 * readHardware. Each device then goes to finish, which resolves its address with parseListen and
 * runs validate. The first device that fails stops the load with its message. parseListen and
 * validate are also called on their own for the single device given on the command line.
 */
#include "scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <functional>

namespace q9::sim {

bool Scenario::parseListen(const QString &text, QString *host, quint16 *port, QString *error)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int p = colon > 0 ? text.mid(colon + 1).toInt(&ok) : 0;
    // Port 0 passes here; validate refuses it only for a GPRS device.
    if (!ok || p < 0 || p > 65535) {
        *error = QStringLiteral("invalid address %1 (expected 127.x.y.z:PORT)").arg(text);
        return false;
    }
    const QString h = text.left(colon);
    // The host is checked after the port, so a text wrong in both reports the port.
    if (!SimServer::isAllowedHost(h)) {
        *error = QStringLiteral("address %1 is outside 127.0.0.0/8").arg(h);
        return false;
    }
    *host = h;
    *port = quint16(p);
    return true;
}

// Checks run in this order and each failure returns at once, so `error` names only the first fault
// found.
bool Scenario::validate(const SimDeviceConfig &d, QString *error)
{
    if (d.modelo < 0 || d.modelo > 8) {
        *error = QStringLiteral("%1: model %2 is not 0-8").arg(d.name).arg(d.modelo);
        return false;
    }
    if (d.modo < 0 || d.modo > 3) {
        *error = QStringLiteral("%1: work mode %2 is not 0-3").arg(d.name).arg(d.modo);
        return false;
    }
    if (d.numero < 1 || d.numero > 255) {
        *error = QStringLiteral("%1: number %2 is not 1-255").arg(d.name).arg(d.numero);
        return false;
    }
    if (d.hardware.biometria < -1 || d.hardware.biometria > 3) {
        *error = QStringLiteral("%1: biometric type %2 is not -1-3").arg(d.name).arg(d.hardware.biometria);
        return false;
    }
    if (d.registros < 0) {
        *error = QStringLiteral("%1: negative record count").arg(d.name);
        return false;
    }
    // A GPRS device calls the program's listener, so it needs a port to call; a listening or
    // serial device may keep port 0.
    if (d.gprs && d.port == 0) {
        *error = QStringLiteral("%1: a GPRS device needs the program's port").arg(d.name);
        return false;
    }
    if (d.gprs && d.bootLoader) {
        *error = QStringLiteral("%1: a GPRS device has no boot-loader line").arg(d.name);
        return false;
    }
    // A serial device has no network address, so its host is not checked.
    if (!d.serial && !SimServer::isAllowedHost(d.host)) {
        *error = QStringLiteral("%1: address %2 is outside 127.0.0.0/8").arg(d.name, d.host);
        return false;
    }
    return true;
}

namespace {

// The hardware keys, the same in both file kinds; `value` reads one with its default.
SimHardware readHardware(const std::function<QVariant(const QString &, const QVariant &)> &value)
{
    // These defaults match SimHardware's own: empty firmware, no expansion, biometric -1 for no
    // reader, no turnstile, not Tarvik.
    SimHardware hw;
    hw.firmware = value(QStringLiteral("firmware"), QString()).toString();
    hw.expansao = value(QStringLiteral("expansion"), false).toBool();
    hw.biometria = value(QStringLiteral("biometric"), -1).toInt();
    hw.catraca = value(QStringLiteral("turnstile"), false).toBool();
    hw.tarvik = value(QStringLiteral("tarvik"), false).toBool();
    return hw;
}

// `gprs`, when given, is the program's listener the device calls instead.
bool finish(SimDeviceConfig &d, const QString &listen, const QString &gprs, QString *error)
{
    // A gprs address wins over both listen and serial; when it is given, any listen value is
    // ignored.
    if (!gprs.isEmpty()) {
        d.gprs = true;
        if (!Scenario::parseListen(gprs, &d.host, &d.port, error)) {
            *error = d.name + QStringLiteral(": ") + *error;
            return false;
        }
    } else if (!d.serial) {
        if (listen.isEmpty()) {
            *error = QStringLiteral("%1: no listen address").arg(d.name);
            return false;
        }
        if (!Scenario::parseListen(listen, &d.host, &d.port, error)) {
            *error = d.name + QStringLiteral(": ") + *error;
            return false;
        }
    }
    return Scenario::validate(d, error);
}

} // namespace

bool Scenario::load(const QString &path, QList<SimDeviceConfig> *devices, QString *error)
{
    // The list is cleared first, but a later failure returns with the devices read before it still
    // in the list.
    devices->clear();
    if (!QFile::exists(path)) {
        *error = QStringLiteral("no such file: %1").arg(path);
        return false;
    }
    if (path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = f.errorString();
            return false;
        }
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
            *error = QStringLiteral("%1: %2").arg(path, pe.errorString());
            return false;
        }
        int index = 0;
        // A missing or non-array devices key yields no entries and ends in the no-devices error
        // below.
        for (const QJsonValue &v : doc.object().value(QStringLiteral("devices")).toArray()) {
            const QJsonObject o = v.toObject();
            SimDeviceConfig d;
            // The counter advances for every entry, named or not, so an unnamed third entry
            // becomes device3.
            d.name = o.value(QStringLiteral("name")).toString(QStringLiteral("device%1").arg(++index));
            d.modelo = o.value(QStringLiteral("model")).toInt(1);
            d.modo = o.value(QStringLiteral("mode")).toInt(2);
            d.numero = o.value(QStringLiteral("number")).toInt(1);
            d.registros = o.value(QStringLiteral("records")).toInt(0);
            d.serial = o.value(QStringLiteral("serial")).toBool(false);
            d.line = o.value(QStringLiteral("line")).toString();
            d.cartucho = o.value(QStringLiteral("cartridge")).toBool(false);
            d.bootLoader = o.value(QStringLiteral("bootloader")).toBool(false);
            d.hardware = readHardware([&o](const QString &key, const QVariant &fallback) {
                // An absent JSON key gives an undefined value whose variant converts to 0 or
                // false. The fallback is therefore applied explicitly, which keeps biometric at -1
                // when it is not given.
                return o.contains(key) ? o.value(key).toVariant() : fallback;
            });
            if (!finish(d, o.value(QStringLiteral("listen")).toString(), o.value(QStringLiteral("gprs")).toString(),
                        error))
                return false;
            devices->append(d);
        }
    } else {
        QSettings ini(path, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError) {
            *error = QStringLiteral("%1: unreadable").arg(path);
            return false;
        }
        // Each group is one device named after it; keys outside any group are never read.
        for (const QString &group : ini.childGroups()) {
            ini.beginGroup(group);
            SimDeviceConfig d;
            d.name = group;
            d.modelo = ini.value(QStringLiteral("model"), 1).toInt();
            d.modo = ini.value(QStringLiteral("mode"), 2).toInt();
            d.numero = ini.value(QStringLiteral("number"), 1).toInt();
            d.registros = ini.value(QStringLiteral("records"), 0).toInt();
            d.serial = ini.value(QStringLiteral("serial"), false).toBool();
            d.line = ini.value(QStringLiteral("line")).toString();
            d.cartucho = ini.value(QStringLiteral("cartridge"), false).toBool();
            d.bootLoader = ini.value(QStringLiteral("bootloader"), false).toBool();
            d.hardware = readHardware(
                [&ini](const QString &key, const QVariant &fallback) { return ini.value(key, fallback); });
            const QString listen = ini.value(QStringLiteral("listen")).toString();
            const QString gprs = ini.value(QStringLiteral("gprs")).toString();
            // The group is closed before finish so that the next beginGroup is not nested inside
            // this one.
            ini.endGroup();
            if (!finish(d, listen, gprs, error))
                return false;
            devices->append(d);
        }
    }
    // An empty fleet is an error, so a successful load yields at least one device.
    if (devices->isEmpty()) {
        *error = QStringLiteral("%1: no devices").arg(path);
        return false;
    }
    return true;
}

} // namespace q9::sim
