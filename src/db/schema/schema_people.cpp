// People, schedules, functions, messages and access tables.
#include "db/schema/schematables.h"

namespace q9::db::schematables {

namespace {

// Width of the badge columns KV02_ST_MATRICULA, KV02_ST_MATRICULA_DESCRIPTO, KV37_ST_MATRICULA,
// KV36_ST_MAT_INI and KV36_ST_MAT_FIM. schema_records.cpp keeps its own kBadge of the same value
// for KV22, KV23 and KV34, so the two must change together.
constexpr int kBadge = 20;

// Each IndexDef becomes one statement, e.g. CREATE INDEX IX_KV02_ST_MATRICULA ON KV02
// (KV02_ST_MATRICULA); on Firebird both run in the second phase of Schema::create.
TableDef kv02()
{
    const QString t = QStringLiteral("KV02");
    // Rows inserted from online records, fingerprint imports and device user
    // lists carry a few columns only; the defaults make the others read as
    // "no employer", "normal user", "released", "no schedule", "out".
    return {t, KeyKind::Generated, {
        key(t),
        varchar(t + "_ST_MATRICULA", kBadge),
        varchar(t + "_ST_MATRICULA_DESCRIPTO", kBadge),
        varchar(t + "_ST_PIS", 12),
        varchar(t + "_ST_NOME", 52),
        intDefault(t + "_NR_EMPRESA", 0),
        intDefault(t + "_FL_TPUSER", 0),
        intDefault(t + "_FL_ACESSO", 126),
        intDefault(t + "_NR_HORARIO", 0),
        flag(t + "_BL_DENTRO"),
        timestamp(t + "_DT_DENTRO"),
        varchar(t + "_ST_ACIONARELES", 3),
        smallDefault(t + "_BL_BLOQENABLED", 0),
        date(t + "_DT_BLOQINI"),
        date(t + "_DT_BLOQEND"),
        flag(t + "_BL_VERIFDIG"),
        textDefault(t + "_ST_CTRLS", 10),
    }, {
        {QStringLiteral("IX_KV02_ST_MATRICULA"), {t + "_ST_MATRICULA"}},
        {QStringLiteral("IX_KV02_NR_EMPRESA"), {t + "_NR_EMPRESA"}},
    }};
}

// KV37_ST_MATRICULA shares the kBadge width with KV02_ST_MATRICULA, and each of the two non-key
// columns gets its own index.
TableDef kv37()
{
    const QString t = QStringLiteral("KV37");
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_NR_USUARIO").required(),
        varchar(t + "_ST_MATRICULA", kBadge),
    }, {
        {QStringLiteral("IX_KV37_ST_MATRICULA"), {t + "_ST_MATRICULA"}},
        {QStringLiteral("IX_KV37_NR_USUARIO"), {t + "_NR_USUARIO"}},
    }};
}

// Only KV04_NR_TIPODOC carries a default here, attached with withDefault(0) instead of intDefault.
TableDef kv04()
{
    const QString t = QStringLiteral("KV04");
    return {t, KeyKind::Generated, {
        key(t),
        varchar(t + "_ST_NUMERO", 6),
        varchar(t + "_ST_EMPRESA", 150),
        varchar(t + "_ST_DOCUMENTO", 18),
        varchar(t + "_ST_CEI", 12),
        integer(t + "_NR_TIPODOC").withDefault(0),
    }, {}};
}

// Builds a Generated table of a key plus two integer columns, each named table plus suffix:
// link("KV07", "_NR_EMPRESA", "_NR_EQUIPAMENTO") gives KV07_NR_EMPRESA and KV07_NR_EQUIPAMENTO,
// with no indexes. schema_records.cpp defines an identical link in its own anonymous namespace.
TableDef link(const QString &t, const QString &first, const QString &second)
{
    return {t, KeyKind::Generated, {key(t), integer(t + first), integer(t + second)}, {}};
}

TableDef kv05()
{
    const QString t = QStringLiteral("KV05");
    return {t, KeyKind::Generated, {key(t), date(t + "_DT_FERIADO"), varchar(t + "_ST_DESC", 60)}, {}};
}

TableDef kv08()
{
    const QString t = QStringLiteral("KV08");
    return {t, KeyKind::Generated, {key(t), varchar(t + "_ST_DESCRICAO", 20).required()}, {}};
}

TableDef kv11()
{
    const QString t = QStringLiteral("KV11");
    // Typed descriptions hold 20 characters; KV36_ST_DESCHOR copies them into 30.
    return {t, KeyKind::Generated, {key(t), varchar(t + "_ST_DESCHOR", 30)}, {}};
}

TableDef kv12()
{
    const QString t = QStringLiteral("KV12");
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_NR_EQUIP"),
        integer(t + "_FL_ATALHO"),
        flag(t + "_BL_ACTIVE"),
        flag(t + "_BL_LIBACESSO"),
        varchar(t + "_ST_MSG", 40),   // two display lines of 16 characters
        integer(t + "_NR_TEMPO"),
        smallDefault(t + "_BL_ISFNCESPEC", 0),
    }, {{QStringLiteral("IX_KV12_NR_EQUIP"), {t + "_NR_EQUIP"}}}};
}

