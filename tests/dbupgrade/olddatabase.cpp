/*
 * Builds a database in the layout of schema 7000 from fixed SQL, and turns a database into sorted
 * text for comparison. schema7000 lists the DDL, giving every table but KV00 an integer key, a
 * generator and a trigger through keyed(), and ends with three further objects. rows7000 lists the
 * inserts. build7000 runs both lists in that order on the module's connection and stops at the
 * first failure. dump walks the current schema's table names and writes each table's sorted column
 * names and then its rows as sorted name=value pairs. Values that differ between runs are masked,
 * so two dumps of the same data compare equal as strings.
 */
#include "olddatabase.h"

#include "db/schema/schema.h"
#include "db/tdmmain.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace q9::test {

namespace {

// The old schema: every keyed table has a generator "<key>_GEN" and the trigger
// "BI_<table>_<key>" that fills a NULL key.
QStringList keyed(const QString &table, const QString &columns)
{
    // The key column is the table name plus _AT_COD, so KV04 gets KV04_AT_COD, generator
    // KV04_AT_COD_GEN and trigger BI_KV04_KV04_AT_COD. The table and generator are listed before
    // the trigger that refers to both.
    const QString key = table + QStringLiteral("_AT_COD");
    return {
        QStringLiteral("CREATE TABLE %1 (%2 INTEGER NOT NULL, %3, CONSTRAINT PK_%1 PRIMARY KEY (%2))").arg(table, key, columns),
        QStringLiteral("CREATE GENERATOR %1_GEN").arg(key),
        QStringLiteral("CREATE TRIGGER BI_%1_%2 FOR %1 ACTIVE BEFORE INSERT POSITION 0 AS BEGIN IF (NEW.%2 IS NULL) "
                       "THEN NEW.%2 = GEN_ID(%2_GEN, 1); END").arg(table, key),
    };
}

} // namespace

