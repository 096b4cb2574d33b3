/*
 * Runs the device emulator as a child process for a demo, reads the fleet it announces and
 * registers those devices in the database. start launches the emulator with the scenario file and
 * fills m_devices from its output, one line per scenario group. Registra then uses that list to
 * update or create device rows, and Confirma receives the configuration of each unconfirmed
 * device. stop, also called by the destructor, terminates the process and kills it if needed. Demo
 * data lives in a folder under the user's documents.
 */
#include "app/demofleet.h"

#include "app/unixsignalwatcher.h"
#include "core/errorlog.h"
#include "core/paths.h"
#include "db/tdmmain.h"
#include "device/criaequipamento.h"
#include "device/tthreaddata.h"
#include "kernel/records.h"
#include "kernel/tkernel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace q9::app {

namespace {

const QString kErrorClass = QStringLiteral("DemoFleet");

QString withSlash(const QString &dir)
{
    // Callers append file names directly, so the folder must end with a slash.
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

bool isExecutable(const QString &path)
{
    const QFileInfo f(path);
    return f.isFile() && f.isExecutable();
}

void fail(QString *error, const QString &why)
{
    core::LogError(kErrorClass, why);
    if (error)
        *error = why;
}

} // namespace

QString DemoFleet::demoDataDir()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // With no documents location reported, a Documents folder under home is assumed.
    if (docs.isEmpty())
        docs = QDir::homePath() + QStringLiteral("/Documents");
    return withSlash(docs) + QStringLiteral("Velmar/demo/");
}

void DemoFleet::useDemoDataDir()
{
    core::Paths::overrideUserDataDir(demoDataDir());
}

QString DemoFleet::findQ9sim(const QString &exeDir)
{
    const QString fromEnv = qEnvironmentVariable("VELMARQ9_Q9SIM");
    // The environment variable wins outright: if it names something that is not executable, the
    // result is empty and the folder candidates are not tried.
    if (!fromEnv.isEmpty())
        return isExecutable(fromEnv) ? fromEnv : QString();
    const QString dir = withSlash(exeDir.isEmpty() ? QCoreApplication::applicationDirPath() : exeDir);
    // Candidates are tried in order: beside the executable, the installed library folder, then the
    // source tree's tools folder. The first executable one wins.
    for (const QString &candidate : QStringList{dir + QStringLiteral("q9sim"),
                                     QDir::cleanPath(dir + QStringLiteral("../lib/velmarq9/q9sim")),
                                     QDir::cleanPath(dir + QStringLiteral("../../tools/q9sim/q9sim"))}) {
        if (isExecutable(candidate))
            return candidate;
    }
    return {};
}

QString DemoFleet::scenarioFile()
{
    return core::Paths::shippedFile(QStringLiteral("fleet-demo.ini"));
}

std::optional<DemoDevice> DemoFleet::parseLine(const QString &line)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(.+) model (\d+) number (\d+) (?:serial (\S+)|(127\.\d{1,3}\.\d{1,3}\.\d{1,3}):(\d{1,5}))$)"));
    const QRegularExpressionMatch m = re.match(line.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    DemoDevice d;
    d.name = m.captured(1);
    d.modelo = m.captured(2).toInt();
    d.numero = m.captured(3).toInt();
    d.serialPath = m.captured(4);
    d.host = m.captured(5);
    d.port = m.captured(6).toInt();
    // The pattern allows up to five port digits, so a network line with port 70000 or 0 is refused
    // here.
    if (!d.serial() && (d.port < 1 || d.port > 65535))
        return std::nullopt;
    return d;
}

DemoFleet::DemoFleet(QString q9sim, QString scenario)
    : m_q9sim(std::move(q9sim))
    , m_scenario(std::move(scenario))
{
}

DemoFleet::~DemoFleet()
{
    stop();
}

bool DemoFleet::start(QString *error, int timeoutMs)
{
    if (m_q9sim.isEmpty() || !isExecutable(m_q9sim)) {
        fail(error, QStringLiteral("device emulator not found: ") + m_q9sim);
        return false;
    }
    QSettings scenario(m_scenario, QSettings::IniFormat);
    const QStringList groups = scenario.childGroups();
    // An unreadable scenario, or one without groups, fails before any process is started.
    if (scenario.status() != QSettings::NoError || groups.isEmpty()) {
        fail(error, QStringLiteral("fleet file not readable: ") + m_scenario);
        return false;
    }

    // Clearing first keeps a repeated start from adding to an earlier listing.
    m_devices.clear();
    // The program blocks SIGTERM in its threads; the emulator must still obey it.
    m_process.setChildProcessModifier(&UnixSignalWatcher::unblockInChild);
    // The emulator's stderr goes straight to ours, and only its stdout is read below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(m_q9sim, {QStringLiteral("--scenario"), m_scenario});
    if (!m_process.waitForStarted(timeoutMs)) {
        fail(error, QStringLiteral("device emulator did not start: ") + m_process.errorString());
        return false;
    }
    // It prints one line per device once all of them listen.
    QDeadlineTimer deadline(timeoutMs);
    // One line is expected per scenario group; for example, three groups need three parsed lines.
    while (m_devices.size() < groups.size()) {
        if (!m_process.canReadLine()) {
            // Waits at most for the time left on the shared deadline; an expired deadline or no
            // new data ends the start and stops the emulator.
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
                fail(error, QStringLiteral("device emulator gave no fleet listing"));
                stop();
                return false;
            }
            // New data may hold only part of a line, so the loop checks again for a whole one.
            continue;
        }
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        std::optional<DemoDevice> d = parseLine(line);
        if (!d) {
            fail(error, QStringLiteral("unexpected line from the device emulator: ") + line);
            stop();
            return false;
        }
        // The mode comes from the scenario group named after the device, defaulting to 2.
        d->modo = scenario.value(d->name + QStringLiteral("/mode"), 2).toInt();
        m_devices << *d;
    }
    return true;
}

