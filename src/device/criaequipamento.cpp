/*
 * Turns what the new-device wizard gathered into database rows. NumerosParaCriar picks which
 * device numbers get a KV01 row and NormalizaIp shapes the stored IP. CriaEquipamento then inserts
 * each device with its KV21 configuration row and, through VinculaSaida, its KV14 output links. It
 * runs inside one TransactionGuard, and the new codes are returned only after the commit.
 */
#include "device/criaequipamento.h"

#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "kernel/records.h"

#include <QStringList>

namespace q9::device {

namespace {
const QString kErrorClass = QStringLiteral("CriaEquipamento");
constexpr int kMaxDescricao = 30;
} // namespace

QList<int> NumerosParaCriar(const NovoEquipamento &n)
{
    // For Serial 485 the list passes through unchanged and may be empty, which CriaEquipamento
    // rejects; any type not named here keeps only its first number, or 1 when none was chosen.
    switch (n.tipoCom) {
    case kernel::ComSerial485:
        return n.numeros;
    case kernel::ComUsb:
    case kernel::ComModem:
    case kernel::ComGprs:
        return {1};
    default:
        return n.numeros.isEmpty() ? QList<int>{1} : QList<int>{n.numeros.first()};
    }
}

QString NormalizaIp(const QString &ip)
{
    const QStringList parts = ip.split(QLatin1Char('.'));
    QStringList out;
    for (const QString &part : parts) {
        const QString p = part.trimmed().isEmpty() ? QStringLiteral("0") : part.trimmed();
        bool ok = false;
        const int value = p.toInt(&ok);
        bool digits = true;
        // toInt alone would accept a sign such as "+5"; this loop lets only digits through.
        for (const QChar c : p)
            digits = digits && c.isDigit();
        if (!ok || !digits || value < 0 || value > 255)
            return QStringLiteral("0.0.0.0");
        out << QString::number(value);
    }
    return out.join(QLatin1Char('.'));
}

db::ExecResult VinculaSaida(db::TdmMain &dm, int deviceCode, int configuracao)
{
    int layout = configuracao;
    if (layout == 0) {
        const db::ReadResult<QVariant> def =
            dm.QueryValue(QStringLiteral("SELECT KV17_AT_COD FROM KV17 WHERE KV17_BL_READONLY = 1"));
        if (!def.ok)
            return db::ExecResult::failure(def.error);
        if (!def.found)
            return db::ExecResult::success(0);
        // The default's KV17 key then serves as the layout to link.
        layout = def.value.toInt();
    }
    const db::ReadResult<bool> none = dm.IsEmptyResult(
        QStringLiteral("SELECT KV14_AT_COD FROM KV14 WHERE KV14_NR_LAYOUT = ? AND KV14_NR_EQUIP = ?"),
        {layout, deviceCode});
    if (!none.ok)
        return db::ExecResult::failure(none.error);
    if (!none.value)
        return db::ExecResult::success(0);
    return dm.ExecSQL(QStringLiteral("INSERT INTO KV14 (KV14_NR_LAYOUT, KV14_NR_EQUIP) VALUES (?, ?)"),
                      {layout, deviceCode});
}

db::ReadResult<QList<int>> CriaEquipamento(db::TdmMain &dm, const NovoEquipamento &novo)
{
    using Result = db::ReadResult<QList<int>>;
    const QList<int> numeros = NumerosParaCriar(novo);
    if (numeros.isEmpty())
        return Result::failure(QStringLiteral("no device number"));

    db::TransactionGuard tx(dm);
    if (!tx.active())
        return Result::failure(QStringLiteral("no transaction"));
    QList<int> created;
    for (const int numero : numeros) {
        // With two or more numbers each description gets its number in two digits: name "Porta"
        // with numbers 3 and 12 gives "Porta (03)" and "Porta (12)". The text is cut to 30
        // characters afterwards, so a long name loses its suffix.
        QString descricao = novo.nome;
        if (numeros.size() >= 2)
            descricao = QStringLiteral("%1 (%2)").arg(novo.nome, QStringLiteral("%1").arg(numero, 2, 10, QLatin1Char('0')));
        // Only serial, Serial 485 and modem devices store a port; the IP is stored only for TcpIP,
        // and a null MAC is written as an empty string.
        const bool serialPort = novo.tipoCom == kernel::ComSerial || novo.tipoCom == kernel::ComSerial485
                                || novo.tipoCom == kernel::ComModem;
        // The row starts with configuration 0; the update below points it at the KV21 row created
        // next, once that row's key is known.
        const db::ReadResult<qint64> key = dm.InsertReturningKey(
            QStringLiteral("INSERT INTO KV01 (KV01_NR_NUM, KV01_ST_DESC, KV01_NR_TIPOCOM, KV01_NR_MODO, "
                           "KV01_ST_PORTA, KV01_ST_IP, KV01_ST_FONE, KV01_ST_MAC, KV01_NR_VELOCIDADE, "
                           "KV01_NR_CONFIG, KV01_NR_CONFIGDSP, KV01_NR_MSGPADRAO, KV01_NR_FORMATO, "
                           "KV01_NR_TCPPORT, KV01_NR_MODELO, KV01_BL_ICMP) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, ?, ?, ?)"),
            {numero, descricao.left(kMaxDescricao), novo.tipoCom, novo.modo, serialPort ? novo.porta : QString(),
             novo.tipoCom == kernel::ComTcpIp ? NormalizaIp(novo.ip) : QString(), novo.fone,
             novo.mac.isNull() ? QStringLiteral("") : novo.mac, novo.velocidade, novo.portaTcp, novo.modelo,
             novo.icmp ? 1 : 0},
            QStringLiteral("KV01_AT_COD"));
        // Any failed step returns before the commit, so the transaction is left uncommitted,
        // including the rows of numbers already done.
        if (!key.ok)
            return Result::failure(key.error);
        const int code = int(key.value);
        const db::ReadResult<qint64> config = dm.InsertReturningKey(
            QStringLiteral("INSERT INTO KV21 (KV21_BL_CTRLFLAG_CATRACA, KV21_ST_DIGSEL) VALUES (?, '')"),
            {novo.catraca ? 1 : 0}, QStringLiteral("KV21_AT_COD"));
        if (!config.ok)
            return Result::failure(config.error);
        const db::ExecResult linked = dm.ExecSQL(
            QStringLiteral("UPDATE KV01 SET KV01_NR_CONFIG = ? WHERE KV01_AT_COD = ?"), {config.value, code});
        if (!linked.ok)
            return Result::failure(linked.error);
        // No chosen output configuration becomes {0}, the read-only default.
        const QList<int> saidas = novo.configuracoesSaida.isEmpty() ? QList<int>{0} : novo.configuracoesSaida;
        for (const int saida : saidas) {
            const db::ExecResult link = VinculaSaida(dm, code, saida);
            if (!link.ok)
                return Result::failure(link.error);
        }
        created << code;
    }
    const db::ExecResult committed = tx.commit();
    // Only a failed commit is logged; earlier failures just return their error.
    if (!committed.ok) {
        core::LogError(kErrorClass, committed.error, novo.nome);
        return Result::failure(committed.error);
    }
    return Result::row(created);
}

} // namespace q9::device
