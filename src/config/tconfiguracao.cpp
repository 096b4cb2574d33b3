/*
 * Loads and stores a device's configuration. The identity fields live in KV01, the settings in the
 * KV21 row linked by KV01_NR_CONFIG, and the biometric settings in the KV06 row linked by
 * KV01_NR_CONFIGDSP. Reads join KV01 to the linked table on its link column. Each store opens a
 * TransactionGuard, creates the linked row if it is missing, and reads the link key back from
 * KV01. It then updates that row and checks the zero-count case with `confirmUpdated` before
 * committing. `kv21Columns` and `fromKv21` convert between SConfiguracao and KV21 in the two
 * directions, with the codec helpers translating flags, password, sensors and the auto on/off
 * values.
 */
#include "config/tconfiguracao.h"

#include "config/configcodec.h"
#include "config/dependentrow.h"
#include "core/errorlog.h"
#include "db/tdmmain.h"

#include <QPair>

namespace q9::config {

using kernel::SConfiguracao;

namespace {

// The class name given to `core::LogError` when storing fails.
const QString kErrorClass = QStringLiteral("TConfiguracao");

using Column = QPair<QString, QVariant>;

// Returns the column/value pairs for the KV21 UPDATE in `GravaConfiguracao`. `senha` is the value
// already converted by `SenhaParaBanco`. KV21 columns missing from this list, such as
// KV21_BL_FAIXA, keep their stored values on every store.
QList<Column> kv21Columns(const SConfiguracao &c, int senha)
{
    QList<Column> v;
    v << Column{QStringLiteral("KV21_NR_TECLADO"), c.Teclado}
      << Column{QStringLiteral("KV21_BL_EXPANSION"), flagParaBanco(c.Expansion)};
    // Relay column numbers start at 1 while `Rele` is indexed from 0: i = 0 gives
    // KV21_FL_RELE1_STATUS, KV21_FL_RELE1_NANF and KV21_NR_RELE1_TEMPO.
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        v << Column{QStringLiteral("KV21_FL_RELE") + n + QStringLiteral("_STATUS"), c.Rele[i].Status}
          << Column{QStringLiteral("KV21_FL_RELE") + n + QStringLiteral("_NANF"), c.Rele[i].NaNf}
          << Column{QStringLiteral("KV21_NR_RELE") + n + QStringLiteral("_TEMPO"), c.Rele[i].Tempo};
    }
    v << Column{QStringLiteral("KV21_NR_LEITOR1"), c.Leitor1}
      << Column{QStringLiteral("KV21_NR_LEITOR2"), c.Leitor2}
      << Column{QStringLiteral("KV21_NR_LEITOR3"), c.Leitor3}
      << Column{QStringLiteral("KV21_NR_NIVELACESSO"), c.NivelAcesso}
      << Column{QStringLiteral("KV21_FL_CTRLACESSO"), c.CtrlAcesso}
      << Column{QStringLiteral("KV21_FL_CTRLFLAG_GRAV"), c.CtrlGravacao}
      << Column{QStringLiteral("KV21_NR_TOQUESATEND"), c.ToquesAtend}
      << Column{QStringLiteral("KV21_BL_CTRLFLAG_ATIVAMASTER"), flagParaBanco(c.AtivaMaster)}
      << Column{QStringLiteral("KV21_BL_CTRLFLAG_PASSREQUIRED"), flagParaBanco(c.PassRequired)}
      << Column{QStringLiteral("KV21_BL_CTRLFLAG_SINALIZA50PER"), flagParaBanco(c.Sinaliza50Per)}
      << Column{QStringLiteral("KV21_BL_CTRLFLAG_CATRACA"), flagParaBanco(c.Catraca)}
      << Column{QStringLiteral("KV21_BL_CTRLFLAG_CATRACAINV"), flagParaBanco(c.CatracaInv)}
      << Column{QStringLiteral("KV21_BL_CTRLFLAG_CATRACADUPLA"), flagParaBanco(c.CatracaDupla)}
      << Column{QStringLiteral("KV21_BL_BARCODE_PADRAOD"), flagParaBanco(c.BarCode.PadraoD)}
      << Column{QStringLiteral("KV21_BL_BARCODE_PADRAOT"), flagParaBanco(c.BarCode.PadraoT)}
      << Column{QStringLiteral("KV21_BL_BARCODE_LETRAS"), flagParaBanco(c.BarCode.Letras)}
      << Column{QStringLiteral("KV21_BL_BARCODE_PADRAOLIVRE"), flagParaBanco(c.BarCode.PadraoLivre)}
      << Column{QStringLiteral("KV21_BL_BARCODE_DIGITOSAUTO"), flagParaBanco(c.BarCode.DigitosAuto)}
      << Column{QStringLiteral("KV21_NR_NUMDIGITOS"), c.NumDigitos}
      << Column{QStringLiteral("KV21_NR_REVISTA_TIPO"), c.RevistaTipo}
      << Column{QStringLiteral("KV21_BL_APB"), flagParaBanco(c.Apb)}
      << Column{QStringLiteral("KV21_BL_APBMODOENTSAI"), flagParaBanco(c.ApbModoEntSai)}
      << Column{QStringLiteral("KV21_NR_APBTEMPO"), c.ApbTempo}
      << Column{QStringLiteral("KV21_BL_CTRL_VISITANTE"), flagParaBanco(c.Visitante)}
      << Column{QStringLiteral("KV21_BL_CTRL_TOUCH"), flagParaBanco(c.Touch)}
      << Column{QStringLiteral("KV21_BL_CTRL_AUTOON"), AutoOnDoBanco(c.AutoOn)}
      << Column{QStringLiteral("KV21_FL_AUTOOFF"), AutoOffParaBanco(c.AutoOff, c.AutoOffTempo)}
      << Column{QStringLiteral("KV21_BL_CTRL_SERVER_MATCH"), flagParaBanco(c.ServerMatch)}
      << Column{QStringLiteral("KV21_BL_CTRL_TRATABLOQUEIO"), flagParaBanco(c.TrataBloqueio)}
      << Column{QStringLiteral("KV21_BL_FUNCS_ESPEC"), flagParaBanco(c.FuncsEspec)}
      << Column{QStringLiteral("KV21_BL_CTRL_CATBIOLIBAMBOS"), flagParaBanco(c.CatBioLibAmbos)}
      << Column{QStringLiteral("KV21_BL_DIGITAIS11"), flagParaBanco(c.Digitais11)}
      << Column{QStringLiteral("KV21_BL_LEITORNOTVERIFDIG"), flagParaBanco(c.LeitorNotVerifDig)}
      << Column{QStringLiteral("KV21_ST_SENSOR1"), SensorParaTexto(c.Sensor1)}
      << Column{QStringLiteral("KV21_ST_SENSOR2"), SensorParaTexto(c.Sensor2)}
      << Column{QStringLiteral("KV21_NR_REVISTA_PERC"), c.RevistaPerc}
      << Column{QStringLiteral("KV21_NR_SENHA"), senha}
      << Column{QStringLiteral("KV21_NR_HIDESEL"), flagParaBanco(c.BarCode.HideSel)}
      << Column{QStringLiteral("KV21_ST_DIGSEL"), c.Digitos};
    // Employer columns start at 0, unlike the relay columns: i = 0 gives KV21_NR_EMPRESA0 and i =
    // 4 gives KV21_NR_EMPRESA4.
    for (int i = 0; i < 5; ++i)
        v << Column{QStringLiteral("KV21_NR_EMPRESA") + QString::number(i), c.Empresas[i]};
    v << Column{QStringLiteral("KV21_NR_BIOMETRIA"), c.Biometria}
      << Column{QStringLiteral("KV21_ST_CTRLS"), c.Ctrls}
      << Column{QStringLiteral("KV21_NR_PROC_ONLINE_TIMEOUT"), c.ProcOnlineTimeout}
      << Column{QStringLiteral("KV21_NR_LATENCIA_OFFLINE"), c.LatenciaOffline};
    return v;
}

// Fills `c` from row 0 of a KV21.* result, so `r` must hold at least one row;
// `CarregaConfiguracao` checks this before calling. `n` reads an integer column, `f` turns it into
// a flag through `flagDoBanco`, and `t` reads text. Fields with no column here are reset rather
// than left as the caller had them.
void fromKv21(const db::QueryResult &r, SConfiguracao &c)
{
    auto n = [&r](const char *column) { return r.integer(0, QString::fromLatin1(column)); };
    auto f = [&n](const char *column) { return flagDoBanco(n(column)); };
    auto t = [&r](const char *column) { return r.text(0, QString::fromLatin1(column)); };
    c.Teclado = int(n("KV21_NR_TECLADO"));
    c.Expansion = f("KV21_BL_EXPANSION");
    // Same numbering as `kv21Columns`: the array index plus 1 names the relay's columns.
    for (int i = 0; i < 5; ++i) {
        const QString k = QString::number(i + 1);
        c.Rele[i].Status = int(r.integer(0, QStringLiteral("KV21_FL_RELE") + k + QStringLiteral("_STATUS")));
        c.Rele[i].NaNf = int(r.integer(0, QStringLiteral("KV21_FL_RELE") + k + QStringLiteral("_NANF")));
        c.Rele[i].Tempo = int(r.integer(0, QStringLiteral("KV21_NR_RELE") + k + QStringLiteral("_TEMPO")));
    }
    c.Leitor1 = int(n("KV21_NR_LEITOR1"));
    c.Leitor2 = int(n("KV21_NR_LEITOR2"));
    c.Leitor3 = int(n("KV21_NR_LEITOR3"));
    c.NivelAcesso = int(n("KV21_NR_NIVELACESSO"));
    c.BarCode.PadraoD = f("KV21_BL_BARCODE_PADRAOD");
    c.BarCode.Letras = f("KV21_BL_BARCODE_LETRAS");
    c.BarCode.PadraoLivre = f("KV21_BL_BARCODE_PADRAOLIVRE");
    c.BarCode.DigitosAuto = f("KV21_BL_BARCODE_DIGITOSAUTO");
    c.BarCode.PadraoT = f("KV21_BL_BARCODE_PADRAOT");
    c.BarCode.HideSel = f("KV21_NR_HIDESEL");
    c.BarCode.ArquivoPadraoT.clear();   // set by the dialog, never stored
    c.NumDigitos = int(n("KV21_NR_NUMDIGITOS"));
    c.RevistaTipo = int(n("KV21_NR_REVISTA_TIPO"));
    c.RevistaPerc = int(n("KV21_NR_REVISTA_PERC"));
    // `SenhaDoBanco` turns the stored integer back into the password text that `SenhaParaBanco`
    // accepts on store.
    c.Senha = SenhaDoBanco(n("KV21_NR_SENHA"));
    // `SenhaAtiva` is not stored: it is derived here, and a password of "00000" counts as none.
    c.SenhaAtiva = c.Senha != QStringLiteral("00000");
    c.Digitos = t("KV21_ST_DIGSEL");
    // Employer columns are read from index 0, matching how they are written.
    for (int i = 0; i < 5; ++i)
        c.Empresas[i] = r.text(0, QStringLiteral("KV21_NR_EMPRESA") + QString::number(i));
    c.Biometria = int(n("KV21_NR_BIOMETRIA"));
    c.CtrlAcesso = int(n("KV21_FL_CTRLACESSO"));
    c.CtrlGravacao = int(n("KV21_FL_CTRLFLAG_GRAV"));
    c.AtivaMaster = f("KV21_BL_CTRLFLAG_ATIVAMASTER");
    c.Sinaliza50Per = f("KV21_BL_CTRLFLAG_SINALIZA50PER");
    c.PassRequired = f("KV21_BL_CTRLFLAG_PASSREQUIRED");
    c.Catraca = f("KV21_BL_CTRLFLAG_CATRACA");
    c.CatracaInv = f("KV21_BL_CTRLFLAG_CATRACAINV");
    c.CatracaDupla = f("KV21_BL_CTRLFLAG_CATRACADUPLA");
    c.ToquesAtend = int(n("KV21_NR_TOQUESATEND"));
    c.TrataBloqueio = f("KV21_BL_CTRL_TRATABLOQUEIO");
    c.ServerMatch = f("KV21_BL_CTRL_SERVER_MATCH");
    c.FuncsEspec = f("KV21_BL_FUNCS_ESPEC");
    c.CatBioLibAmbos = f("KV21_BL_CTRL_CATBIOLIBAMBOS");
    c.Visitante = f("KV21_BL_CTRL_VISITANTE");
    c.Touch = f("KV21_BL_CTRL_TOUCH");
    c.AutoOn = AutoOnDoBanco(n("KV21_BL_CTRL_AUTOON"));
    c.Digitais11 = f("KV21_BL_DIGITAIS11");
    c.LeitorNotVerifDig = f("KV21_BL_LEITORNOTVERIFDIG");
    c.Reservado = 0;
    c.Apb = f("KV21_BL_APB");
    c.ApbModoEntSai = f("KV21_BL_APBMODOENTSAI");
    c.ApbTempo = int(n("KV21_NR_APBTEMPO"));
    c.Sensor1 = TextoParaSensor(t("KV21_ST_SENSOR1"));
    c.Sensor2 = TextoParaSensor(t("KV21_ST_SENSOR2"));
    // Splits the single KV21_FL_AUTOOFF value into `AutoOff` and `AutoOffTempo`, the reverse of
    // `AutoOffParaBanco` in `kv21Columns`.
    AutoOffDoBanco(n("KV21_FL_AUTOOFF"), c.AutoOff, c.AutoOffTempo);
    c.Ctrls = t("KV21_ST_CTRLS");
    // `Faixa` is read from KV21 but `kv21Columns` never writes it, so it only changes outside
    // `GravaConfiguracao`.
    c.Faixa = f("KV21_BL_FAIXA");
    c.ProcOnlineTimeout = int(n("KV21_NR_PROC_ONLINE_TIMEOUT"));
    c.LatenciaOffline = int(n("KV21_NR_LATENCIA_OFFLINE"));
}

// The result is empty both when the device has no KV01 row and when KV01_NR_CONFIG points to no
// KV21 row.
db::QueryResult readKv21(db::TdmMain &dm, int deviceCode)
{
    return dm.OpenQuery(QStringLiteral("SELECT KV21.* FROM KV01, KV21 WHERE KV21_AT_COD = KV01_NR_CONFIG "
                                       "AND KV01_AT_COD = ?"),
                        {deviceCode});
}

// The firmware text is a number; the device's own text is kept only when it is one.
bool firmwareParaBanco(const QString &firmware, qint64 &value)
{
    // Blank or whitespace-only text stores 0 and succeeds. Otherwise the text must be a whole
    // number from 0 to INT_MAX: " 42 " gives 42, while "-1", "4.2" or "abc" return false.
    const QString text = firmware.trimmed();
    if (text.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value >= 0 && value <= INT_MAX;
}

// Inserts and links the KV21 row when the device points to none; inside the caller's transaction.
db::ExecResult ensureKv21(db::TdmMain &dm, int deviceCode)
{
    // Does not open a transaction of its own; both callers hold a TransactionGuard. It returns
    // `success()` when the row already exists and `success(1)` after inserting one.
    const db::ReadResult<bool> exists = dependentRowExists(dm, deviceCode, DependentRow::Configuracao);
    if (!exists.ok)
        return db::ExecResult::failure(exists.error);
    if (exists.value)
        return db::ExecResult::success();
    const db::ReadResult<qint64> key = insertDependentRow(dm, deviceCode, DependentRow::Configuracao);
    return key.ok ? db::ExecResult::success(1) : db::ExecResult::failure(key.error);
}

} // namespace

// Gives `noRow` when the device has no KV01 row and `failure` when a query fails, so the two cases
// stay apart.
db::ReadResult<SConfiguracao> CarregaConfiguracao(db::TdmMain &dm, int deviceCode)
{
    using Result = db::ReadResult<SConfiguracao>;
    const db::QueryResult kv01 =
        dm.OpenQuery(QStringLiteral("SELECT KV01_NR_MODO, KV01_NR_MODELO, KV01_BL_TARVIK, KV01_NR_FIRMWARE "
                                    "FROM KV01 WHERE KV01_AT_COD = ?"),
                     {deviceCode});
    if (!kv01.ok)
        return Result::failure(kv01.error);
    if (kv01.isEmpty())
        return Result::noRow();

    SConfiguracao cfg;
    cfg.Modo = int(kv01.integer(0, QStringLiteral("KV01_NR_MODO")));
    cfg.Modelo = int(kv01.integer(0, QStringLiteral("KV01_NR_MODELO")));
    cfg.Tarvik = flagDoBanco(kv01.integer(0, QStringLiteral("KV01_BL_TARVIK")));
    // `Firmware` is the decimal text of the stored integer, e.g. 120 becomes "120", the form
    // `firmwareParaBanco` parses back when storing.
    cfg.Firmware = QString::number(kv01.integer(0, QStringLiteral("KV01_NR_FIRMWARE")));

    db::QueryResult kv21 = readKv21(dm, deviceCode);
    if (!kv21.ok)
        return Result::failure(kv21.error);
    if (kv21.isEmpty()) {
        // Created once with the column defaults, then read once: a row that
        // still cannot be read is an error, never a reason to insert again.
        db::TransactionGuard tx(dm);
        // Without an active transaction nothing is inserted and the load fails.
        if (!tx.active())
            return Result::failure(QStringLiteral("no transaction"));
        const db::ExecResult created = ensureKv21(dm, deviceCode);
        if (!created.ok)
            return Result::failure(created.error);
        // The insert is committed before the second read. A failed commit returns its error
        // without reading again.
        const db::ExecResult committed = tx.commit();
        if (!committed.ok)
            return Result::failure(committed.error);
        kv21 = readKv21(dm, deviceCode);
        if (!kv21.ok)
            return Result::failure(kv21.error);
        if (kv21.isEmpty())
            return Result::failure(QStringLiteral("configuration row of device %1 missing after insert").arg(deviceCode));
    }
    fromKv21(kv21, cfg);
    return Result::row(cfg);
}

// The firmware and password are checked before the transaction opens, so bad input writes nothing.
// The steps then run in order: update KV01, confirm the device exists, ensure the KV21 row, read
// its key, update KV21, confirm it, commit. Any failure returns before `commit`.
db::ExecResult GravaConfiguracao(db::TdmMain &dm, int deviceCode, const SConfiguracao &cfg)
{
    qint64 firmware = 0;
    if (!firmwareParaBanco(cfg.Firmware, firmware))
        return db::ExecResult::failure(QStringLiteral("firmware is not a number: ") + cfg.Firmware);
    int senha = 0;
    if (!SenhaParaBanco(cfg.Senha, senha))
        return db::ExecResult::failure(QStringLiteral("invalid settings password"));

    db::TransactionGuard tx(dm);
    if (!tx.active())
        return db::ExecResult::failure(QStringLiteral("no transaction"));
    // Besides the identity fields, this also sets KV01_BL_CONFIRMADO to 1 on every store.
    const db::ExecResult identity = dm.ExecSQL(
        QStringLiteral("UPDATE KV01 SET KV01_NR_FIRMWARE = ?, KV01_NR_MODO = ?, KV01_NR_MODELO = ?, "
                       "KV01_BL_TARVIK = ?, KV01_BL_CONFIRMADO = 1 WHERE KV01_AT_COD = ?"),
        {firmware, cfg.Modo, cfg.Modelo, flagParaBanco(cfg.Tarvik), deviceCode});
    // Storing values identical to those already stored changes no KV01 row. The call fails only
    // when the device row does not exist.
    const db::ExecResult device = confirmUpdated(
        dm, identity, QStringLiteral("SELECT COUNT(*) FROM KV01 WHERE KV01_AT_COD = ?"), {deviceCode},
        QStringLiteral("device %1").arg(deviceCode));
    if (!device.ok)
        return device;
    const db::ExecResult ensured = ensureKv21(dm, deviceCode);
    if (!ensured.ok)
        return ensured;
    // Read after `ensureKv21` so the key is the newly linked one when a row was just inserted.
    const db::ReadResult<QVariant> key =
        dm.QueryValue(QStringLiteral("SELECT KV01_NR_CONFIG FROM KV01 WHERE KV01_AT_COD = ?"), {deviceCode});
    if (!key.ok || !key.found)
        return db::ExecResult::failure(key.ok ? QStringLiteral("device row vanished") : key.error);

    const QList<Column> columns = kv21Columns(cfg, senha);
    QStringList sets;
    QVariantList params;
    // `sets` and `params` are filled in the same pass, so the n-th "?" binds the n-th value. The
    // KV21 key is appended last for the WHERE.
    for (const Column &c : columns) {
        sets << c.first + QStringLiteral(" = ?");
        params << c.second;
    }
    params << key.value;
    const db::ExecResult settings = dm.ExecSQL(
        QStringLiteral("UPDATE KV21 SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE KV21_AT_COD = ?"),
        params);
    // A zero count is accepted when the KV21 row with this key exists.
    const db::ExecResult row = confirmUpdated(dm, settings, QStringLiteral("SELECT COUNT(*) FROM KV21 WHERE KV21_AT_COD = ?"),
                                              {key.value}, QStringLiteral("configuration row"));
    if (!row.ok)
        return row;
    return tx.commit();
}

// A store failure is logged under `kErrorClass` and returned. On success the result is a fresh
// load, so the caller sees the database values, including the stored `Faixa` and `Senha` as
// decoded, not the `cfg` it passed.
db::ReadResult<SConfiguracao> AtualizaConfiguracao(db::TdmMain &dm, int deviceCode, const SConfiguracao &cfg)
{
    const db::ExecResult stored = GravaConfiguracao(dm, deviceCode, cfg);
    if (!stored.ok) {
        core::LogError(kErrorClass, stored.error, QStringLiteral("AtualizaConfiguracao"));
        return db::ReadResult<SConfiguracao>::failure(stored.error);
    }
    return CarregaConfiguracao(dm, deviceCode);
}

// A missing device or KV21 row gives `noRow(false)`. Only a query error gives `failure`.
db::ReadResult<bool> CarregaFaixa(db::TdmMain &dm, int deviceCode)
{
    const db::ReadResult<QVariant> v =
        dm.QueryValue(QStringLiteral("SELECT KV21_BL_FAIXA FROM KV01, KV21 WHERE KV21_AT_COD = KV01_NR_CONFIG "
                                     "AND KV01_AT_COD = ?"),
                      {deviceCode});
    if (!v.ok)
        return db::ReadResult<bool>::failure(v.error);
    if (!v.found)
        return db::ReadResult<bool>::noRow(false);
    return db::ReadResult<bool>::row(flagDoBanco(v.value.toLongLong()));
}

// Types 0 and 1 use the SConfigBio columns of KV06.
bool usaConfigBio(int biometria)
{
    return biometria == 0 || biometria == 1;
}

bool usaConfigBioEx(int biometria)
{
    // Only type 3 uses the SConfigBioEx columns. Any other value matches neither, and
    // `GravaConfigBio` writes nothing for it.
    return biometria == 3;
}

// Fills both `bio` and `bioEx` from the same KV06 row whatever the device's type.
// KV06_NR_SEC_LEVEL feeds the `NivelVerif` of both.
db::ReadResult<ConfigBio> CarregaConfigBio(db::TdmMain &dm, int deviceCode)
{
    const db::QueryResult r =
        dm.OpenQuery(QStringLiteral("SELECT KV06.* FROM KV01, KV06 WHERE KV06_AT_COD = KV01_NR_CONFIGDSP "
                                    "AND KV01_AT_COD = ?"),
                     {deviceCode});
    if (!r.ok)
        return db::ReadResult<ConfigBio>::failure(r.error);
    if (r.isEmpty())
        return db::ReadResult<ConfigBio>::noRow();
    auto n = [&r](const char *column) { return int(r.integer(0, QString::fromLatin1(column))); };
    ConfigBio v;
    v.bio.NivelVerif = n("KV06_NR_SEC_LEVEL");
    v.bio.NivelIdent = n("KV06_NR_SEC_LEVEL_IDENT");
    v.bio.QualCad = n("KV06_NR_REG_QUAL");
    v.bio.QualVerif = n("KV06_NR_VER_QUAL");
    v.bio.HighSecurity = n("KV06_NR_HIGH_SEC");
    v.bio.SmartCapture = n("KV06_NR_SMART_CAP");
    v.bio.Brightness = n("KV06_NR_BRIGHTNESS");
    v.bio.Gain = n("KV06_NR_GAIN");
    v.bioEx.NivelVerif = n("KV06_NR_SEC_LEVEL");
    v.bioEx.FastMode = n("KV06_NR_SEC_FASTMODE");
    v.bioEx.QualCadastro = n("KV06_NR_IMG_QUALITY");
    v.bioEx.Sensitivity = n("KV06_NR_SENSITIVITY");
    v.bioEx.InDoor = flagDoBanco(n("KV06_NR_LIGHTING_CONDITION"));
    return db::ReadResult<ConfigBio>::row(v);
}

db::ExecResult GravaConfigBio(db::TdmMain &dm, int deviceCode, int biometria, const ConfigBio &values)
{
    // Types that use no KV06 settings succeed with a count of 0 before any transaction or query.
    if (!usaConfigBio(biometria) && !usaConfigBioEx(biometria))
        return db::ExecResult::success(0);
    db::TransactionGuard tx(dm);
    if (!tx.active())
        return db::ExecResult::failure(QStringLiteral("no transaction"));
    // The existence check and a possible insert run inside this transaction, together with the
    // update.
    const db::ReadResult<bool> exists = dependentRowExists(dm, deviceCode, DependentRow::ConfigBio);
    if (!exists.ok)
        return db::ExecResult::failure(exists.error);
    if (!exists.value) {
        const db::ReadResult<qint64> key = insertDependentRow(dm, deviceCode, DependentRow::ConfigBio);
        if (!key.ok)
            return db::ExecResult::failure(key.error);
    }
    // Read after the possible insert, so it is the key of the row just linked.
    const db::ReadResult<QVariant> key =
        dm.QueryValue(QStringLiteral("SELECT KV01_NR_CONFIGDSP FROM KV01 WHERE KV01_AT_COD = ?"), {deviceCode});
    if (!key.ok || !key.found)
        return db::ExecResult::failure(key.ok ? QStringLiteral("device %1 not found").arg(deviceCode) : key.error);
    db::ExecResult written;
    // Only the columns of the device's type are written. KV06_NR_SEC_LEVEL is shared, so both
    // branches set it.
    if (usaConfigBio(biometria)) {
        const kernel::SConfigBio &b = values.bio;
        written = dm.ExecSQL(
            QStringLiteral("UPDATE KV06 SET KV06_NR_SEC_LEVEL = ?, KV06_NR_SEC_LEVEL_IDENT = ?, KV06_NR_REG_QUAL = ?, "
                           "KV06_NR_VER_QUAL = ?, KV06_NR_SMART_CAP = ?, KV06_NR_HIGH_SEC = ?, "
                           "KV06_NR_BRIGHTNESS = ?, KV06_NR_GAIN = ? WHERE KV06_AT_COD = ?"),
            {b.NivelVerif, b.NivelIdent, b.QualCad, b.QualVerif, b.SmartCapture, b.HighSecurity, b.Brightness,
             b.Gain, key.value});
    } else {
        const kernel::SConfigBioEx &b = values.bioEx;
        written = dm.ExecSQL(
            QStringLiteral("UPDATE KV06 SET KV06_NR_SEC_LEVEL = ?, KV06_NR_SEC_FASTMODE = ?, KV06_NR_IMG_QUALITY = ?, "
                           "KV06_NR_SENSITIVITY = ?, KV06_NR_LIGHTING_CONDITION = ? WHERE KV06_AT_COD = ?"),
            {b.NivelVerif, b.FastMode, b.QualCadastro, b.Sensitivity, flagParaBanco(b.InDoor), key.value});
    }
    // A zero count from unchanged values passes when the KV06 row exists.
    const db::ExecResult row = confirmUpdated(dm, written, QStringLiteral("SELECT COUNT(*) FROM KV06 WHERE KV06_AT_COD = ?"),
                                              {key.value}, QStringLiteral("biometric settings row"));
    if (!row.ok)
        return row;
    return tx.commit();
}

} // namespace q9::config
