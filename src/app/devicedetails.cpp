/*
 * Builds display texts and image indices from one device record: its address, mode, record count,
 * last collection total, a missing-channel warning, its drag sources and its communication group.
 * Each function reads only the record or value it is given, and an unknown code gives an empty
 * string, -1 or nullopt.
 */
#include "app/devicedetails.h"

#include "core/translate.h"
#include "device/tthreaddata.h"

namespace q9::app {

using namespace kernel;
using core::Translate;
using core::TranslateFill;

namespace {

// Maps speed codes 0–3 to their bps text; any other code gives an empty string, so host() then
// ends in a bare colon.
QString velocidade(int code)
{
    switch (code) {
    case 0: return QStringLiteral("9600 bps");
    case 1: return QStringLiteral("19200 bps");
    case 2: return QStringLiteral("57600 bps");
    case 3: return QStringLiteral("115200 bps");
    default: return QString();
    }
}

// Pads to at least six digits without truncating: 42 gives "000042" and 1234567 stays "1234567".
QString seisDigitos(qint64 n) { return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')); }

} // namespace

QString DeviceDetails::host(const device::TThreadData &rec)
{
    switch (rec.commType) {
    case ComSerial:
    case ComSerial485:
        // Both serial kinds show the port and speed, for example the port followed by ":19200 bps"
        // for speed code 1.
        return rec.port + QLatin1Char(':') + velocidade(rec.speed);
    case ComTcpIp:
        return TranslateFill(QStringLiteral("IP:%s:%d"), {rec.ip, QString::number(rec.tcpPort)});
    case ComUsb:
        return QStringLiteral("USB");
    case ComGprs:
        return TranslateFill(QStringLiteral("Porta: %d"), {QString::number(rec.tcpPort)});
    case ComModem:
        return Translate(QStringLiteral("Fone: ")) + rec.phone;
    default:
        return QString();
    }
}

QString DeviceDetails::modo(const device::TThreadData &rec)
{
    // Modo values 0–3 have names; any other value shows nothing.
    switch (rec.configuration.Modo) {
    case 0: return Translate(QStringLiteral("Offline"));
    case 1: return Translate(QStringLiteral("Online"));
    case 2: return Translate(QStringLiteral("OnOff"));
    case 3: return Translate(QStringLiteral("OnOff Ctrl Acesso"));
    default: return QString();
    }
}

QString DeviceDetails::registros(const device::TThreadData &rec)
{
    // A cartridge cannot tell how many records it holds, only whether any.
    if (rec.commType == ComUsb)
        return rec.recordCount < 1 ? Translate(QStringLiteral("Sem registros"))
                                   : Translate(QStringLiteral("Existem registros"));
    // For example, a count of 1234 fills the translated pattern with "001234".
    return TranslateFill(QStringLiteral("%s Registros"), {seisDigitos(rec.recordCount)});
}

std::optional<QString> DeviceDetails::ultimaColeta(const device::TThreadData &rec)
{
    // A total of zero or less yields nullopt, so nothing is shown for the last collection.
    if (rec.runningTotal <= 0)
        return std::nullopt;
    return seisDigitos(rec.runningTotal) + Translate(QStringLiteral(" registros"));
}

std::optional<QString> DeviceDetails::semCanal(const device::TThreadData &rec)
{
    // Warns only for an active device that has no channel.
    if (!rec.active || rec.hasChannel())
        return std::nullopt;
    return Translate(QStringLiteral("Falha ao criar o canal de comunicação"));
}

int DeviceDetails::imagemTipoComunicacao(int commType)
{
    switch (commType) {
    case ComSerial:
    case ComSerial485: return 25;
    case ComTcpIp: return 24;
    case ComUsb: return 26;
    case ComModem: return 27;
    case ComGprs: return 66;
    // -1 for any communication type without an image.
    default: return -1;
    }
}

// Each kind is offered by model: AFD, the access models, the concentrator or any other. For
// example, an AFD model in advanced mode offers only Configurações and Lista de usuários. An
// access model outside advanced mode offers only Lista de Acesso and Facility Code.
QList<DragSource> DeviceDetails::fontesArraste(const device::TThreadData &rec, bool advancedMode)
{
    const int m = rec.configuration.Modelo;
    const bool access = m == ModeloSenvia || m == ModeloPravo; // 6 or 8
    const bool afd = m == ModeloAfd;
    const bool concentrador = m == ModeloConcentrador;
    using operations::TipoCopia;
    QList<DragSource> out;
    auto add = [&out](bool offered, TipoCopia kind, const char *caption, int image) {
        if (offered)
            out.append({kind, Translate(QString::fromUtf8(caption)), image});
    };
    add(advancedMode, TipoCopia::Configuracao, "Configurações", 0);
    add(advancedMode && !afd && !access, TipoCopia::Formatacao, "Formatação", 1);
    add(!afd && !access && !concentrador, TipoCopia::MensagensPadrao, "Mensagens Padrão", 12);
    // Funções is also withheld when the record reports fncFuncoesEspecificas.
    add(!afd && !access && !concentrador && !rec.fncFuncoesEspecificas(), TipoCopia::Funcoes, "Funções", 14);
    add(!afd && !access, TipoCopia::Acionamentos, "Acionamentos", 16);
    add(!afd && !concentrador, TipoCopia::ListaAcesso, "Lista de Acesso", 17);
    add(access, TipoCopia::CodigosFacility, "Facility Code", 28);
    add(afd, TipoCopia::ListaUsuarios, "Lista de usuários", 29);
    return out;
}

QStringList DeviceDetails::grupos()
{
    // grupo() indexes this list by commType, so its order is tied to the communication type
    // numbering.
    return {Translate(QStringLiteral("Serial RS232")), Translate(QStringLiteral("TcpIp/Zigbee")),
            Translate(QStringLiteral("USB")),          Translate(QStringLiteral("Modem")),
            Translate(QStringLiteral("Serial RS485")), Translate(QStringLiteral("GPRS"))};
}

QString DeviceDetails::grupo(int commType)
{
    const QStringList g = grupos();
    // Out-of-range types, such as -1 or 6, give an empty string.
    return commType >= 0 && commType < g.size() ? g.at(commType) : QString();
}

} // namespace q9::app
