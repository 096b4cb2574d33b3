/*
 * Holds one device's settings as read from the database: the KV01 row and the configuration,
 * biometric, format, standard-message, employer and controller rows linked to it. Carrega reads
 * KV01, creates any required linked rows in a single transaction, reads KV01 again if anything was
 * created, and then loads the linked rows. Each Grava method updates one stored setting through
 * config::confirmUpdated and changes the in-memory field only on success, so memory follows the
 * database. Failures go through fail(), which keeps the last error text and logs it with the
 * device code. It also builds the kernel's communication settings and selects the RS-485 line
 * before talking to the device.
 */
#include "device/tthreaddata.h"

#include "config/dependentrow.h"
#include "config/tconfiguracao.h"
#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "device/controllercodec.h"
#include "device/devicemodels.h"
#include "kernel/tkernel.h"

#include <QSet>

namespace q9::device {

using config::DependentRow;

namespace {

const QString kErrorClass = QStringLiteral("TThreadData");
constexpr int kMaxDescricao = 30;

const QString kDeviceCount = QStringLiteral("SELECT COUNT(*) FROM KV01 WHERE KV01_AT_COD = ?");

} // namespace

// Each line is cut or padded to 16 characters, giving 32 in all. For example, "Bom dia" and
// "Entrada" become "Bom dia" plus 9 spaces, then "Entrada" plus 9 spaces.
QString MensagemParaBanco(const kernel::SMensagem &m)
{
    return m.Linha1.left(16).leftJustified(16) + m.Linha2.left(16).leftJustified(16);
}

// The inverse of MensagemParaBanco. Shorter text is padded and anything past 32 characters is
// dropped. For example, "ABCDEFGHIJKLMNOPQRST" gives Linha1 "ABCDEFGHIJKLMNOP" and Linha2 "QRST"
// plus 12 spaces.
void MensagemDoBanco(const QString &text, kernel::SMensagem &m)
{
    const QString padded = text.leftJustified(32);
    m.Linha1 = padded.mid(0, 16);
    m.Linha2 = padded.mid(16, 16);
}

TThreadData::TThreadData(int deviceCode) : code(deviceCode) {}

// Always returns false, so callers can write return fail(...). m_lastError keeps the text that
// GravaControlador and GravaFacility pass on.
bool TThreadData::fail(const QString &error)
{
    m_lastError = error;
    core::LogError(kErrorClass, error, QStringLiteral("Equipamento %1").arg(code));
    return false;
}

// The order matters: readKv01 sets configKey and configuration.Modelo, which ensureDependentRows
// and readDependentRows both depend on.
bool TThreadData::Carrega(db::TdmMain &dm)
{
    // Cleared so that a successful load leaves no error from an earlier attempt.
    m_lastError.clear();
    if (!readKv01(dm))
        return false;
    bool created = false;
    if (!ensureDependentRows(dm, &created))
        return false;
    // The links changed with the rows just created.
    if (created && !readKv01(dm))
        return false;
    return readDependentRows(dm);
}

bool TThreadData::readKv01(db::TdmMain &dm)
{
    const db::QueryResult r = dm.OpenQuery(QStringLiteral("SELECT * FROM KV01 WHERE KV01_AT_COD = ?"), {code});
    if (!r.ok)
        return fail(r.error);
    // A query that succeeds but returns no row is still a failure, since the device code is
    // unknown.
    if (r.isEmpty())
        return fail(QStringLiteral("device %1 not found").arg(code));
    auto n = [&r](const char *c) { return r.integer(0, QString::fromLatin1(c)); };
    auto t = [&r](const char *c) { return r.text(0, QString::fromLatin1(c)); };
    description = t("KV01_ST_DESC");
    commType = int(n("KV01_NR_TIPOCOM"));
    workMode = int(n("KV01_NR_MODO"));
    configKey = int(n("KV01_NR_CONFIG"));
    icmp = n("KV01_BL_ICMP") != 0;
    // Clamped to fit quint16: -3 becomes 0 and 70000 becomes 65535.
    number = quint16(qBound(qint64(0), n("KV01_NR_NUM"), qint64(65535)));
    port = t("KV01_ST_PORTA");
    ip = t("KV01_ST_IP");
    mac = t("KV01_ST_MAC");
    tcpPort = int(n("KV01_NR_TCPPORT"));
    phone = t("KV01_ST_FONE");
    priority = int(n("KV01_FL_PRIORITY"));
    speed = int(n("KV01_NR_VELOCIDADE"));
    confirmed = n("KV01_BL_CONFIRMADO") != 0;
    connected = n("KV01_BL_CONECTADO") != 0;
    active = n("KV01_BL_ATIVO") != 0;
    // Only Modelo is taken here, because controllerRows() needs it before readDependentRows
    // replaces the whole configuration.
    configuration.Modelo = int(n("KV01_NR_MODELO"));
    return true;
}

// Finds which required linked rows are missing and inserts them all in one transaction. *created
// becomes true only after the commit succeeds.
bool TThreadData::ensureDependentRows(db::TdmMain &dm, bool *created)
{
    *created = false;
    const db::ReadResult<config::DependentRows> rows = config::dependentRowsOf(dm, code);
    if (!rows.ok)
        return fail(rows.error);
    QList<DependentRow> missing;
    // These three rows are required for every device.
    for (DependentRow row : {DependentRow::Configuracao, DependentRow::Formato, DependentRow::MsgPadrao}) {
        if (!rows.value.present.contains(row))
            missing << row;
    }
    // Biometric settings exist for the types that have them; a configuration
    // row about to be created has type 0.
    const int biometria = rows.value.biometria;
    // The biometric row is required only when the stored biometric type uses one of the two
    // biometric setting kinds.
    if ((config::usaConfigBio(biometria) || config::usaConfigBioEx(biometria))
        && !rows.value.present.contains(DependentRow::ConfigBio))
        missing << DependentRow::ConfigBio;
    QList<int> missingControllers;
    // Every index from 0 to controllers-1 needs a KV27 row. For a concentrator with rows 0, 1, 2
    // and 5, indices 3, 4, 6 and 7 are added.
    const int controllers = controllerRows();
    if (controllers > 0) {
        const db::QueryResult present =
            dm.OpenQuery(QStringLiteral("SELECT KV27_NR_INDEX FROM KV27 WHERE KV27_NR_EQUIP = ?"), {code});
        if (!present.ok)
            return fail(present.error);
        QSet<int> indices;
        for (int i = 0; i < present.rowCount(); ++i)
            indices.insert(int(present.integer(i, QStringLiteral("KV27_NR_INDEX"))));
        for (int i = 0; i < controllers; ++i) {
            if (!indices.contains(i))
                missingControllers << i;
        }
    }
    // If nothing is missing, no transaction is opened and *created stays false, so Carrega skips
    // the second read.
    if (missing.isEmpty() && missingControllers.isEmpty())
        return true;

    // All or nothing: a device never ends up with half of its rows.
    db::TransactionGuard tx(dm);
    if (!tx.active())
        return fail(QStringLiteral("no transaction"));
    for (DependentRow row : std::as_const(missing)) {
        // The new key is not used here. Only success matters.
        const db::ReadResult<qint64> key = config::insertDependentRow(dm, code, row);
        if (!key.ok)
            return fail(key.error);
    }
    // Keys from the engine: another station may be adding controllers too.
    for (const int index : std::as_const(missingControllers)) {
        const db::ExecResult inserted = dm.ExecSQL(
            QStringLiteral("INSERT INTO KV27 (KV27_ST_DESC, KV27_NR_EQUIP, KV27_NR_INDEX) VALUES (?, ?, ?)"),
            {DescricaoControlador(index), code, index});
        if (!inserted.ok)
            return fail(inserted.error);
    }
    const db::ExecResult committed = tx.commit();
    if (!committed.ok)
        return fail(committed.error);
    *created = true;
    return true;
}

bool TThreadData::readDependentRows(db::TdmMain &dm)
{
    const db::ReadResult<kernel::SConfiguracao> cfg = config::CarregaConfiguracao(dm, code);
    if (!cfg.ok || !cfg.found)
        return fail(cfg.ok ? QStringLiteral("configuration of device %1 not found").arg(code) : cfg.error);
    configuration = cfg.value;
    // The configuration's Modo replaces the value read from KV01_NR_MODO.
    workMode = configuration.Modo;

    const db::ReadResult<QVariant> reset = dm.QueryValue(
        QStringLiteral("SELECT KV21_NR_RESET FROM KV21 WHERE KV21_AT_COD = ?"), {configKey});
    if (!reset.ok)
        return fail(reset.error);
    // Without a KV21 row the GPRS time is 0.
    gprsTime = reset.found ? reset.value.toInt() : 0;
    if (!readEmployer(dm))
        return false;

    if (config::usaConfigBio(configuration.Biometria) || config::usaConfigBioEx(configuration.Biometria)) {
        const db::ReadResult<config::ConfigBio> bio = config::CarregaConfigBio(dm, code);
        if (!bio.ok || !bio.found)
            return fail(bio.ok ? QStringLiteral("biometric settings of device %1 not found").arg(code) : bio.error);
        // Only the structure that matches the biometric type is filled. The other one keeps its
        // earlier value.
        if (config::usaConfigBio(configuration.Biometria))
            configBio = bio.value.bio;
        else
            configBioEx = bio.value.bioEx;
    }

    const db::QueryResult kv03 = dm.OpenQuery(
        QStringLiteral("SELECT KV03.* FROM KV01, KV03 WHERE KV03_AT_COD = KV01_NR_FORMATO AND KV01_AT_COD = ?"), {code});
    if (!kv03.ok || kv03.isEmpty())
        return fail(kv03.ok ? QStringLiteral("format of device %1 not found").arg(code) : kv03.error);
    // Listed in the same order as format.Enderecos. Each value is clamped to 0..65535 like the
    // line number.
    static const char *const kSetores[8] = {"KV03_NR_FUNCOES", "KV03_NR_FERIADOS", "KV03_NR_ACIONAMENTOS",
                                            "KV03_NR_LISTA",   "KV03_NR_TABPER",   "KV03_NR_TABHOR",
                                            "KV03_NR_MSGESP",  "KV03_NR_REGISTROS"};
    for (int i = 0; i < 8; ++i)
        format.Enderecos[i] = quint16(qBound(qint64(0), kv03.integer(0, QString::fromLatin1(kSetores[i])), qint64(65535)));

    const db::QueryResult kv16 = dm.OpenQuery(
        QStringLiteral("SELECT KV16.* FROM KV01, KV16 WHERE KV16_AT_COD = KV01_NR_MSGPADRAO AND KV01_AT_COD = ?"), {code});
    if (!kv16.ok || kv16.isEmpty())
        return fail(kv16.ok ? QStringLiteral("standard messages of device %1 not found").arg(code) : kv16.error);
    // The column names are built from one letter. For example, "P" reads KV16_FL_P_STATUS,
    // KV16_ST_P_MSG and KV16_NR_P_DUR.
    auto readMsg = [&kv16](const QString &m, kernel::SMensagem &msg) {
        msg.Estilo = int(kv16.integer(0, QStringLiteral("KV16_FL_") + m + QStringLiteral("_STATUS")));
        MensagemDoBanco(kv16.text(0, QStringLiteral("KV16_ST_") + m + QStringLiteral("_MSG")), msg);
        msg.Duracao = int(kv16.integer(0, QStringLiteral("KV16_NR_") + m + QStringLiteral("_DUR")));
    };
    readMsg(QStringLiteral("P"), msgPadrao.Padrao);
    readMsg(QStringLiteral("E"), msgPadrao.Entrada);
    readMsg(QStringLiteral("S"), msgPadrao.Saida);

    if (controllerRows() > 0)
        return readControllers(dm);
    return true;
}

// Returns kControladores for a concentrator, 1 for ModeloSenvia or ModeloPravo, and 0 for any
// other model.
int TThreadData::controllerRows() const
{
    // A concentrator keeps eight controllers; an IP access device keeps its
    // security codes in a row of index 0.
    const int modelo = configuration.Modelo;
    if (modelo == kernel::ModeloConcentrador)
        return kControladores;
    return modelo == kernel::ModeloSenvia || modelo == kernel::ModeloPravo ? 1 : 0;
}

// Rows come sorted by index and then key, so for a duplicated index the row with the lowest
// KV27_AT_COD wins. Indices outside 0..controllerRows()-1 are skipped.
bool TThreadData::readControllers(db::TdmMain &dm)
{
    const db::QueryResult r = dm.OpenQuery(
        QStringLiteral("SELECT * FROM KV27 WHERE KV27_NR_EQUIP = ? ORDER BY KV27_NR_INDEX, KV27_AT_COD"), {code});
    if (!r.ok)
        return fail(r.error);
    QSet<int> seen;
    for (int row = 0; row < r.rowCount(); ++row) {
        const int i = int(r.integer(row, QStringLiteral("KV27_NR_INDEX")));
        if (i < 0 || i >= controllerRows() || seen.contains(i))
            continue;
        seen.insert(i);
        auto t = [&r, row](const char *c) { return r.text(row, QString::fromLatin1(c)); };
        auto n = [&r, row](const char *c) { return r.integer(row, QString::fromLatin1(c)); };
        kernel::SControlador &c = controllers[i];
        c.Catraca = n("KV27_BL_CATRACA") != 0;
        c.TrabalhaOffline = n("KV27_BL_WORKOFF") != 0;
        c.TempoRele = {int(n("KV27_NR_TMPRELE1")), int(n("KV27_NR_TMPRELE2")), int(n("KV27_NR_TMPRELE3"))};
        c.Sensor = {TextoParaSensorControlador(t("KV27_ST_SENSOR1")), TextoParaSensorControlador(t("KV27_ST_SENSOR2")),
                    TextoParaSensorControlador(t("KV27_ST_SENSOR3"))};
        c.Leitora1Rele = TextoParaLeitora(t("KV27_ST_LEITORA1"));
        c.Leitora2Rele = TextoParaLeitora(t("KV27_ST_LEITORA2"));
        controllerDescription[i] = t("KV27_ST_DESC");
        facility[i] = TextoParaFacility(t("KV27_ST_FACILITY"));
    }
    // Fails if any expected index had no row. The slots already filled keep their new values.
    if (seen.size() != controllerRows())
        return fail(QStringLiteral("controllers of device %1 missing").arg(code));
    return true;
}

// This is the pattern every KV01 setter follows: confirmUpdated checks the UPDATE against the
// COUNT query, and the field changes in memory only when it reports success.
db::ExecResult TThreadData::GravaAtivo(db::TdmMain &dm, bool value)
{
    const db::ExecResult r = config::confirmUpdated(dm,
        dm.ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_BL_ATIVO = ? WHERE KV01_AT_COD = ?"), {value ? 1 : 0, code}),
        kDeviceCount, {code}, QStringLiteral("GravaAtivo"));
    if (r.ok)
        active = value;
    return r;
}

db::ExecResult TThreadData::GravaConectado(db::TdmMain &dm, bool value)
{
    const db::ExecResult r = config::confirmUpdated(dm,
        dm.ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_BL_CONECTADO = ? WHERE KV01_AT_COD = ?"), {value ? 1 : 0, code}),
        kDeviceCount, {code}, QStringLiteral("GravaConectado"));
    if (r.ok)
        connected = value;
    return r;
}

db::ExecResult TThreadData::GravaDescricao(db::TdmMain &dm, const QString &value)
{
    // The 30-character cut is applied before writing, so the stored text and the field are the
    // same.
    const QString text = value.left(kMaxDescricao);
    const db::ExecResult r = config::confirmUpdated(dm,
        dm.ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_ST_DESC = ? WHERE KV01_AT_COD = ?"), {text, code}),
        kDeviceCount, {code}, QStringLiteral("GravaDescricao"));
    if (r.ok)
        description = text;
    return r;
}

db::ExecResult TThreadData::GravaVelocidade(db::TdmMain &dm, int codigo)
{
    const db::ExecResult r = config::confirmUpdated(dm,
        dm.ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_NR_VELOCIDADE = ? WHERE KV01_AT_COD = ?"), {codigo, code}),
        kDeviceCount, {code}, QStringLiteral("GravaVelocidade"));
    if (r.ok)
        speed = codigo;
    return r;
}

// Updates the linked KV21 row by configKey, then reads the value back so gprsTime holds exactly
// what the database stored.
db::ExecResult TThreadData::GravaTempoGprs(db::TdmMain &dm, int value)
{
    const db::ExecResult r = config::confirmUpdated(dm,
        dm.ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_NR_RESET = ? WHERE KV21_AT_COD = ?"), {value, configKey}),
        QStringLiteral("SELECT COUNT(*) FROM KV21 WHERE KV21_AT_COD = ?"), {configKey}, QStringLiteral("GravaTempoGprs"));
    if (!r.ok)
        return r;
    const db::ReadResult<QVariant> back =
        dm.QueryValue(QStringLiteral("SELECT KV21_NR_RESET FROM KV21 WHERE KV21_AT_COD = ?"), {configKey});
    // A failed read-back is reported as a failure even though the UPDATE has already been applied.
    if (!back.ok)
        return db::ExecResult::failure(back.error);
    gprsTime = back.value.toInt();
    return r;
}

// The KV03 row is found through the device's KV01_NR_FORMATO by a subquery, because TThreadData
// holds no key for it.
db::ExecResult TThreadData::GravaFormato(db::TdmMain &dm, const kernel::SFormato &value)
{
    const db::ExecResult r = config::confirmUpdated(dm,
        dm.ExecSQL(QStringLiteral("UPDATE KV03 SET KV03_NR_FUNCOES = ?, KV03_NR_FERIADOS = ?, KV03_NR_ACIONAMENTOS = ?, "
                                  "KV03_NR_LISTA = ?, KV03_NR_TABPER = ?, KV03_NR_TABHOR = ?, KV03_NR_MSGESP = ?, "
                                  "KV03_NR_REGISTROS = ? WHERE KV03_AT_COD = "
                                  "(SELECT KV01_NR_FORMATO FROM KV01 WHERE KV01_AT_COD = ?)"),
                   {value.Enderecos[0], value.Enderecos[1], value.Enderecos[2], value.Enderecos[3],
                    value.Enderecos[4], value.Enderecos[5], value.Enderecos[6], value.Enderecos[7], code}),
        QStringLiteral("SELECT COUNT(*) FROM KV01, KV03 WHERE KV03_AT_COD = KV01_NR_FORMATO AND KV01_AT_COD = ?"), {code}, QStringLiteral("GravaFormato"));
    if (r.ok)
        format = value;
    return r;
}

db::ExecResult TThreadData::GravaMsgPadrao(db::TdmMain &dm, const kernel::SMsgPadrao &value)
{
    const db::ExecResult r = config::confirmUpdated(dm,
        dm.ExecSQL(QStringLiteral("UPDATE KV16 SET KV16_FL_P_STATUS = ?, KV16_FL_E_STATUS = ?, KV16_FL_S_STATUS = ?, "
                                  "KV16_ST_P_MSG = ?, KV16_ST_E_MSG = ?, KV16_ST_S_MSG = ?, KV16_NR_P_DUR = ?, "
                                  "KV16_NR_E_DUR = ?, KV16_NR_S_DUR = ? WHERE KV16_AT_COD = "
                                  "(SELECT KV01_NR_MSGPADRAO FROM KV01 WHERE KV01_AT_COD = ?)"),
                   {value.Padrao.Estilo, value.Entrada.Estilo, value.Saida.Estilo, MensagemParaBanco(value.Padrao),
                    MensagemParaBanco(value.Entrada), MensagemParaBanco(value.Saida), value.Padrao.Duracao,
                    value.Entrada.Duracao, value.Saida.Duracao, code}),
        QStringLiteral("SELECT COUNT(*) FROM KV01, KV16 WHERE KV16_AT_COD = KV01_NR_MSGPADRAO AND KV01_AT_COD = ?"), {code}, QStringLiteral("GravaMsgPadrao"));
    // The round trip makes memory hold the same 16-character padded lines that were stored. For
    // example, Linha1 "Olá" becomes "Olá" plus 13 spaces.
    if (r.ok) {
        msgPadrao = value;
        MensagemDoBanco(MensagemParaBanco(value.Padrao), msgPadrao.Padrao);
        MensagemDoBanco(MensagemParaBanco(value.Entrada), msgPadrao.Entrada);
        MensagemDoBanco(MensagemParaBanco(value.Saida), msgPadrao.Saida);
    }
    return r;
}

db::ExecResult TThreadData::GravaPrioridade(db::TdmMain &dm, int value)
{
    const db::ExecResult r = config::confirmUpdated(dm,
        dm.ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_FL_PRIORITY = ? WHERE KV01_AT_COD = ?"), {value, code}),
        kDeviceCount, {code}, QStringLiteral("GravaPrioridade"));
    if (r.ok)
        priority = value;
    return r;
}

// Both biometric structures are passed along with the type. Nothing in memory changes here.
db::ExecResult TThreadData::GravaConfigBio(db::TdmMain &dm)
{
    return config::GravaConfigBio(dm, code, configuration.Biometria, {configBio, configBioEx});
}

// The index is checked against kControladores rather than controllerRows(). After the update every
// controller is re-read, and a failed re-read returns the error text from fail().
db::ExecResult TThreadData::GravaControlador(db::TdmMain &dm, int index, const kernel::SControlador &value)
{
    if (index < 0 || index >= kControladores)
        return db::ExecResult::failure(QStringLiteral("controller index out of range"));
    const db::ExecResult r = config::confirmUpdated(dm,
        dm.ExecSQL(QStringLiteral("UPDATE KV27 SET KV27_BL_CATRACA = ?, KV27_BL_WORKOFF = ?, KV27_ST_LEITORA1 = ?, "
                                  "KV27_ST_LEITORA2 = ?, KV27_NR_TMPRELE1 = ?, KV27_NR_TMPRELE2 = ?, "
                                  "KV27_NR_TMPRELE3 = ?, KV27_ST_SENSOR1 = ?, KV27_ST_SENSOR2 = ?, KV27_ST_SENSOR3 = ? "
                                  "WHERE KV27_NR_EQUIP = ? AND KV27_NR_INDEX = ?"),
                   {value.Catraca ? 1 : 0, value.TrabalhaOffline ? 1 : 0, LeitoraParaTexto(value.Leitora1Rele),
                    LeitoraParaTexto(value.Leitora2Rele), value.TempoRele[0], value.TempoRele[1], value.TempoRele[2],
                    SensorControladorParaTexto(value.Sensor[0]), SensorControladorParaTexto(value.Sensor[1]),
                    SensorControladorParaTexto(value.Sensor[2]), code, index}),
        QStringLiteral("SELECT COUNT(*) FROM KV27 WHERE KV27_NR_EQUIP = ? AND KV27_NR_INDEX = ?"), {code, index}, QStringLiteral("GravaControlador"));
    if (!r.ok)
        return r;
    return readControllers(dm) ? r : db::ExecResult::failure(m_lastError);
}

// The codes are turned into a single column value by FacilityParaTexto. Like GravaControlador, it
// re-reads all controllers afterwards.
db::ExecResult TThreadData::GravaFacility(db::TdmMain &dm, int index, const QStringList &codes)
{
    if (index < 0 || index >= kControladores)
        return db::ExecResult::failure(QStringLiteral("controller index out of range"));
    const db::ExecResult r = config::confirmUpdated(dm,
        dm.ExecSQL(QStringLiteral("UPDATE KV27 SET KV27_ST_FACILITY = ? WHERE KV27_NR_EQUIP = ? AND KV27_NR_INDEX = ?"),
                   {FacilityParaTexto(codes), code, index}),
        QStringLiteral("SELECT COUNT(*) FROM KV27 WHERE KV27_NR_EQUIP = ? AND KV27_NR_INDEX = ?"), {code, index}, QStringLiteral("GravaFacility"));
    if (!r.ok)
        return r;
    return readControllers(dm) ? r : db::ExecResult::failure(m_lastError);
}

// Replaces the configuration with what config::AtualizaConfiguracao returns and keeps workMode in
// step. confirmed is set only in memory.
db::ExecResult TThreadData::AtualizaConfiguracao(db::TdmMain &dm)
{
    const db::ReadResult<kernel::SConfiguracao> now = config::AtualizaConfiguracao(dm, code, configuration);
    if (!now.ok || !now.found)
        return db::ExecResult::failure(now.ok ? QStringLiteral("configuration not found") : now.error);
    configuration = now.value;
    workMode = configuration.Modo;
    confirmed = true;
    return db::ExecResult::success();
}

// True only when both the periods sector and the schedules sector have non-zero addresses.
bool TThreadData::fncTemPeriodos() const
{
    return format.Enderecos[kernel::SetorPeriodos] > 0 && format.Enderecos[kernel::SetorHorarios] > 0;
}

QString TThreadData::fncNomeModelo() const
{
    return device::fncNomeModelo(configuration.Modelo, configuration.Tarvik);
}

int TThreadData::fncImagemStatus() const
{
    EstadoImagem e;
    e.modelo = configuration.Modelo;
    e.tarvik = configuration.Tarvik;
    e.biometria = configuration.Biometria;
    e.catraca = fncCatraca();
    e.confirmado = confirmed;
    e.conectado = connected;
    e.modo = configuration.Modo;
    // The alive flag is read atomically because it is shared through flags.
    e.vivo = flags->alive.load();
    return device::fncImagemStatus(e);
}

kernel::SComConfig TThreadData::MontaComConfig() const
{
    kernel::SComConfig c;
    c.Tcpip.IP = ip;
    c.Tcpip.Porta = tcpPort;
    c.Tcpip.MAC = mac;
    // TCP/IP devices always use line number 1. Serial and RS-485 devices use their stored number,
    // and every other type uses 0.
    if (commType == kernel::ComTcpIp)
        c.Serial.Numero = 1;
    else if (commType == kernel::ComSerial || commType == kernel::ComSerial485)
        c.Serial.Numero = number;
    else
        c.Serial.Numero = 0;
    c.Serial.Porta = port;
    c.Serial.Velocidade = speed;
    c.Modo = configuration.Modo;
    c.Modem.Telefone = phone;
    // The same stored port serves as both the serial port and the modem port.
    c.Modem.Porta = port;
    c.TipoComunicacao = commType;
    c.PortaTcp = tcpPort;
    c.Catraca = fncCatraca();
    return c;
}

// Both queries run before either result is checked. Without an employer link, only Local is set
// and the other employer fields stay empty.
bool TThreadData::readEmployer(db::TdmMain &dm)
{
    const db::QueryResult r = dm.OpenQuery(
        QStringLiteral("SELECT KV04_ST_DOCUMENTO, KV04_ST_CEI, KV04_ST_EMPRESA, KV04_NR_TIPODOC FROM KV07, KV04 "
                       "WHERE KV04_AT_COD = KV07_NR_EMPRESA AND KV07_NR_EQUIPAMENTO = ?"),
        {code});
    const db::ReadResult<QString> local =
        dm.QueryText(QStringLiteral("SELECT KV21_ST_LOCAL FROM KV21 WHERE KV21_AT_COD = ?"), {configKey});
    if (!r.ok || !local.ok)
        return fail(r.ok ? local.error : r.error);
    employer = kernel::SEmpregador{};
    employer.Local = local.found ? local.value.trimmed() : QString();
    if (!r.isEmpty()) {
        // KV04_NR_TIPODOC equal to 1 gives '2'. Any other value gives '1'.
        employer.TipoDocumento = r.integer(0, QStringLiteral("KV04_NR_TIPODOC")) == 1 ? '2' : '1';
        employer.Documento = r.text(0, QStringLiteral("KV04_ST_DOCUMENTO"));
        employer.Cei = r.text(0, QStringLiteral("KV04_ST_CEI"));
        employer.RazaoSocial = r.text(0, QStringLiteral("KV04_ST_EMPRESA"));
    }
    return true;
}

bool SelecionaEquipamento(kernel::TKernel &kernel, const TThreadData &device)
{
    // Fails when the device has no channel (threadIndex < 0). RS-485 devices must also have their
    // line number selected on the channel, while other types need only the channel.
    return device.threadIndex >= 0
           && (device.commType != kernel::ComSerial485 || kernel.SelecionaNumero485(device.threadIndex, device.number));
}

} // namespace q9::device
