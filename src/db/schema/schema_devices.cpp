// Options and device-side tables.
#include "db/schema/schematables.h"

namespace q9::db::schematables {

namespace {

// Returns a new definition on each call. Schema::tables() calls it once, through
// globalAndDeviceTables and buildTables, and keeps the result, so a change here takes effect at
// the next start of the program.
TableDef kv00()
{
    // Every column name is this name plus a suffix, e.g. KV00_NR_VERSAO. The text default below
    // passes through the quoting in Schema::columnDefinition and comes out as DEFAULT
    // 'Portugues_Brasil.vlg'. The empty index list means no CREATE INDEX follows this table.
    const QString t = QStringLiteral("KV00");
    // Column defaults equal the options' defaults: a new options row reads as
    // the program's default settings before anyone saves them.
    return {t, KeyKind::None, {
        integer(t + "_NR_VERSAO"),
        flag(t + "_BL_GRAVABANCO", 1),
        flag(t + "_BL_GRAVATXT", 1),
        intDefault(t + "_NR_TEMPODISPLAY", 5),
        flag(t + "_BL_SERVERDATETIME", 1),
        flag(t + "_BL_SHOWBATIDA", 0),
        flag(t + "_BL_PASSREQUIRED", 0),
        // The password and the secret answer are stored as salted hashes, far
        // longer than the 10 and 40 characters a user may type.
        varchar(t + "_ST_PASSWORD", 200),
        varchar(t + "_ST_SECRETPERG", 40),
        varchar(t + "_ST_SECRETRESP", 200),
        intDefault(t + "_FL_LIBERACAOGIRO", 2),
        intDefault(t + "_FL_VIEWLISTA", 0),
        flag(t + "_BL_ADVANCEDMODE", 0),
        flag(t + "_BL_LARGEICONS", 1),
        flag(t + "_BL_AUTOCADASTRO", 1),
        intDefault(t + "_FL_UPDATEMODE", 0),
        flag(t + "_BL_HELP", 1),
        flag(t + "_BL_FIRSTHIDE", 1),
        intDefault(t + "_BL_SHOWID", 0),
        flag(t + "_BL_PLAYSOUND", 1),
        smallDefault(t + "_FL_ONDETECTOFF", 1),
        smallDefault(t + "_BL_SINCRONIZAR", 1),
        smallDefault(t + "_FL_HAMSTER", 0),
        textDefault(t + "_ST_IDIOMA", 30, QStringLiteral("Portugues_Brasil.vlg")),
        time(t + "_HR_APB"),
        intDefault(t + "_BL_APBMODOENTSAI", 0),
        smallDefault(t + "_FL_MSGUP_STYLE", 0),
        smallDefault(t + "_FL_MSGDOWN_STYLE", 2),
        varchar(t + "_ST_MSGUP", 16),
        varchar(t + "_ST_MSGDOWN", 16),
        intDefault(t + "_NR_NIVELSECBIO", 4),
        intDefault(t + "_NR_SEARCHTIMEOUT", 0),
        intDefault(t + "_NR_BIOQUALIDADE", 70),
    }, {}};
}

// With its key(t) column, KeyKind::Generated makes Schema::createStatements number new rows
// itself. On MySQL the key column gets AUTO_INCREMENT; on Firebird it gets a generator plus a
// BEFORE INSERT trigger that sets a NULL key from GEN_ID.
TableDef kv01()
{
    const QString t = QStringLiteral("KV01");
    // Columns reach CREATE TABLE in exactly this order, each rendered as name, type, optional
    // DEFAULT and optional NOT NULL.
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_NR_NUM"),
        varchar(t + "_ST_DESC", 60),
        integer(t + "_NR_TIPOCOM"),
        integer(t + "_NR_MODO"),
        varchar(t + "_ST_PORTA", 100),   // device paths such as /dev/serial/by-id/... are long
        varchar(t + "_ST_IP", 20),
        varchar(t + "_ST_FONE", 30),
        varchar(t + "_ST_MAC", 20).required(),
        integer(t + "_NR_VELOCIDADE"),
        intDefault(t + "_NR_TCPPORT", 3000),
        integer(t + "_NR_CONFIG"),
        integer(t + "_NR_CONFIGDSP"),
        integer(t + "_NR_MSGPADRAO"),
        integer(t + "_NR_FORMATO"),
        intDefault(t + "_NR_MODELO", -1),
        integer(t + "_NR_FIRMWARE"),
        intDefault(t + "_BL_TARVIK", 0),
        flag(t + "_BL_CONFIRMADO", 0),
        smallDefault(t + "_BL_CONECTADO", 1),
        intDefault(t + "_BL_ICMP", 1),
        smallDefault(t + "_BL_ATIVO", 1),
        integer(t + "_FL_PRIORITY"),
    }, {}};
}