// Statements run in list order, so each table exists before any later statement that refers to it,
// such as the KV11_BD trigger on KV11 and KV09.
QStringList OldDatabase::schema7000()
{
    QStringList s;
    // KV00 is the only table built without keyed(), so it has no key column, generator or trigger.
    s << QStringLiteral(
        "CREATE TABLE KV00 (KV00_NR_VERSAO INTEGER, KV00_BL_GRAVABANCO SMALLINT, KV00_BL_GRAVATXT SMALLINT, "
        "KV00_NR_TEMPODISPLAY INTEGER, KV00_BL_SERVERDATETIME SMALLINT, KV00_BL_SHOWBATIDA SMALLINT, "
        "KV00_BL_PASSREQUIRED SMALLINT, KV00_ST_PASSWORD VARCHAR(10), KV00_ST_SECRETPERG VARCHAR(40), "
        "KV00_ST_SECRETRESP VARCHAR(40), KV00_FL_LIBERACAOGIRO INTEGER, KV00_FL_VIEWLISTA INTEGER, "
        "KV00_BL_ADVANCEDMODE SMALLINT, KV00_BL_LARGEICONS SMALLINT, KV00_BL_AUTOCADASTRO SMALLINT, "
        "KV00_FL_UPDATEMODE INTEGER, KV00_BL_HELP SMALLINT, KV00_BL_FIRSTHIDE SMALLINT, KV00_BL_PLAYSOUND SMALLINT, "
        "KV00_BL_WINDOWMAX SMALLINT, KV00_NR_WIDTH INTEGER, KV00_NR_HEIGHT INTEGER, KV00_NR_LEFT INTEGER, "
        "KV00_NR_TOP INTEGER, KV00_FL_TIPOGIRO INTEGER, KV00_BL_ONLINEFREE SMALLINT)");
    s << keyed(QStringLiteral("KV01"), QStringLiteral(
        "KV01_NR_NUM INTEGER, KV01_ST_DESC VARCHAR(30), KV01_NR_TIPOCOM INTEGER, KV01_NR_MODO INTEGER, "
        "KV01_ST_PORTA VARCHAR(20), KV01_ST_IPFONE VARCHAR(30), KV01_NR_VELOCIDADE INTEGER, KV01_NR_CONFIG INTEGER, "
        "KV01_NR_CONFIGDSP INTEGER, KV01_NR_MSGPADRAO INTEGER, KV01_NR_FORMATO INTEGER, KV01_NR_MODELO INTEGER, "
        "KV01_NR_FIRMWARE INTEGER, KV01_BL_CONFIRMADO SMALLINT, KV01_FL_PRIORITY INTEGER"));
    s << keyed(QStringLiteral("KV02"), QStringLiteral(
        "KV02_ST_MATRICULA VARCHAR(20), KV02_ST_MATRICULA_DESCRIPTO VARCHAR(20), KV02_ST_NOME VARCHAR(40), "
        "KV02_NR_EMPRESA INTEGER, KV02_FL_MASTER INTEGER, KV02_FL_ACESSO INTEGER, KV02_NR_HORARIO INTEGER, "
        "KV02_BL_DENTRO SMALLINT, KV02_DT_DENTRO TIMESTAMP, KV02_BL_VERIFDIG SMALLINT"));
    s << keyed(QStringLiteral("KV03"), QStringLiteral(
        "KV03_NR_FUNCOES INTEGER, KV03_NR_FERIADOS INTEGER, KV03_NR_ACIONAMENTOS INTEGER, KV03_NR_LISTA INTEGER, "
        "KV03_NR_TABPER INTEGER, KV03_NR_TABHOR INTEGER, KV03_NR_MSGESP INTEGER, KV03_NR_REGISTROS INTEGER, "
        "KV03_ST_DESC VARCHAR(30), KV03_FL_ORIGEM INTEGER"));
    s << keyed(QStringLiteral("KV04"), QStringLiteral("KV04_ST_NUMERO VARCHAR(10), KV04_ST_EMPRESA VARCHAR(40)"));
    s << keyed(QStringLiteral("KV05"), QStringLiteral("KV05_DT_FERIADO DATE, KV05_ST_DESC VARCHAR(30)"));
    s << keyed(QStringLiteral("KV06"), QStringLiteral(
        "KV06_NR_SEC_LEVEL INTEGER, KV06_NR_SEC_LEVEL_IDENT INTEGER, KV06_NR_REG_QUAL INTEGER, KV06_NR_VER_QUAL INTEGER, "
        "KV06_NR_SMART_CAP INTEGER, KV06_NR_HIGH_SEC INTEGER, KV06_NR_BRIGHTNESS INTEGER, KV06_NR_GAIN INTEGER"));
    s << keyed(QStringLiteral("KV07"), QStringLiteral("KV07_NR_EMPRESA INTEGER, KV07_NR_EQUIPAMENTO INTEGER"));
    s << keyed(QStringLiteral("KV09"), QStringLiteral("KV09_NR_HORARIO INTEGER, KV09_NR_PERIODO INTEGER"));
    s << keyed(QStringLiteral("KV10"), QStringLiteral("KV10_NR_USER INTEGER, KV10_NR_EQUIP INTEGER"));
    s << keyed(QStringLiteral("KV11"), QStringLiteral("KV11_ST_DESCHOR VARCHAR(20)"));
    s << keyed(QStringLiteral("KV12"), QStringLiteral(
        "KV12_NR_EQUIP INTEGER, KV12_FL_ATALHO INTEGER, KV12_BL_ACTIVE SMALLINT, KV12_BL_LIBACESSO SMALLINT, "
        "KV12_ST_MSG VARCHAR(32), KV12_NR_TEMPO INTEGER"));
    s << keyed(QStringLiteral("KV13"), QStringLiteral(
        "KV13_NR_EQUIP INTEGER, KV13_HR_HORARIO INTEGER, KV13_NR_DIAS INTEGER, KV13_NR_TEMPO INTEGER"));
    s << keyed(QStringLiteral("KV14"), QStringLiteral("KV14_NR_LAYOUT INTEGER, KV14_NR_EQUIP INTEGER"));
    s << keyed(QStringLiteral("KV15"), QStringLiteral("KV15_HR_HORINI TIME, KV15_HR_HOREND TIME, KV15_ST_DIAS VARCHAR(10)"));
    s << keyed(QStringLiteral("KV16"), QStringLiteral(
        "KV16_FL_P_STATUS INTEGER, KV16_FL_E_STATUS INTEGER, KV16_FL_S_STATUS INTEGER, KV16_ST_P_MSG VARCHAR(32), "
        "KV16_ST_E_MSG VARCHAR(32), KV16_ST_S_MSG VARCHAR(32), KV16_NR_P_DUR INTEGER, KV16_NR_E_DUR INTEGER, "
        "KV16_NR_S_DUR INTEGER"));
    s << keyed(QStringLiteral("KV17"), QStringLiteral(
        "KV17_ST_DESCRICAO VARCHAR(30), KV17_ST_LOCAL VARCHAR(250), KV17_ST_LAYOUT VARCHAR(250), "
        "KV17_ST_FUNCOES VARCHAR(300), KV17_FL_TIPOS INTEGER, KV17_BL_SECINC SMALLINT"));
    s << keyed(QStringLiteral("KV18"), QStringLiteral("KV18_NR_EQUIP INTEGER, KV18_NR_MSGESPEC INTEGER"));
    s << keyed(QStringLiteral("KV19"), QStringLiteral(
        "KV19_FL_STATUS INTEGER, KV19_ST_MENSAGEM VARCHAR(32), KV19_NR_DURACAO INTEGER, KV19_DT_MENSAGEM DATE, "
        "KV19_BL_ALLDAY SMALLINT"));
    s << keyed(QStringLiteral("KV20"), QStringLiteral("KV20_NR_MSGESPEC INTEGER, KV20_NR_FUNC INTEGER"));
    s << keyed(QStringLiteral("KV21"), QStringLiteral(
        "KV21_NR_TECLADO INTEGER, KV21_BL_EXPANSION SMALLINT, KV21_FL_RELE1_STATUS INTEGER, KV21_FL_RELE1_NANF INTEGER, "
        "KV21_NR_RELE1_TEMPO INTEGER, KV21_FL_RELE2_STATUS INTEGER, KV21_FL_RELE2_NANF INTEGER, KV21_NR_RELE2_TEMPO INTEGER, "
        "KV21_FL_RELE3_STATUS INTEGER, KV21_FL_RELE3_NANF INTEGER, KV21_NR_RELE3_TEMPO INTEGER, KV21_NR_LEITOR1 INTEGER, "
        "KV21_NR_LEITOR2 INTEGER, KV21_NR_LEITOR3 INTEGER, KV21_NR_NIVELACESSO INTEGER, KV21_FL_CTRLACESSO INTEGER, "
        "KV21_FL_CTRLFLAG_GRAV INTEGER, KV21_NR_TOQUESATEND INTEGER, KV21_BL_CTRLFLAG_ATIVAMASTER SMALLINT, "
        "KV21_BL_CTRLFLAG_PASSREQUIRED SMALLINT, KV21_BL_CTRLFLAG_SINALIZA50PERC SMALLINT, "
        "KV21_BL_CTRLFLAG_CATRACA SMALLINT, KV21_BL_CTRLFLAG_CATRACAINV SMALLINT, KV21_BL_BARCODE_PADRAOD SMALLINT, "
        "KV21_BL_BARCODE_PADRAOT SMALLINT, KV21_BL_BARCODE_LETRAS SMALLINT, KV21_BL_BARCODE_PADRAOLIVRE SMALLINT, "
        "KV21_BL_BARCODE_DIGITOSAUTO SMALLINT, KV21_NR_NUMDIGITOS INTEGER, KV21_NR_REVISTA_TIPO INTEGER, "
        "KV21_NR_REVISTA_PERC INTEGER, KV21_NR_SENHA INTEGER, KV21_NR_DIGSEL INTEGER, KV21_NR_EMPRESA0 VARCHAR(20), "
        "KV21_NR_EMPRESA1 VARCHAR(20), KV21_NR_EMPRESA2 VARCHAR(20), KV21_NR_EMPRESA3 VARCHAR(20), "
        "KV21_NR_EMPRESA4 VARCHAR(20), KV21_NR_BIOMETRIA INTEGER"));
    s << keyed(QStringLiteral("KV22"), QStringLiteral(
        "KV22_NR_EQUIP INTEGER, KV22_BL_ISCATRACA SMALLINT, KV22_ST_MATRICULA VARCHAR(20), KV22_DT_REGISTRO TIMESTAMP, "
        "KV22_BL_SAIDA SMALLINT, KV22_BL_LIBMASTER SMALLINT, KV22_BL_GIROU SMALLINT, KV22_BL_LIBFUNCAO SMALLINT, "
        "KV22_NR_FUNCAO INTEGER, KV22_FL_FONTEENT INTEGER, KV22_BL_ACESSONEG SMALLINT, KV22_FL_TIPONEG INTEGER, "
        "KV22_NR_FLAG INTEGER, KV22_BL_EXPORTADO SMALLINT"));
    // KV23 is created without KV23_DT_LASTEDIT; when the current schema has that column, dump
    // masks it.
    s << keyed(QStringLiteral("KV23"), QStringLiteral(
        "KV23_ST_MATRICULA VARCHAR(20), KV23_FL_BIOMETRIA INTEGER, KV23_BL_ALFAA SMALLINT, KV23_BL_MASTER SMALLINT, "
        "KV23_BN_TEMPLATE BLOB SUB_TYPE 0"));
    // Objects of the old release that step 7008 drops.
    s << QStringLiteral("CREATE EXCEPTION EXC_INVALID_DAY 'Dia inválido'");
    // Each procedure or trigger body is a single string run by a single exec.
    s << QStringLiteral("CREATE PROCEDURE DECODEDATE (D DATE) RETURNS (Y INTEGER) AS BEGIN Y = EXTRACT(YEAR FROM D); SUSPEND; END");
    // KV11_BD deletes the KV09 rows whose KV09_NR_HORARIO equals the key of the KV11 row being
    // deleted.
    s << QStringLiteral("CREATE TRIGGER KV11_BD FOR KV11 ACTIVE BEFORE DELETE POSITION 0 AS BEGIN DELETE FROM KV09 "
                        "WHERE KV09_NR_HORARIO = OLD.KV11_AT_COD; END");
    return s;
}

