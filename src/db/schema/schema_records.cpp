// Records, output, collection, biometric and route tables.
#include "db/schema/schematables.h"

namespace q9::db::schematables {

namespace {

constexpr int kBadge = 20;
constexpr int kPath = 500;

TableDef kv22()
{
    const QString t = QStringLiteral("KV22");
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_NR_EQUIP"),
        intDefault(t + "_NR_CONTROLADOR", 0),
        flag(t + "_BL_ISCATRACA"),
        varchar(t + "_ST_MATRICULA", kBadge),
        timestamp(t + "_DT_REGISTRO"),
        flag(t + "_BL_SAIDA"),
        flag(t + "_BL_LIBMASTER"),
        flag(t + "_BL_GIROU"),
        flag(t + "_BL_LIBFUNCAO"),
        integer(t + "_NR_FUNCAO"),
        integer(t + "_FL_FONTEENT"),
        flag(t + "_BL_ACESSONEG"),
        integer(t + "_FL_TIPONEG"),
        intDefault(t + "_NR_FLAG", 0),
        intDefault(t + "_FL_ORDEM", 0),
        // The export selects "not exported" rows by = 0: never NULL.
        flag(t + "_BL_EXPORTADO"),
    }, {
        {QStringLiteral("IX_KV22_ST_MATRICULA"), {t + "_ST_MATRICULA", t + "_DT_REGISTRO"}},
        {QStringLiteral("IX_KV22_DT_REGISTRO"), {t + "_DT_REGISTRO"}},
        {QStringLiteral("IX_KV22_NR_EQUIP"), {t + "_NR_EQUIP"}},
    }};
}

TableDef kv17()
{
    const QString t = QStringLiteral("KV17");
    return {t, KeyKind::Generated, {
        key(t),
        varchar(t + "_ST_DESCRICAO", 60),
        varchar(t + "_ST_LOCAL", kPath),
        varchar(t + "_ST_LAYOUT", kPath),
        varchar(t + "_ST_FUNCOES", 300),   // ":00" ... ":99"
        integer(t + "_FL_TIPOS"),
        flag(t + "_BL_SECINC"),
        intDefault(t + "_BL_NAOGIROU", 0),
        smallDefault(t + "_BL_FUNCAOEXCLUSIVE", 0),
        smallDefault(t + "_BL_READONLY", 0),
    }, {}};
}

TableDef link(const QString &t, const QString &first, const QString &second)
{
    return {t, KeyKind::Generated, {key(t), integer(t + first), integer(t + second)}, {}};
}

TableDef schedule(const QString &t, const QString &timeColumn, QList<ColumnDef> extra)
{
    QList<ColumnDef> columns{
        key(t),
        integer(t + "_NR_EQUIP").required(),
        time(t + timeColumn).required(),
        textDefault(t + "_ST_DIAS", 30),
    };
    columns << extra;
    return {t, KeyKind::Generated, columns, {}};
}

TableDef kv23()
{
    const QString t = QStringLiteral("KV23");
    return {t, KeyKind::Generated, {
        key(t),
        varchar(t + "_ST_MATRICULA", kBadge),
        integer(t + "_FL_BIOMETRIA"),
        flag(t + "_BL_ALFAA"),
        flag(t + "_BL_MASTER"),
        blob(t + "_BN_TEMPLATE").required(),
        timestamp(t + "_DT_LASTEDIT").required(),
    }, {{QStringLiteral("IX_KV23_ST_MATRICULA"), {t + "_ST_MATRICULA"}}}};
}

TableDef kv29()
{
    const QString t = QStringLiteral("KV29");
    // Keyed like the other tables so the engine hands out keys; an explicit
    // key still goes through the trigger unchanged.
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_NR_FUNCIONARIO").required(),
        textDefault(t + "_ST_PATHIMAGEM", 150),
    }, {{QStringLiteral("IX_KV29_NR_FUNCIONARIO"), {t + "_NR_FUNCIONARIO"}}}};
}

TableDef placeholder(const QString &t)
{
    return {t, KeyKind::Generated, {key(t)}, {}};
}

TableDef kv33()
{
    const QString t = QStringLiteral("KV33");
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_NR_EQUIP"),
        flag(t + "_BL_UTILIZADO"),
        integer(t + "_NR_USUARIO"),
        timestamp(t + "_DT_UTILIZACAO"),
    }, {}};
}

TableDef kv34()
{
    const QString t = QStringLiteral("KV34");
    return {t, KeyKind::Generated, {
        key(t),
        varchar(t + "_ST_MATRICULA", kBadge),
        integer(t + "_NR_ROTA"),
        integer(t + "_NR_NIVEL_PREV"),
        integer(t + "_NR_NIVEL_NEXT"),
        timestamp(t + "_DT_ENTRADA"),
        timestamp(t + "_DT_SAIDA"),
    }, {}};
}

// Collection state of a device: the record sequence numbers of what is
// already stored, so a re-delivered packet is stored once. Sequences are
// 64-bit on the device; kept as decimal text since the schema has no BIGINT.
// The signature (a SHA-256 in hex) tells the same records coming again from
// other records under the same numbers (a device reset or replaced).
TableDef kv41()
{
    const QString t = QStringLiteral("KV41");
    return {t, KeyKind::Generated, {
        key(t),
        integer(t + "_NR_EQUIP").required(),
        textDefault(t + "_ST_SEQ_INICIO", 20),
        textDefault(t + "_ST_SEQ_FIM", 20),
        timestamp(t + "_DT_ATUALIZACAO"),
        textDefault(t + "_ST_ASSINATURA", 64),
    }, {{QStringLiteral("IX_KV41_NR_EQUIP"), {t + "_NR_EQUIP"}}}};
}

// Committed state of an output file: its size after the last committed
// packet (longer means lines of an uncommitted packet) and its increment
// counter. The size is decimal text for files beyond 2 GB.
TableDef kv42()
{
    const QString t = QStringLiteral("KV42");
    return {t, KeyKind::Generated, {
        key(t),
        textDefault(t + "_ST_ARQUIVO", kPath),
        textDefault(t + "_ST_TAMANHO", 20, QStringLiteral("0")),
        intDefault(t + "_NR_INCREMENTO", 0),
    }, {}};
}

} // namespace

QList<TableDef> recordsAndOutputTables()
{
    const QString kv32 = QStringLiteral("KV32");
    return {
        link(QStringLiteral("KV14"), QStringLiteral("_NR_LAYOUT"), QStringLiteral("_NR_EQUIP")),
        kv17(),
        kv22(),
        kv23(),
        schedule(QStringLiteral("KV25"), QStringLiteral("_HR_COLETA"), {}),
        {QStringLiteral("KV28"), KeyKind::None, {date(QStringLiteral("KV28_DT_DIA")).required()}, {}},
        kv29(),
        placeholder(QStringLiteral("KV30")),
        placeholder(QStringLiteral("KV31")),
        {kv32, KeyKind::None,
         {integer(kv32 + "_NR_ROTA"), integer(kv32 + "_NR_EQUIP"), integer(kv32 + "_NR_ORDEM")}, {}},
        kv33(),
        kv34(),
        placeholder(QStringLiteral("KV35")),
        schedule(QStringLiteral("KV39"), QStringLiteral("_HR_ENVIO"), {
            intDefault(QStringLiteral("KV39_NR_LAST_ID"), -1),
            intDefault(QStringLiteral("KV39_NR_SEND"), 0),
            textDefault(QStringLiteral("KV39_ST_FILE"), 255),
        }),
        kv41(),
        kv42(),
    };
}

} // namespace q9::db::schematables