// Like kv01: a generated key followed by integer columns that take no default argument, and no
// indexes.
TableDef kv03()
{
    const QString t = QStringLiteral("KV03");
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_NR_FUNCOES"),
        integer(t + "_NR_FERIADOS"),
        integer(t + "_NR_ACIONAMENTOS"),
        integer(t + "_NR_LISTA"),
        integer(t + "_NR_TABPER"),
        integer(t + "_NR_TABHOR"),
        integer(t + "_NR_MSGESP"),
        integer(t + "_NR_REGISTROS"),
    }, {}};
}

// The four smallDefault columns at the end default to 1, so an insert that omits them stores 1
// there.
TableDef kv06()
{
    const QString t = QStringLiteral("KV06");
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_NR_SEC_LEVEL"),
        integer(t + "_NR_SEC_LEVEL_IDENT"),
        integer(t + "_NR_REG_QUAL"),
        integer(t + "_NR_VER_QUAL"),
        integer(t + "_NR_SMART_CAP"),
        integer(t + "_NR_HIGH_SEC"),
        integer(t + "_NR_BRIGHTNESS"),
        integer(t + "_NR_GAIN"),
        smallDefault(t + "_NR_IMG_QUALITY", 1),
        smallDefault(t + "_NR_SEC_FASTMODE", 1),
        smallDefault(t + "_NR_SENSITIVITY", 1),
        smallDefault(t + "_NR_LIGHTING_CONDITION", 1),
    }, {}};
}

// The loops group the columns by kind, not by letter: KV16_FL_P_STATUS, KV16_FL_E_STATUS,
// KV16_FL_S_STATUS, then the three _ST_..._MSG columns, then the three _NR_..._DUR columns, ten
// columns with the key.
TableDef kv16()
{
    const QString t = QStringLiteral("KV16");
    // The key is placed first so it leads the column list, as in the other keyed tables.
    QList<ColumnDef> columns{key(t)};
    for (const char *m : {"P", "E", "S"})
        columns << integer(t + "_FL_" + m + "_STATUS");
    // Two display lines of 16 characters; room for a longer stored text.
    for (const char *m : {"P", "E", "S"})
        columns << varchar(t + "_ST_" + m + "_MSG", 40);
    for (const char *m : {"P", "E", "S"})
        columns << integer(t + "_NR_" + m + "_DUR");
    return {t, KeyKind::Generated, columns, {}};
}

// Columns are appended to c in groups, and their order in c is the column order of CREATE TABLE
// KV21.
TableDef kv21()
{
    const QString t = QStringLiteral("KV21");
    QList<ColumnDef> c{key(t), integer(t + "_NR_TECLADO"), flag(t + "_BL_EXPANSION")};
    // Each relay adds STATUS, NANF and TEMPO columns, fifteen in all: i = 4 gives
    // KV21_FL_RELE4_STATUS, KV21_FL_RELE4_NANF and KV21_NR_RELE4_TEMPO.
    for (int i = 1; i <= 5; ++i) {
        const QString n = QString::number(i);
        // Relays 1 to 3 get plain integer columns. Relays 4 and 5 get explicit defaults of 0, so
        // inserts that leave them out store 0.
        if (i <= 3) {
            c << integer(t + "_FL_RELE" + n + "_STATUS") << integer(t + "_FL_RELE" + n + "_NANF")
              << integer(t + "_NR_RELE" + n + "_TEMPO");
        } else {
            c << smallDefault(t + "_FL_RELE" + n + "_STATUS", 0)
              << smallDefault(t + "_FL_RELE" + n + "_NANF", 0)
              << intDefault(t + "_NR_RELE" + n + "_TEMPO", 0);
        }
    }
    c << integer(t + "_NR_LEITOR1") << integer(t + "_NR_LEITOR2") << integer(t + "_NR_LEITOR3")
      << integer(t + "_NR_NIVELACESSO")
      << integer(t + "_FL_CTRLACESSO")
      << integer(t + "_FL_CTRLFLAG_GRAV")
      << integer(t + "_NR_TOQUESATEND")
      << flag(t + "_BL_CTRLFLAG_ATIVAMASTER")
      << flag(t + "_BL_CTRLFLAG_PASSREQUIRED")
      << flag(t + "_BL_CTRLFLAG_SINALIZA50PER")
      << flag(t + "_BL_CTRLFLAG_CATRACA")
      << flag(t + "_BL_CTRLFLAG_CATRACAINV")
      << intDefault(t + "_BL_CTRLFLAG_CATRACADUPLA", 0)
      << flag(t + "_BL_BARCODE_PADRAOD")
      << flag(t + "_BL_BARCODE_PADRAOT")
      << flag(t + "_BL_BARCODE_LETRAS")
      << flag(t + "_BL_BARCODE_PADRAOLIVRE")
      << flag(t + "_BL_BARCODE_DIGITOSAUTO")
      << integer(t + "_NR_NUMDIGITOS")
      << integer(t + "_NR_REVISTA_TIPO")
      << integer(t + "_NR_REVISTA_PERC")
      << intDefault(t + "_BL_APB", 0)
      << intDefault(t + "_BL_APBMODOENTSAI", 0)
      << intDefault(t + "_NR_APBTEMPO", 0)
      << intDefault(t + "_BL_ANTIPASSBACK", 0)
      << intDefault(t + "_BL_CTRL_VISITANTE", 0)
      << intDefault(t + "_BL_CTRL_TOUCH", 0)
      << intDefault(t + "_BL_CTRL_AUTOON", 0)   // holds 0, 1 or 2
      << intDefault(t + "_FL_AUTOOFF", 0)
      << smallDefault(t + "_BL_CTRL_SERVER_MATCH", 0)
      << smallDefault(t + "_BL_CTRL_TRATABLOQUEIO", 0)
      << smallDefault(t + "_BL_FUNCS_ESPEC", 0)
      << smallDefault(t + "_BL_CTRL_CATBIOLIBAMBOS", 0)
      << intDefault(t + "_BL_DIGITAIS11", 0)
      << intDefault(t + "_BL_LEITORNOTVERIFDIG", 0)
      << varchar(t + "_ST_SENSOR1", 50)
      << varchar(t + "_ST_SENSOR2", 50)
      << integer(t + "_NR_SENHA")
      << smallDefault(t + "_NR_HIDESEL", 0)
      // NOT NULL with an empty default: a configuration row created with its
      // key only ("INSERT INTO KV21 (KV21_AT_COD) ...") must not fail.
      << textDefault(t + "_ST_DIGSEL", 72);
    // The suffix runs 0 to 4, unlike the relays' 1 to 5: KV21_NR_EMPRESA0 through
    // KV21_NR_EMPRESA4, five varchar columns of length 20.
    for (int i = 0; i <= 4; ++i)
        c << varchar(t + "_NR_EMPRESA" + QString::number(i), 20);
    c << integer(t + "_NR_BIOMETRIA")
      << textDefault(t + "_ST_CTRLS", 10)
      << intDefault(t + "_NR_PROC_ONLINE_TIMEOUT", 3)
      << intDefault(t + "_NR_LATENCIA_OFFLINE", 5)
      << intDefault(t + "_NR_RESET", 0)
      << smallDefault(t + "_BL_FAIXA", 0)
      << varchar(t + "_ST_LOCAL", 100);
    return {t, KeyKind::Generated, c, {}};
}