// No insert gives a key, so the trigger fills each one from its generator, numbering each table's
// rows from 1 in insert order; the three KV01 rows get keys 1, 2 and 3. The data includes values
// padded with spaces (' 42 ', ' azul '), accented text, two identical KV20 rows and a plain-text
// KV00_ST_PASSWORD, and KV00 carries version 7000.
QStringList OldDatabase::rows7000()
{
    return {
        QStringLiteral("INSERT INTO KV00 (KV00_NR_VERSAO, KV00_BL_LARGEICONS, KV00_ST_PASSWORD, KV00_ST_SECRETPERG, "
                       "KV00_ST_SECRETRESP) VALUES (7000, 1, 'segredo', 'Cor?', ' azul ')"),
        QStringLiteral("INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA) VALUES (' 42 ', 'Padaria São João Ltda')"),
        QStringLiteral("INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA) VALUES ('1234567', 'Açúcar & Cia')"),
        QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_NR_EMPRESA, KV02_FL_MASTER, KV02_FL_ACESSO) "
                       "VALUES ('00000000000000000007', 'José Antônio', 1, 1, 0)"),
        QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_NR_EMPRESA, KV02_FL_MASTER, KV02_FL_ACESSO) "
                       "VALUES ('00000000000000000008', 'Maria Conceição', 2, 0, 127)"),
        QStringLiteral("INSERT INTO KV21 (KV21_NR_DIGSEL, KV21_BL_CTRLFLAG_SINALIZA50PERC, KV21_FL_CTRLFLAG_GRAV) VALUES (1027, 1, 20)"),
        QStringLiteral("INSERT INTO KV21 (KV21_NR_DIGSEL, KV21_BL_CTRLFLAG_SINALIZA50PERC, KV21_FL_CTRLFLAG_GRAV) VALUES (0, 0, 1)"),
        QStringLiteral("INSERT INTO KV16 (KV16_FL_P_STATUS, KV16_FL_E_STATUS, KV16_FL_S_STATUS, KV16_ST_P_MSG) "
                       "VALUES (0, 1, 4, 'Bem-vindo à portaria')"),
        QStringLiteral("INSERT INTO KV01 (KV01_NR_NUM, KV01_ST_DESC, KV01_NR_TIPOCOM, KV01_ST_IPFONE, KV01_NR_CONFIG, "
                       "KV01_NR_MODELO) VALUES (5, 'Relógio Recepção', 1, '127.0.0.5', 1, 5)"),
        QStringLiteral("INSERT INTO KV01 (KV01_NR_NUM, KV01_ST_DESC, KV01_NR_TIPOCOM, KV01_ST_IPFONE, KV01_NR_CONFIG) "
                       "VALUES (3, 'Catraca Modem', 2, '5511999', 2)"),
        QStringLiteral("INSERT INTO KV01 (KV01_NR_NUM, KV01_ST_DESC, KV01_NR_TIPOCOM, KV01_NR_CONFIG) "
                       "VALUES (7, 'Cartucho', 3, 2)"),
        QStringLiteral("INSERT INTO KV13 (KV13_NR_EQUIP, KV13_HR_HORARIO, KV13_NR_DIAS, KV13_NR_TEMPO) VALUES (1, 3725, 127, 5)"),
        QStringLiteral("INSERT INTO KV15 (KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS) VALUES ('08:30:45', '18:00:59', '12345')"),
        QStringLiteral("INSERT INTO KV20 (KV20_NR_MSGESPEC, KV20_NR_FUNC) VALUES (1, 1)"),
        QStringLiteral("INSERT INTO KV20 (KV20_NR_MSGESPEC, KV20_NR_FUNC) VALUES (1, 1)"),
        QStringLiteral("INSERT INTO KV22 (KV22_NR_EQUIP, KV22_ST_MATRICULA, KV22_DT_REGISTRO, KV22_BL_GIROU, "
                       "KV22_BL_ACESSONEG, KV22_NR_FLAG) VALUES (1, '00000000000000000007', '2020-03-01 08:00:00', 1, 0, 1)"),
        QStringLiteral("INSERT INTO KV22 (KV22_NR_EQUIP, KV22_ST_MATRICULA, KV22_DT_REGISTRO, KV22_BL_GIROU, "
                       "KV22_BL_ACESSONEG, KV22_NR_FLAG) VALUES (1, '00000000000000000008', '2020-03-01 08:05:00', 1, 0, 0)"),
        QStringLiteral("INSERT INTO KV23 (KV23_ST_MATRICULA, KV23_FL_BIOMETRIA, KV23_BL_ALFAA, KV23_BL_MASTER, "
                       "KV23_BN_TEMPLATE) VALUES ('00000000000000000007', 3, 0, 0, 'modelo-de-digital')"),
    };
}