bool DemoFleet::stop()
{
    // Nothing running counts as stopped.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    // True when the process ends within 3 seconds of the request; false when it had to be killed.
    if (m_process.waitForFinished(3000))
        return true;
    core::LogError(kErrorClass, QStringLiteral("device emulator ignored SIGTERM; killed"), m_q9sim);
    m_process.kill();
    m_process.waitForFinished(3000);
    return false;
}

db::ReadResult<QList<int>> DemoFleet::Registra(db::TdmMain &dm)
{
    using Result = db::ReadResult<QList<int>>;
    const auto failure = [](const QString &why) {
        core::LogError(kErrorClass, why, QStringLiteral("Registra"));
        return Result::failure(why);
    };
    QList<int> codes;
    // Codes are returned in the order the emulator listed the devices.
    for (const DemoDevice &d : std::as_const(m_devices)) {
        const db::QueryResult known = dm.OpenQuery(
            QStringLiteral("SELECT KV01_AT_COD FROM KV01 WHERE KV01_ST_DESC = ? AND KV01_NR_MODELO = ?"),
            {d.name, d.modelo});
        if (!known.ok)
            return failure(known.error);
        // An existing row is matched by description and model together.
        if (!known.isEmpty()) {
            // Ports and pseudo-terminals change with every run of the emulator.
            const int code = int(known.integer(0, QStringLiteral("KV01_AT_COD")));
            const db::ExecResult moved = dm.ExecSQL(
                QStringLiteral("UPDATE KV01 SET KV01_ST_IP = ?, KV01_NR_TCPPORT = ?, KV01_ST_PORTA = ? "
                               "WHERE KV01_AT_COD = ?"),
                {d.serial() ? QString() : d.host, d.serial() ? 0 : d.port,
                 d.serial() ? d.serialPath : QString(), code});
            if (!moved.ok)
                return failure(moved.error);
            // A demo database from an earlier run may hold its devices without
            // an output file: the newcomer would see no record lines.
            const db::ExecResult linked = device::VinculaSaida(dm, code, 0);
            if (!linked.ok)
                return failure(linked.error);
            codes << code;
            continue;
        }
        device::NovoEquipamento novo;
        novo.nome = d.name;
        novo.modelo = d.modelo;
        novo.modo = d.modo;
        novo.numeros = {d.numero};
        if (d.serial()) {
            novo.tipoCom = kernel::ComSerial485;
            novo.porta = d.serialPath;
        } else {
            novo.tipoCom = kernel::ComTcpIp;
            novo.ip = d.host;
            novo.portaTcp = d.port;
        }
        const db::ReadResult<QList<int>> created = device::CriaEquipamento(dm, novo);
        // Success with no codes is still a failure; otherwise the first created code stands for
        // the device.
        if (!created.ok || created.value.isEmpty())
            return failure(created.ok ? QStringLiteral("no device created") : created.error);
        codes << created.value.first();
    }
    return Result::row(codes);
}

config::ConfigOutcome DemoFleet::Confirma(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device)
{
    // A later demo start leaves confirmed devices alone: receiving again would
    // ask about work modes the first start already settled (the AFD device
    // runs on/off, which the program stores as offline).
    if (device.confirmed) {
        config::ConfigOutcome out;
        out.ok = true;
        return out;
    }
    // An RS-485 device must first be selected by its number on the channel. If that fails, the
    // kernel's last error is reported with the standard receive-failure text, and no configuration
    // is read.
    if (device.commType == kernel::ComSerial485 && !kernel.SelecionaNumero485(device.threadIndex, device.number)) {
        config::ConfigOutcome out;
        out.erro = kernel.UltimoErro(device.threadIndex);
        out.texto = config::kFalhaReceberConfiguracao;
        return out;
    }
    return config::ReceiveDeviceConfiguration(kernel, dm, device.code, device.threadIndex);
}

} // namespace q9::app