// The only table in this list with an index. Its IndexDef becomes CREATE INDEX IX_KV27_NR_EQUIP ON
// KV27 (KV27_NR_EQUIP), which Schema::create runs on Firebird only after the tables are committed.
TableDef kv27()
{
    const QString t = QStringLiteral("KV27");
    return {t, KeyKind::Generated, {
        key(t),
        textDefault(t + "_ST_DESC", 30),
        smallDefault(t + "_NR_INDEX", 0),
        intDefault(t + "_NR_EQUIP", 0),
        smallDefault(t + "_BL_CATRACA", 0),
        smallDefault(t + "_BL_WORKOFF", 0),
        textDefault(t + "_ST_LEITORA1", 6),
        textDefault(t + "_ST_LEITORA2", 6),
        smallDefault(t + "_NR_TMPRELE1", 0),
        smallDefault(t + "_NR_TMPRELE2", 0),
        smallDefault(t + "_NR_TMPRELE3", 0),
        textDefault(t + "_ST_SENSOR1", 50),
        textDefault(t + "_ST_SENSOR2", 50),
        textDefault(t + "_ST_SENSOR3", 50),
        textDefault(t + "_ST_FACILITY", 40),
    }, {{QStringLiteral("IX_KV27_NR_EQUIP"), {t + "_NR_EQUIP"}}}};
}

// No key() column here, and with KeyKind::None Schema::createStatements never emits a trigger for
// this table on Firebird.
TableDef kv38()
{
    const QString t = QStringLiteral("KV38");
    return {t, KeyKind::None, {
        intDefault(t + "_NR_EQUIP", 0),
        varchar(t + "_ST_CAMINHO", 200),
        timestamp(t + "_DT_ULTIMA_COLETA"),
        intDefault(t + "_BL_NOME_DINAMICO", 1),
    }, {}};
}

// Two integer columns, both marked required(), and no key or index; Schema::missingColumns looks
// for exactly KV40_NR_ID and KV40_NR_NUM.
TableDef kv40()
{
    const QString t = QStringLiteral("KV40");
    return {t, KeyKind::None, {
        integer(t + "_NR_ID").required(),
        integer(t + "_NR_NUM").required(),
    }, {}};
}

} // namespace

// The order of this list has no effect: buildTables in schema.cpp merges it with the other two
// lists and sorts the result by table name.
QList<TableDef> globalAndDeviceTables()
{
    return {kv00(), kv01(), kv03(), kv06(), kv16(), kv21(), kv27(), kv38(), kv40()};
}

} // namespace q9::db::schematables