// Runs the schema statements and then the rows through the module's connection.
QString OldDatabase::build7000(db::TdmMain &dm)
{
    QSqlDatabase db = dm.database();
    for (const QString &sql : schema7000() + rows7000()) {
        // A new query for each statement keeps the state of one statement from carrying into the
        // next.
        QSqlQuery query(db);
        if (!query.exec(sql))
            return sql + QStringLiteral(": ") + query.lastError().text();
    }
    // An empty string means every statement succeeded.
    return {};
}

// The table list comes from the current schema, not the old one. A table that cannot be selected
// adds the line "<name> missing" and the dump goes on with the next table.
QString OldDatabase::dump(db::TdmMain &dm)
{
    QStringList lines;
    QSqlDatabase db = dm.database();
    for (const QString &table : db::Schema::tableNames()) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT * FROM ") + table)) {
            lines << table + QStringLiteral(" missing");
            continue;
        }
        QStringList names;
        // Sorting the column names makes the header line independent of column order in the table.
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i);
        names.sort();
        lines << table + QLatin1Char(':') + names.join(QLatin1Char(','));
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < record.count(); ++i) {
                // A NULL converts to an empty string, so a NULL and an empty value look the same
                // in the dump.
                QString value = query.value(i).toString();
                // Salted hashes and the moment of the upgrade differ between runs.
                if (value.startsWith(QLatin1String("pbkdf2$")))
                    value = QStringLiteral("<hash>");
                if (record.fieldName(i) == QLatin1String("KV23_DT_LASTEDIT"))
                    value = QStringLiteral("<moment>");
                // Each value is written as name=value with its spaces kept, e.g. "KV04_ST_NUMERO=
                // 42 ", so trimming shows up as a difference.
                values << record.fieldName(i) + QLatin1Char('=') + value;
            }
            // Sorting the pairs makes each row's line independent of column order.
            values.sort();
            rows << table + QLatin1Char(' ') + values.join(QLatin1Char('|'));
        }
        // Rows are sorted as whole lines, so key values and fetch order do not change the output;
        // identical rows, such as the two KV20 rows, appear twice.
        rows.sort();
        lines << rows;
    }
    // The result has, for each table, a header "TABLE:col,col" followed by its rows "TABLE
    // name=value|...", joined with newlines.
    return lines.join(QLatin1Char('\n'));
}

} // namespace q9::test