// KV13_HR_HORARIO is the one required column besides the key.
TableDef kv13()
{
    const QString t = QStringLiteral("KV13");
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_NR_EQUIP"),
        time(t + "_HR_HORARIO").required(),
        integer(t + "_NR_DIAS"),
        integer(t + "_NR_TEMPO"),
    }, {}};
}

// KV15_ST_DIAS holds up to 10 characters; the eight distinct day digits 0-7 fit with room to
// spare.
TableDef kv15()
{
    const QString t = QStringLiteral("KV15");
    return {t, KeyKind::Generated, {
        key(t),
        time(t + "_HR_HORINI"),
        time(t + "_HR_HOREND"),
        varchar(t + "_ST_DIAS", 10),   // day digits 0-7, each at most once
    }, {}};
}

TableDef kv19()
{
    const QString t = QStringLiteral("KV19");
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_FL_STATUS"),
        varchar(t + "_ST_MENSAGEM", 40),   // stored padded to 32 characters
        integer(t + "_NR_DURACAO"),
        date(t + "_DT_MENSAGEM"),
        flag(t + "_BL_ALLDAY"),
    }, {}};
}

// No key() column and KeyKind::None, yet there is an index on KV24_NR_ESCALA. Index statements
// come from the index list alone, so the index is still created.
TableDef kv24()
{
    const QString t = QStringLiteral("KV24");
    return {t, KeyKind::None, {
        intDefault(t + "_NR_ESCALA", 0),
        date(t + "_DT_DIA").required(),
        intDefault(t + "_NR_HORARIO", 0),
    }, {{QStringLiteral("IX_KV24_NR_ESCALA"), {t + "_NR_ESCALA"}}}};
}

// Two integer columns defaulting to 0, with no key and no index.
TableDef kv26()
{
    const QString t = QStringLiteral("KV26");
    return {t, KeyKind::None, {intDefault(t + "_NR_FNCESPEC", 0), intDefault(t + "_NR_FUNC", 0)}, {}};
}

// Starts from link() and replaces its empty index list. The index columns are spelled out in full
// and must equal the names link builds from KV10 plus the suffixes, or CREATE INDEX fails during
// Schema::create.
TableDef kv10()
{
    TableDef table = link(QStringLiteral("KV10"), QStringLiteral("_NR_USER"), QStringLiteral("_NR_EQUIP"));
    table.indexes = {{QStringLiteral("IX_KV10_NR_EQUIP"), {QStringLiteral("KV10_NR_EQUIP")}},
                     {QStringLiteral("IX_KV10_NR_USER"), {QStringLiteral("KV10_NR_USER")}}};
    return table;
}

// KV36_ST_DESCHOR is 30 wide like KV11_ST_DESCHOR, and the badge range columns use kBadge like
// KV02_ST_MATRICULA, so the widths match.
TableDef kv36()
{
    const QString t = QStringLiteral("KV36");
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_NR_EQUIP").required(),
        varchar(t + "_ST_MAT_INI", kBadge).required(),
        varchar(t + "_ST_MAT_FIM", kBadge).required(),
        intDefault(t + "_FL_ACESSO", 0),
        intDefault(t + "_FL_TPUSER", 0),
        integer(t + "_NR_HORARIO").withDefault(0),
        varchar(t + "_ST_DESCHOR", 30),
        intDefault(t + "_BL_VERDIG", 1),
        smallDefault(t + "_BL_BLOQUEIO", 0),
        date(t + "_DT_BLOQINI"),
        date(t + "_DT_BLOQEND"),
        textDefault(t + "_ST_RELES", 3),
        textDefault(t + "_ST_CONTROLADORES", 10),
        smallDefault(t + "_BL_LISTADO", 1),
    }, {{QStringLiteral("IX_KV36_NR_EQUIP"), {t + "_NR_EQUIP"}}}};
}

} // namespace

// The tables are listed by number with the link tables inline, but buildTables sorts the merged
// list by name. Where a table sits here therefore changes neither tables() nor the order in which
// Schema::create runs the statements.
QList<TableDef> peopleAndAccessTables()
{
    return {
        kv02(),
        kv04(),
        kv05(),
        link(QStringLiteral("KV07"), QStringLiteral("_NR_EMPRESA"), QStringLiteral("_NR_EQUIPAMENTO")),
        kv08(),
        link(QStringLiteral("KV09"), QStringLiteral("_NR_HORARIO"), QStringLiteral("_NR_PERIODO")),
        kv10(),
        kv11(),
        kv12(),
        kv13(),
        kv15(),
        link(QStringLiteral("KV18"), QStringLiteral("_NR_EQUIP"), QStringLiteral("_NR_MSGESPEC")),
        kv19(),
        link(QStringLiteral("KV20"), QStringLiteral("_NR_MSGESPEC"), QStringLiteral("_NR_FUNC")),
        kv24(),
        kv26(),
        kv36(),
        kv37(),
    };
}

} // namespace q9::db::schematables
