/*
 * Runs one control command line against a device served by SimServer and returns a one-line reply:
 * "ok", a number, or "erro: " with the reason. Every command names its device as the second word,
 * by index or by name. The device is resolved before the command word is checked. Punches are
 * stored and the record count is read through withMemory; online requests, finger reads, status
 * messages, fault injection and the answer log go through the server.
 */
#include "simcommand.h"

#include "devicememory.h"
#include "kernel/templatestore.h"
#include "simserver.h"

#include <QStringList>
#include <algorithm>

namespace q9::sim {

namespace {

bool toInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.startsWith(QStringLiteral("0x")) ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok);
    return ok;
}

int findDevice(const SimServer &server, const QString &text)
{
    int index = -1;
    // A numeric text is taken only as an index. A device whose name is a number cannot be found by
    // that name, and an index out of range returns -1 without trying names.
    if (toInt(text, &index))
        return (index >= 0 && index < server.deviceCount()) ? index : -1;
    for (int i = 0; i < server.deviceCount(); ++i)
        if (server.config(i).name == text)
            return i;
    return -1;
}

QString error(const QString &why)
{
    return QStringLiteral("erro: ") + why;
}

} // namespace

QString SimCommand::execute(SimServer &server, const QString &line)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return error(QStringLiteral("comando vazio"));
    const QString &cmd = w[0];
    if (w.size() < 2)
        return error(QStringLiteral("falta o equipamento"));
    const int dev = findDevice(server, w[1]);
    if (dev < 0)
        return error(QStringLiteral("equipamento desconhecido: ") + w[1]);
    QList<int> n;   // the numeric arguments after the device
    for (int i = 2; i < w.size(); ++i) {
        int v = 0;
        // These four commands carry text (a registration or a fault kind) after the device, so
        // their words are not checked here and n holds only zeros for them. Every other command
        // needs each extra word numeric, even when it ignores it.
        if (cmd != QLatin1String("online") && cmd != QLatin1String("punch") && cmd != QLatin1String("fault")
            && cmd != QLatin1String("finger") && !toInt(w[i], &v))
            return error(QStringLiteral("número inválido: ") + w[i]);
        n.append(v);
    }

    if (cmd == QLatin1String("online") || cmd == QLatin1String("punch")) {
        if (w.size() < 3)
            return error(QStringLiteral("falta a matrícula"));
        q9::kernel::SRegistro r;
        r.Matricula = w[2];
        // Origin defaults to badge, and flag and controller to 0. Up to three numbers follow the
        // registration and later words are ignored, so "punch 0 123 1 4 2" gives origin 1, flag 4,
        // controller 2.
        int values[3] = {q9::kernel::OrigemCracha, 0, 0};
        for (int i = 3; i < w.size() && i < 6; ++i)
            if (!toInt(w[i], &values[i - 3]))
                return error(QStringLiteral("número inválido: ") + w[i]);
        r.Origem = values[0];
        r.Flag = quint32(values[1]);
        r.Controlador = values[2];
        if (cmd == QLatin1String("online"))
            return QString::number(server.requestOnline(dev, r));
        bool stored = false;
        server.withMemory(dev, [&](DeviceMemory &m) { stored = m.addPunch(r); });
        return stored ? QStringLiteral("ok") : error(QStringLiteral("memória de registros cheia"));
    }
    if (cmd == QLatin1String("finger")) {
        int finger = 0;
        if (w.size() != 4 || !toInt(w[3], &finger) || finger < 0 || finger > 9)
            return error(QStringLiteral("uso: finger DEV MATRICULA DEDO"));
        // A fresh sample each time, as a real finger never reads the same twice.
        static int sample = 100;
        // The counter is shared by every device and every call, so the first read uses sample 101.
        const QString tpl = q9::kernel::TemplateStore::sintetico(w[2], finger, ++sample);
        return QString::number(server.requestFinger(dev, tpl));
    }
    if (cmd == QLatin1String("status")) {
        if (n.size() != 2)
            return error(QStringLiteral("uso: status DEV ID STATUS"));
        server.sendStatus(dev, n[0], n[1]);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("waiting")) {
        server.sendRecordsWaiting(dev);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("records")) {
        int count = 0;
        server.withMemory(dev, [&](DeviceMemory &m) { count = m.QuantidadeRegistros(); });
        return QString::number(count);
    }
    if (cmd == QLatin1String("answers")) {
        // "N" then one EVENTID:CONTROLLER:DECISION:"TEXT" per answer, in arrival order.
        const QList<SimAnswer> log = server.answerLog(dev);
        QStringList out{QString::number(log.size())};
        for (const SimAnswer &a : log) {
            QString text = a.resposta.Mensagem;
            // Quotes inside the message are doubled, so He said "hi" is written as "He said
            // ""hi""", and each answer stays one quoted field.
            text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out << QStringLiteral("%1:%2:%3:\"%4\"")
                       .arg(a.eventId)
                       .arg(a.resposta.Controlador)
                       .arg(a.resposta.Decisao)
                       .arg(text);
        }
        return out.join(QLatin1Char(' '));
    }
    if (cmd == QLatin1String("clear")) {
        server.clearFaults(dev);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("release"))
        return QStringLiteral("ok %1").arg(server.releaseHeld(dev));
    if (cmd == QLatin1String("fault")) {
        if (w.size() < 3)
            return error(QStringLiteral("falta o tipo de falha"));
        static const QStringList kinds{QStringLiteral("drop"), QStringLiteral("delay"),
                                       QStringLiteral("refuse"), QStringLiteral("disconnect"),
                                       QStringLiteral("slow"), QStringLiteral("hold")};
        // The position in this list is cast to SimFault::Kind, so its order must follow that
        // enumeration.
        const int kind = int(kinds.indexOf(w[2]));
        if (kind < 0)
            return error(QStringLiteral("falha desconhecida: ") + w[2]);
        // Defaults are opcode 0, count 1, third value 0 and after 0; words beyond the seventh are
        // ignored.
        int values[4] = {0, 1, 0, 0};
        for (int i = 3; i < w.size() && i < 7; ++i)
            if (!toInt(w[i], &values[i - 3]))
                return error(QStringLiteral("número inválido: ") + w[i]);
        if (values[0] < 0 || values[0] > 0xFFFF)
            return error(QStringLiteral("opcode inválido"));
        SimFault f;
        f.kind = SimFault::Kind(kind);
        f.opcode = quint16(values[0]);
        f.count = values[1];
        // The one third number is stored as delay, code and rate alike. For example, "fault 0
        // delay 0x0102 3 500" gives opcode 258, count 3 and 500 in all three.
        f.delayMs = values[2];
        f.code = values[2];
        f.bytesPerSecond = values[2];
        // A negative start count is raised to 0.
        f.after = std::max(0, values[3]);
        server.addFault(dev, f);
        return QStringLiteral("ok");
    }
    return error(QStringLiteral("comando desconhecido: ") + cmd);
}

} // namespace q9::sim
