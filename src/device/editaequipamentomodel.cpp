/*
 * Holds the edit dialog's state for one device, copied from its TThreadData record, and the rules
 * built on it. carrega must run first: it loads the serial ports other devices use, which
 * portasDisponiveis then leaves out. The window sets the public fields and setTipoCom, and reads
 * campos, the option lists and podeSalvar. salva checks IP/port conflicts, then rewrites KV21 and
 * KV01 in one transaction. After a successful save, aplica has the DeviceRegistry reload the
 * record and its channel.
 */
#include "device/editaequipamentomodel.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "device/criaequipamento.h"
#include "device/deviceregistry.h"
#include "kernel/records.h"

namespace q9::device {

namespace {
const QString kErrorClass = QStringLiteral("EditaEquipamento");

// Serial, modem and RS-485 are the types whose `porta` names a serial port.
bool usaPortaSerial(int tipoCom)
{
    return tipoCom == kernel::ComSerial || tipoCom == kernel::ComModem || tipoCom == kernel::ComSerial485;
}
} // namespace

EditaEquipamentoModel::EditaEquipamentoModel(db::TdmMain &dm, const TThreadData &record, Contexto contexto)
    : descricao(record.description)
    , modo(record.workMode)
    , porta(record.port)
    , ip(record.ip)
    , portaTcp(QString::number(record.tcpPort))
    , fone(record.phone)
    , mac(record.mac)
    , numero(NumeroTexto(record.number))
    , velocidade(record.speed)
    , catraca(record.configuration.Catraca)
    , m_dm(dm)
    , m_code(record.code)
    , m_modelo(record.configuration.Modelo)
    , m_tarvik(record.configuration.Tarvik)
    , m_tipoOriginal(record.commType)
    , m_portaOriginal(record.port)
    , m_numeroOriginal(record.number)
    , m_contexto(std::move(contexto))
    , m_tipoCom(record.commType)
{
    // A GPRS device shows this computer's address rather than its stored one, so salva writes
    // ipLocal into KV01_ST_IP for it.
    if (m_tipoCom == kernel::ComGprs)
        ip = m_contexto.ipLocal;
}

bool EditaEquipamentoModel::carrega()
{
    // Modem ports count as used, since a modem also holds a serial port.
    const db::ReadResult<QStringList> usadas =
        PortasEmUso(m_dm, {kernel::ComSerial, kernel::ComModem, kernel::ComSerial485});
    if (!usadas.ok) {
        core::LogError(kErrorClass, usadas.error, QStringLiteral("Equipamento %1").arg(m_code));
        return false;
    }
    m_portasUsadas = usadas.value;
    // The device's own port stays free for itself. Otherwise reopening a serial device would list
    // its current port as taken.
    if (usaPortaSerial(m_tipoOriginal))
        m_portasUsadas.removeAll(m_portaOriginal);
    return true;
}

QList<int> EditaEquipamentoModel::tiposOferecidos() const
{
    // Senvia and Pravo offer TCP/IP only, so listaTiposHabilitada is false for them and the type
    // list stays locked.
    if (m_modelo == kernel::ModeloSenvia || m_modelo == kernel::ModeloPravo)
        return {kernel::ComTcpIp};
    if (m_modelo == kernel::ModeloConcentrador)
        return {kernel::ComTcpIp, kernel::ComUsb};
    return {kernel::ComTcpIp, kernel::ComSerial, kernel::ComSerial485, kernel::ComUsb, kernel::ComModem, kernel::ComGprs};
}

bool EditaEquipamentoModel::catracaVisivel() const
{
    // Relies on the Vorn II…V model codes being consecutive.
    return m_modelo >= kernel::ModeloVornII && m_modelo <= kernel::ModeloVornV;
}

bool EditaEquipamentoModel::catracaHabilitada() const
{
    // A Tarvik device, or a Senvia, concentrator or Pravo model, shows the turnstile flag
    // read-only.
    return !m_tarvik && m_modelo != kernel::ModeloSenvia && m_modelo != kernel::ModeloConcentrador
           && m_modelo != kernel::ModeloPravo;
}

QList<int> EditaEquipamentoModel::modosOferecidos() const
{
    // AFD models offer only modes 0 and 1.
    if (m_modelo == kernel::ModeloAfd)
        return {0, 1};
    return {0, 1, 2, 3};
}

EditaEquipamentoModel::Campos EditaEquipamentoModel::campos() const
{
    Campos c;
    // Fields not set keep the Campos defaults. For Modem, speed is shown but stays disabled,
    // because velocidadeHabilitada defaults to false. An unknown type shows no port, IP, phone or
    // number fields.
    switch (m_tipoCom) {
    case kernel::ComSerial:
        c.porta = true;
        c.rotuloPorta = QStringLiteral("Porta");
        c.numeros = true;
        c.velocidade = c.velocidadeHabilitada = true;
        break;
    case kernel::ComTcpIp:
        c.ip = c.portaTcp = c.busca = true;
        c.numeros = m_contexto.showId;
        break;
    case kernel::ComUsb:
        c.numeros = m_contexto.showId;
        c.modoHabilitado = false;
        break;
    case kernel::ComModem:
        c.porta = true;
        c.rotuloPorta = QStringLiteral("Porta Modem");
        c.fone = true;
        c.numeros = true;
        c.velocidade = true;
        c.modoHabilitado = false;
        break;
    case kernel::ComSerial485:
        c.porta = true;
        // RS-485 devices share a line, so the port is shown but cannot be changed here.
        c.portaHabilitada = false;
        c.rotuloPorta = QStringLiteral("Porta");
        c.numeros = true;
        c.velocidade = true;
        break;
    case kernel::ComGprs:
        c.ip = true;
        c.ipHabilitado = false;
        c.portaTcp = true;
        c.numeros = m_contexto.showId;
        break;
    default:
        break;
    }
    return c;
}

QStringList EditaEquipamentoModel::portasDisponiveis() const
{
    QStringList out;
    for (const QString &p : m_contexto.portasSeriais) {
        if (!m_portasUsadas.contains(p))
            out << p;
    }
    // A port missing from the system now (an unplugged adapter) stays the
    // device's own: saving other changes must not move it to another port.
    if (usaPortaSerial(m_tipoOriginal) && !m_portaOriginal.isEmpty() && !out.contains(m_portaOriginal))
        out << m_portaOriginal;
    return out;
}

QList<int> EditaEquipamentoModel::numerosDisponiveis() const
{
    QList<int> out;
    // Numbers are limited to 1..kMaxNumeroSerial only on serial lines. Only RS-485 removes numbers
    // already taken, and only those on the currently chosen `porta`.
    if (m_tipoCom == kernel::ComSerial || m_tipoCom == kernel::ComSerial485) {
        QList<int> usados;
        if (m_tipoCom == kernel::ComSerial485) {
            // On a database error the list is still built, unfiltered, and the failure is only
            // logged.
            const db::ReadResult<QList<int>> r = NumerosEmUso(m_dm, kernel::ComSerial485, porta);
            if (r.ok)
                usados = r.value;
            else
                core::LogError(kErrorClass, r.error, QStringLiteral("Equipamento %1").arg(m_code));
        }
        for (int n = 1; n <= kMaxNumeroSerial; ++n) {
            // The device's original number stays offered even after it moves to another RS-485
            // port. Example: original 3, with 2 and 3 in use and a maximum of 4 → {1, 3, 4}.
            if (n == m_numeroOriginal || !usados.contains(n))
                out << n;
        }
        return out;
    }
    for (int n = 1; n <= kMaxNumeroRede; ++n)
        out << n;
    return out;
}

void EditaEquipamentoModel::setTipoCom(int tipoCom)
{
    m_tipoCom = tipoCom;
    // USB and Modem disable the mode control, so the mode is forced to 0 before it can be saved.
    if (!campos().modoHabilitado)
        modo = 0;
    if (tipoCom == kernel::ComGprs)
        ip = m_contexto.ipLocal;
}

bool EditaEquipamentoModel::podeSalvar(QString *status) const
{
    // Sets the status text only when a caller asked for it, and always returns false, so each
    // refusal reads as a one-line return.
    auto recusa = [status](const char *texto) {
        if (status)
            *status = core::Translate(QString::fromUtf8(texto));
        return false;
    };
    if (status)
        status->clear();
    // An empty description, or a serial port left empty, disables saving without any status text.
    if (descricao.trimmed().isEmpty())
        return false;
    switch (m_tipoCom) {
    case kernel::ComSerial:
    case kernel::ComSerial485:
        return !porta.isEmpty();
    case kernel::ComTcpIp:
        if (!IpValido(ip))
            return recusa("Por favor informe um ip válido");
        if (!PortaTcpValida(portaTcp))
            return recusa("Por favor informe uma porta válida");
        return true;
    case kernel::ComModem:
        if (fone.trimmed().isEmpty())
            return recusa("Por favor informe um fone válido");
        if (porta.isEmpty())
            return recusa("Por favor informe uma porta válida");
        return true;
    case kernel::ComGprs:
        // The port check runs first; recusa runs only when it fails, and its false is the result.
        return PortaTcpValida(portaTcp) || recusa("Por favor informe uma porta válida");
    default:
        return true;
    }
}

EditaEquipamentoModel::Resultado EditaEquipamentoModel::salva()
{
    Resultado out;
    // Repeats the enablement check, so salva never writes an invalid state.
    if (!podeSalvar())
        return out;
    // For types without a TCP port an unparsable field becomes 0, and that is what gets stored.
    const int tcp = portaTcp.trimmed().toInt();
    // Logs with the device code, shows one generic error box, and returns `out` with ok still
    // false.
    auto falha = [&out, this](const QString &error) {
        core::LogError(kErrorClass, error, QStringLiteral("Equipamento %1").arg(m_code));
        core::fncMensagem(QStringLiteral("Falha ao salvar"), core::BoxKind::ErrorOk);
        return out;
    };
    if (m_tipoCom == kernel::ComTcpIp) {
        // Normalised before the lookup so the conflict check and the UPDATE use the same text.
        // `m_code` keeps the device from matching itself.
        ip = NormalizaIp(ip);
        const db::ReadResult<EquipamentoEmUso> uso = EquipamentoPorIpPorta(m_dm, ip, tcp, m_code);
        if (!uso.ok)
            return falha(uso.error);
        // A conflict is not an error: nothing is written, and the dialog stays open with the
        // balloon.
        if (uso.found) {
            out.balao = TextoIpPortaEmUso(ip, QString::number(tcp), uso.value.descricao);
            return out;
        }
    } else if (m_tipoCom == kernel::ComGprs) {
        const db::ReadResult<EquipamentoEmUso> uso = EquipamentoPorPortaGprs(m_dm, tcp, m_code);
        if (!uso.ok)
            return falha(uso.error);
        if (uso.found) {
            out.balao = TextoPortaGprsEmUso(QString::number(tcp));
            return out;
        }
    }

    bool numeroOk = false;
    int num = numero.trimmed().toInt(&numeroOk);
    // An empty or non-numeric number is saved as 1.
    if (!numeroOk)
        num = 1;
    // Both UPDATEs share this transaction. Any failing step returns before commit, so neither
    // change is committed.
    db::TransactionGuard tx(m_dm);
    if (!tx.active())
        return falha(QStringLiteral("no transaction"));
    // The turnstile flag lives on the device's configuration row (KV21), reached through
    // KV01_NR_CONFIG.
    const db::ExecResult kv21 = m_dm.ExecSQL(
        QStringLiteral("UPDATE KV21 SET KV21_BL_CTRLFLAG_CATRACA = ? WHERE KV21_AT_COD = "
                       "(SELECT KV01_NR_CONFIG FROM KV01 WHERE KV01_AT_COD = ?)"),
        {catraca ? 1 : 0, m_code});
    if (!kv21.ok)
        return falha(kv21.error);
    // The description is cut to kMaxDescricao (30) characters. KV01_BL_CONFIRMADO is reset to 0 on
    // every save.
    const db::ExecResult kv01 = m_dm.ExecSQL(
        QStringLiteral("UPDATE KV01 SET KV01_NR_NUM = ?, KV01_ST_DESC = ?, KV01_NR_TIPOCOM = ?, KV01_NR_MODO = ?, "
                       "KV01_ST_PORTA = ?, KV01_ST_IP = ?, KV01_ST_FONE = ?, KV01_ST_MAC = ?, "
                       "KV01_NR_VELOCIDADE = ?, KV01_NR_TCPPORT = ?, KV01_BL_CONFIRMADO = 0 WHERE KV01_AT_COD = ?"),
        {num, descricao.trimmed().left(kMaxDescricao), m_tipoCom, modo, porta.trimmed(), ip.trimmed(), fone.trimmed(),
         mac.trimmed(), velocidade, tcp, m_code});
    if (!kv01.ok)
        return falha(kv01.error);
    // Zero rows means the device row no longer exists. That is treated as a failure so the
    // transaction is not committed.
    if (kv01.rowsAffected == 0)
        return falha(QStringLiteral("device %1 not found").arg(m_code));
    const db::ExecResult committed = tx.commit();
    if (!committed.ok)
        return falha(committed.error);
    out.ok = true;
    return out;
}

bool EditaEquipamentoModel::aplica(DeviceRegistry &registry) const
{
    // A GPRS device is marked not alive before the reload, so it counts as offline until it
    // reports a status again.
    if (m_tipoCom == kernel::ComGprs)
        registry.setAlive(m_code, false);
    // The registry has logged why.
    if (registry.afterEdit(m_code))
        return true;
    core::fncMensagem(QStringLiteral("Falha ao alterar o equipamento."), core::BoxKind::ErrorOk);
    return false;
}

QString EditaEquipamentoModel::textoGprsAlterado()
{
    return core::Translate(
        QStringLiteral("Equipamento GPRS alterado. Aguarde a sincronização entre o software e o equipamento."));
}

} // namespace q9::device
