/*
 * Checks device communication settings (IP text, port text, TCP port range), turns communication
 * type, mode and speed codes into labels, and queries table KV01 for equipment that already uses
 * an address, port or number. Each lookup runs SQL through TdmMain::OpenQuery and wraps the
 * outcome in a ReadResult: a failed query becomes a failure carrying its error, and anything else
 * becomes a row or noRow. The message helpers build translated texts for reporting the conflicts
 * those lookups find.
 */
#include "device/comdetalhes.h"

#include "core/translate.h"
#include "db/tdmmain.h"
#include "device/criaequipamento.h"
#include "kernel/records.h"

namespace q9::device {

namespace {

// Empty text is rejected here, so every validator built on this also rejects blank input.
bool soDigitos(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Returns the first row whose code differs from exceto, so a caller passing its own code does not
// find itself. If every row matches exceto, or there are no rows, it returns noRow.
db::ReadResult<EquipamentoEmUso> primeiroOutro(const db::QueryResult &r, int exceto)
{
    if (!r.ok)
        return db::ReadResult<EquipamentoEmUso>::failure(r.error);
    for (int i = 0; i < r.rowCount(); ++i) {
        const int code = int(r.integer(i, QStringLiteral("KV01_AT_COD")));
        if (code != exceto)
            return db::ReadResult<EquipamentoEmUso>::row({code, r.text(i, QStringLiteral("KV01_ST_DESC"))});
    }
    return db::ReadResult<EquipamentoEmUso>::noRow();
}

} // namespace

bool IpValido(const QString &ip)
{
    const QStringList parts = ip.trimmed().split(QLatin1Char('.'));
    // Exactly four dot-separated parts; "1.2.3" and "1.2.3.4.5" fail.
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const QString p = parts[i].trimmed();
        if (!soDigitos(p) || p.size() > 3)
            return false;
        if (p.toInt() >= (i < 3 ? 256 : 255))
            return false;
    }
    return true;
}

bool PortaValida(const QString &porta)
{
    // Digits only, with no range check; use PortaTcpValida when 1–65535 is required.
    return soDigitos(porta.trimmed());
}

bool PortaTcpValida(const QString &porta)
{
    const QString p = porta.trimmed();
    if (!soDigitos(p))
        return false;
    bool ok = false;
    // A digit string too long for qint64 leaves ok false and is rejected, like "0" or "70000".
    const qint64 value = p.toLongLong(&ok);
    return ok && value >= 1 && value <= 65535;
}

QString NumeroTexto(int numero)
{
    // Pads to at least two digits: 5 gives "05", while 123 stays "123".
    return QStringLiteral("%1").arg(numero, 2, 10, QLatin1Char('0'));
}

QString TextoVelocidade(int codigo)
{
    static const char *const kTextos[] = {"9600", "19200", "57600", "115200"};
    // Codes 0–3 map to baud texts; any other code gives an empty string.
    return codigo >= 0 && codigo < 4 ? QString::fromLatin1(kTextos[codigo]) : QString();
}

QString RotuloTipoCom(int tipoCom)
{
    switch (tipoCom) {
    case kernel::ComSerial:
        return QStringLiteral("Serial");
    case kernel::ComTcpIp:
        return QStringLiteral("TcpIp/Zigbee");
    case kernel::ComUsb:
        return QStringLiteral("USB");
    case kernel::ComModem:
        return QStringLiteral("Modem");
    case kernel::ComSerial485:
        return QStringLiteral("Serial 485");
    case kernel::ComGprs:
        return QStringLiteral("GPRS");
    default:
        return {};
    }
}

QString RotuloModo(int modo)
{
    static const char *const kModos[] = {"Offline", "Online", "OnOff", "OnOff Ctrl"};
    return modo >= 0 && modo < 4 ? QString::fromLatin1(kModos[modo]) : QString();
}

db::ReadResult<EquipamentoEmUso> EquipamentoPorIpPorta(db::TdmMain &dm, const QString &ip, int porta, int exceto)
{
    // The IP is passed through NormalizaIp before comparison. Only TCP/IP rows are searched.
    return primeiroOutro(dm.OpenQuery(QStringLiteral("SELECT KV01_AT_COD, KV01_ST_DESC FROM KV01 WHERE KV01_ST_IP = ? "
                                                     "AND KV01_NR_TCPPORT = ? AND KV01_NR_TIPOCOM = ?"),
                                      {NormalizaIp(ip), porta, int(kernel::ComTcpIp)}),
                         exceto);
}

db::ReadResult<EquipamentoEmUso> EquipamentoPorPortaGprs(db::TdmMain &dm, int porta, int exceto)
{
    return primeiroOutro(dm.OpenQuery(QStringLiteral("SELECT KV01_AT_COD, KV01_ST_DESC FROM KV01 "
                                                     "WHERE KV01_NR_TCPPORT = ? AND KV01_NR_TIPOCOM = ?"),
                                      {porta, int(kernel::ComGprs)}),
                         exceto);
}

db::ReadResult<QStringList> PortasEmUso(db::TdmMain &dm, const QList<int> &tiposCom)
{
    QStringList portas;
    // Runs one query per type. The first failure discards what has been collected so far.
    for (const int tipo : tiposCom) {
        const db::QueryResult r = dm.OpenQuery(
            QStringLiteral("SELECT DISTINCT KV01_ST_PORTA FROM KV01 WHERE KV01_NR_TIPOCOM = ?"), {tipo});
        if (!r.ok)
            return db::ReadResult<QStringList>::failure(r.error);
        for (int i = 0; i < r.rowCount(); ++i) {
            const QString porta = r.text(i, QStringLiteral("KV01_ST_PORTA")).trimmed();
            // Ports are trimmed, blanks are skipped, and duplicates across types are dropped while
            // first-seen order is kept. An empty tiposCom yields an empty list.
            if (!porta.isEmpty() && !portas.contains(porta))
                portas << porta;
        }
    }
    return db::ReadResult<QStringList>::row(portas);
}

db::ReadResult<QList<int>> NumerosEmUso(db::TdmMain &dm, int tipoCom, const QString &porta)
{
    // Only a null porta drops the port filter. An empty but non-null string still filters on
    // KV01_ST_PORTA = ''.
    const db::QueryResult r = porta.isNull()
        ? dm.OpenQuery(QStringLiteral("SELECT DISTINCT KV01_NR_NUM FROM KV01 WHERE KV01_NR_TIPOCOM = ?"), {tipoCom})
        : dm.OpenQuery(QStringLiteral("SELECT DISTINCT KV01_NR_NUM FROM KV01 WHERE KV01_NR_TIPOCOM = ? "
                                      "AND KV01_ST_PORTA = ?"),
                       {tipoCom, porta});
    if (!r.ok)
        return db::ReadResult<QList<int>>::failure(r.error);
    QList<int> numeros;
    for (int i = 0; i < r.rowCount(); ++i)
        numeros << int(r.integer(i, QStringLiteral("KV01_NR_NUM")));
    return db::ReadResult<QList<int>>::row(numeros);
}

QString TextoIpPortaEmUso(const QString &ip, const QString &porta, const QString &descricao)
{
    // The three %s placeholders are filled in order: ip, porta, descricao.
    return core::TranslateFill(QStringLiteral("O IP %s e a porta %s estão sendo utilizados pelo equipamento %s"),
                               {ip, porta, descricao});
}

QString TextoPortaGprsEmUso(const QString &porta)
{
    return core::TranslateFill(QStringLiteral("A porta %s está sendo utilizada por outro equipamento"), {porta});
}

} // namespace q9::device
