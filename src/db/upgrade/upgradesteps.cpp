// The schema chain 7000 → 7076 in Firebird 3 forms. Where the historic steps
// lost data (dropped a column before its copy, forgot to convert badges or
// employer names, held rows only in memory) the step here keeps it.
#include "db/upgrade/upgradesteps.h"

#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "db/upgrade/upgradeactions.h"

namespace q9::db {

namespace {

using Action = UpgradeStep::Action;

Action add(const QString &table, const QString &column, const QString &type, bool notNull = false,
           const QString &fill = {})
{
    // Captures by value, so each returned action holds its own copies of the names and runs only
    // when the step reaches it.
    return [=](UpgradeActions &a) { return a.addColumn(table, column, type, notNull, fill); };
}
// "INTEGER DEFAULT 0 NOT NULL", the form most steps add.
Action addRequired(const QString &table, const QString &column, const QString &type)
{
    // Relies on a DEFAULT in type, which makes addColumn add the column NOT NULL in one statement
    // and give existing rows the default.
    return add(table, column, type, true);
}
Action drop(const QString &table, const QString &column)
{
    return [=](UpgradeActions &a) { return a.dropColumn(table, column); };
}
Action rename(const QString &table, const QString &from, const QString &to)
{
    return [=](UpgradeActions &a) { return a.renameColumn(table, from, to); };
}
Action sql(const QString &statement)
{
    // A data statement: it joins the step's transaction and is committed by the next DDL or
    // together with the new version.
    return [=](UpgradeActions &a) { return a.dml(statement); };
}
Action ddl(const QString &statement)
{
    // Commits any open data of the step before the statement runs.
    return [=](UpgradeActions &a) { return a.ddl(statement); };
}
Action create(const QString &table, const QString &statement)
{
    return [=](UpgradeActions &a) { return a.createTable(table, statement); };
}
Action fromSchema(const QString &table)
{
    return [=](UpgradeActions &a) { return a.createFromSchema(table); };
}
Action dropObjects(const QString &kind, const QStringList &names)
{
    // Stops at the first failure; names already dropped in an earlier run are skipped by
    // dropObject.
    return [=](UpgradeActions &a) {
        for (const QString &name : names) {
            if (DbResult r = a.dropObject(kind, name); !r)
                return r;
        }
        return DbResult::success();
    };
}
Action generator(const QString &table)
{
    return [=](UpgradeActions &a) {
        // Names follow the table, e.g. "KV11" gives generator KV11_AT_COD_GEN and key column
        // KV11_AT_COD.
        return a.generatorPastKeys(table + QStringLiteral("_AT_COD_GEN"), table, table + QStringLiteral("_AT_COD"));
    };
}
// Rebuilds a column as type through a copy that is checked before the source goes.
Action rebuild(const QString &table, const QString &column, const QString &type, const QString &copyExpression,
               const QString &nullFill = {})
{
    return [=](UpgradeActions &a) {
        // Every rebuild made here is NOT NULL; the fill copies only rows whose source is not NULL,
        // and nullFill gives the rest their value.
        return a.rebuildColumn(
            table, column, type, true,
            [=](UpgradeActions &b, const QString &tmp) {
                // Each $ in copyExpression becomes the column: for KV13 this gives UPDATE KV13 SET
                // KV13_HR_HORARIO_X = DATEADD(SECOND, KV13_HR_HORARIO, TIME '00:00:00') WHERE
                // KV13_HR_HORARIO IS NOT NULL.
                return b.dml(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4 IS NOT NULL")
                                 .arg(table, tmp, QString(copyExpression).replace(QLatin1String("$"), column), column));
            },
            nullFill);
    };
}

// Copies source into target with the expression where the condition holds,
// checks that every such row got its value, and only then drops the source.
Action moveColumn(const QString &table, const QString &source, const QList<std::pair<QString, QString>> &copies)
{
    return [=](UpgradeActions &a) {
        const ReadResult<bool> exists = a.columnExists(table, source);
        if (!exists)
            return DbResult::failure(exists.error);
        // A source that is already gone means the move finished in an earlier run.
        if (!exists.value)
            return DbResult::success();
        for (const auto &[assignment, condition] : copies) {
            // An empty condition adds nothing, so every row with a non-NULL source is copied.
            const QString where = condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition;
            if (DbResult r = a.dml(QStringLiteral("UPDATE %1 SET %2 WHERE %3 IS NOT NULL%4").arg(table, assignment, source, where));
                !r)
                return r;
        }
        // A DDL commits the copies; then the check reads them back.
        if (DbResult r = a.ddl(QStringLiteral("COMMENT ON COLUMN %1.%2 IS 'copied'").arg(table, source)); !r)
            return r;
        for (const auto &[assignment, condition] : copies) {
            // The target is whatever stands left of the first '=': "KV01_ST_FONE = KV01_ST_IPFONE"
            // gives KV01_ST_FONE.
            const QString target = assignment.section(QLatin1Char('='), 0, 0).trimmed();
            const QString where = condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition;
            // Under the same condition, counts rows whose source has a value but whose target
            // stayed NULL; one such row keeps the source from being dropped.
            const QueryResult lost = a.query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NOT NULL AND %3 IS NULL%4")
                                                 .arg(table, source, target, where));
            if (!lost)
                return DbResult::failure(lost.error);
            if (lost.value(0, 0).toLongLong() != 0)
                return DbResult::failure(QStringLiteral("%1.%2 was not copied into %3").arg(table, source, target));
        }
        // Reached only after every copy passed its check.
        return a.dropColumn(table, source);
    };
}

// 7005: the selected badge digits from a bit mask to "000001010…".
DbResult digitsFromMask(UpgradeActions &a)
{
    const ReadResult<bool> exists = a.columnExists(QStringLiteral("KV21"), QStringLiteral("KV21_NR_DIGSEL"));
    if (!exists)
        return DbResult::failure(exists.error);
    // No mask column means the conversion finished in an earlier run.
    if (!exists.value)
        return DbResult::success();
    const QueryResult rows = a.query(QStringLiteral("SELECT KV21_AT_COD, KV21_NR_DIGSEL FROM KV21"));
    if (!rows)
        return DbResult::failure(rows.error);
    for (int i = 0; i < rows.rowCount(); ++i) {
        const qint64 mask = rows.value(i, 1).toLongLong();
        QString digits;
        // Bits 0 to 23 are read; each set bit adds its index as three digits, so a mask of 5 (bits
        // 0 and 2) gives "000002".
        for (int bit = 0; bit <= 23; ++bit) {
            if (mask & (qint64(1) << bit))
                digits += QStringLiteral("%1").arg(bit, 3, 10, QLatin1Char('0'));
        }
        // One update per row, all inside the step's transaction, which the comment DDL below
        // commits.
        if (DbResult r = a.dml(QStringLiteral("UPDATE KV21 SET KV21_ST_DIGSEL = ? WHERE KV21_AT_COD = ?"),
                               {digits, rows.value(i, 0)});
            !r)
            return r;
    }
    if (DbResult r = a.ddl(QStringLiteral("COMMENT ON COLUMN KV21.KV21_NR_DIGSEL IS 'copied'")); !r)
        return r;
    // 16777215 keeps exactly the bits 0 to 23 that the loop reads; a row with any of them set and
    // an empty string was not converted.
    const QueryResult lost = a.query(QStringLiteral("SELECT COUNT(*) FROM KV21 WHERE BIN_AND(KV21_NR_DIGSEL, 16777215) <> 0 "
                                                    "AND KV21_ST_DIGSEL = ''"));
    // A failed query reports its own error; a count other than 0 reports the lost copy.
    if (!lost || lost.value(0, 0).toLongLong() != 0)
        return DbResult::failure(lost ? QStringLiteral("KV21_NR_DIGSEL was not copied") : lost.error);
    return a.dropColumn(QStringLiteral("KV21"), QStringLiteral("KV21_NR_DIGSEL"));
}

// 7014: the scale key came as one default for every row; each scale gets its own.
DbResult numberScales(UpgradeActions &a)
{
    const QueryResult counts = a.query(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT KV08_AT_COD) FROM KV08"));
    if (!counts)
        return DbResult::failure(counts.error);
    // Equal counts mean the keys are already distinct: no rows, one row, or an earlier run that
    // finished. Example: three rows all keyed 1 give 3 against 1 and are renumbered.
    if (counts.value(0, 0).toLongLong() == counts.value(0, 1).toLongLong())
        return DbResult::success();
    // Nothing refers to a scale yet (the rows had no key): numbered from 1,
    // the same in a rerun.
    if (DbResult r = a.generatorPastKeys(QStringLiteral("KV08_AT_COD_GEN"), QStringLiteral("KV08"),
                                         QStringLiteral("KV08_AT_COD"));
        !r)
        return r;
    // generatorPastKeys creates the generator when missing, and this sets it to 0, so a rerun
    // after a rolled-back update numbers the rows from 1 again.
    if (DbResult r = a.ddl(QStringLiteral("SET GENERATOR KV08_AT_COD_GEN TO 0")); !r)
        return r;
    // Each row draws the next value, so three rows get 1, 2 and 3.
    return a.dml(QStringLiteral("UPDATE KV08 SET KV08_AT_COD = GEN_ID(KV08_AT_COD_GEN, 1)"));
}

// 7059: photos pointed at badges; they point at the employee's key now.
// A photo whose badge has no employee keeps 0 and is logged.
DbResult photosToKeys(UpgradeActions &a)
{
    const QString table = QStringLiteral("KV29");
    // Added nullable first so the copy below can write into it; on a rerun the column already
    // exists and nothing happens.
    if (DbResult r = a.addColumn(table, QStringLiteral("KV29_NR_FUNCIONARIO"), QStringLiteral("INTEGER")); !r)
        return r;
    const ReadResult<bool> source = a.columnExists(table, QStringLiteral("KV29_ST_MATRICULA"));
    if (!source)
        return DbResult::failure(source.error);
    if (source.value) {
        // Looks up the employee by badge with both sides trimmed; MIN picks one key when several
        // employees share a badge, and COALESCE gives 0 when none has it.
        if (DbResult r = a.dml(QStringLiteral(
                "UPDATE KV29 SET KV29_NR_FUNCIONARIO = COALESCE((SELECT MIN(KV02_AT_COD) FROM KV02 "
                "WHERE TRIM(KV02_ST_MATRICULA) = TRIM(KV29.KV29_ST_MATRICULA)), 0)"));
            !r)
            return r;
        // The DDL commits the keys written just above before they are counted.
        if (DbResult r = a.ddl(QStringLiteral("COMMENT ON COLUMN KV29.KV29_ST_MATRICULA IS 'copied'")); !r)
            return r;
        const QueryResult check = a.query(QStringLiteral(
            "SELECT COUNT(*), SUM(CASE WHEN KV29_NR_FUNCIONARIO = 0 THEN 1 ELSE 0 END) FROM KV29"));
        if (!check)
            return DbResult::failure(check.error);
        // A photo without an employee keeps 0 and is only logged; it does not stop the step.
        if (check.value(0, 1).toLongLong() > 0)
            core::LogText(QStringLiteral("%1 photos have no employee with their badge").arg(check.value(0, 1).toLongLong()));
        if (DbResult r = a.dropColumn(table, QStringLiteral("KV29_ST_MATRICULA")); !r)
            return r;
    }
    // Now that the column exists and has no DEFAULT, addColumn sets its remaining NULLs to 0 and
    // then makes it NOT NULL.
    return a.addColumn(table, QStringLiteral("KV29_NR_FUNCIONARIO"), QStringLiteral("INTEGER"), true,
                       QStringLiteral("0"));
}

// 7039: devices of the Tarvik family are model 6; the flag goes once that is written.
DbResult tarvikToModel(UpgradeActions &a)
{
    const ReadResult<bool> exists = a.columnExists(QStringLiteral("KV21"), QStringLiteral("KV21_BL_TARVIK"));
    if (!exists)
        return DbResult::failure(exists.error);
    // No flag column means the step finished in an earlier run.
    if (!exists.value)
        return DbResult::success();
    // Devices whose configuration row has the flag become model 6.
    if (DbResult r = a.dml(QStringLiteral("UPDATE KV01 SET KV01_NR_MODELO = 6 WHERE KV01_NR_CONFIG IN "
                                          "(SELECT KV21_AT_COD FROM KV21 WHERE KV21_BL_TARVIK = 1)"));
        !r)
        return r;
    // dropColumn runs a DDL, which commits the model update before the flag goes, so the flag is
    // never gone while the update is still open.
    return a.dropColumn(QStringLiteral("KV21"), QStringLiteral("KV21_BL_TARVIK"));
}

// 7065: the collection schedule gets a key. Its rows go to a holding table
// that is checked before the old table is dropped, and leave it only once
// they are back and counted.
DbResult scheduleWithKey(UpgradeActions &a)
{
    const QString hold = QStringLiteral("KV25_HOLD");
    const ReadResult<bool> keyed = a.columnExists(QStringLiteral("KV25"), QStringLiteral("KV25_AT_COD"));
    const ReadResult<bool> held = a.tableExists(hold);
    const ReadResult<bool> present = a.tableExists(QStringLiteral("KV25"));
    // A failed read reports the first error among the three reads.
    if (!keyed || !held || !present)
        return DbResult::failure(!keyed ? keyed.error : !held ? held.error : present.error);
    auto count = [&a](const QString &table) -> ReadResult<qint64> {
        const QueryResult r = a.query(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        // One COUNT(*) for the given table; a failed query becomes a failure.
        return r ? ReadResult<qint64>::row(r.value(0, 0).toLongLong()) : ReadResult<qint64>::failure(r.error);
    };
    // An existing KV25 without a key is the old table, whose rows go to KV25_HOLD first.
    if (present.value && !keyed.value) {
        if (DbResult r = a.createTable(hold, QStringLiteral("CREATE TABLE KV25_HOLD (KV25_NR_EQUIP INTEGER, "
                                                            "KV25_HR_COLETA TIME, KV25_ST_DIAS VARCHAR(30))"));
            !r)
            return r;
        const ReadResult<qint64> before = count(hold);
        if (!before)
            return DbResult::failure(before.error);
        // The copy and the comment that commits it happen only while the hold is empty; because
        // the insert runs in one transaction, a hold with rows after a crash already holds the
        // complete copy.
        if (before.value == 0) {
            if (DbResult r = a.dml(QStringLiteral("INSERT INTO KV25_HOLD SELECT KV25_NR_EQUIP, KV25_HR_COLETA, "
                                                  "KV25_ST_DIAS FROM KV25"));
                !r)
                return r;
            if (DbResult r = a.ddl(QStringLiteral("COMMENT ON TABLE KV25_HOLD IS 'collection schedule'")); !r)
                return r;
        }
        const ReadResult<qint64> original = count(QStringLiteral("KV25"));
        const ReadResult<qint64> copied = count(hold);
        // The old table is dropped only when both counts read and match; otherwise the step stops
        // with both tables in place.
        if (!original || !copied || original.value != copied.value)
            return DbResult::failure(QStringLiteral("the collection schedule was not copied"));
        if (DbResult r = a.ddl(QStringLiteral("DROP TABLE KV25")); !r)
            return r;
    }
    // Makes the keyed table with its generator, trigger and indexes, each only when missing.
    if (DbResult r = a.createFromSchema(QStringLiteral("KV25")); !r)
        return r;
    const ReadResult<bool> holding = a.tableExists(hold);
    if (!holding)
        return DbResult::failure(holding.error);
    // No holding table means there was no old table, or the rows were already restored and the
    // hold dropped.
    if (!holding.value)
        return DbResult::success();
    const ReadResult<qint64> restored = count(QStringLiteral("KV25"));
    if (!restored)
        return DbResult::failure(restored.error);
    // Rows are restored only into an empty table, so a rerun after a finished restore does not
    // insert them twice.
    if (restored.value == 0) {
        // Keys given here, not drawn from the generator: a rerun after a
        // rolled-back copy gives the same keys.
        if (DbResult r = a.dml(QStringLiteral("INSERT INTO KV25 (KV25_AT_COD, KV25_NR_EQUIP, KV25_HR_COLETA, KV25_ST_DIAS) "
                                              "SELECT ROW_NUMBER() OVER (ORDER BY KV25_NR_EQUIP, KV25_HR_COLETA, KV25_ST_DIAS), "
                                              "KV25_NR_EQUIP, COALESCE(KV25_HR_COLETA, TIME '00:00:00'), "
                                              "COALESCE(KV25_ST_DIAS, '') FROM KV25_HOLD"));
            !r)
            return r;
        if (DbResult r = a.ddl(QStringLiteral("COMMENT ON TABLE KV25 IS 'collection schedule'")); !r)
            return r;
    }
    // The restored rows are counted and must match the hold before the hold is dropped.
    const ReadResult<qint64> back = count(QStringLiteral("KV25"));
    const ReadResult<qint64> kept = count(hold);
    if (!back || !kept || back.value != kept.value)
        return DbResult::failure(QStringLiteral("the collection schedule was not restored"));
    // Moves the generator past the keys given above: twelve restored rows set it to 12, so the
    // next new row gets 13.
    if (DbResult r = a.generatorPastKeys(QStringLiteral("KV25_AT_COD_GEN"), QStringLiteral("KV25"),
                                         QStringLiteral("KV25_AT_COD"));
        !r)
        return r;
    return a.ddl(QStringLiteral("DROP TABLE KV25_HOLD"));
}

// 7004: new devices get their configuration, reader, message and format rows
// from the trigger (until 7008 replaces it by the plain key trigger).
const QString kDeviceRowsTrigger = QStringLiteral(
    "CREATE OR ALTER TRIGGER BI_KV01_KV01_AT_COD FOR KV01 ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
    "IF (NEW.KV01_AT_COD IS NULL) THEN NEW.KV01_AT_COD = GEN_ID(KV01_AT_COD_GEN, 1); "
    "INSERT INTO KV21 (KV21_AT_COD) VALUES (GEN_ID(KV21_AT_COD_GEN, 1)); "
    "INSERT INTO KV06 (KV06_AT_COD) VALUES (GEN_ID(KV06_AT_COD_GEN, 1)); "
    "INSERT INTO KV16 (KV16_AT_COD, KV16_NR_P_DUR, KV16_NR_E_DUR, KV16_NR_S_DUR, KV16_FL_P_STATUS, "
    "KV16_FL_E_STATUS, KV16_FL_S_STATUS, KV16_ST_E_MSG, KV16_ST_S_MSG) VALUES (GEN_ID(KV16_AT_COD_GEN, 1), "
    "0, 0, 0, 169, 189, 189, '                 * Entrada Ok *', '                 *  Saida Ok  *'); "
    "INSERT INTO KV03 (KV03_AT_COD) VALUES (GEN_ID(KV03_AT_COD_GEN, 1)); "
    "NEW.KV01_NR_CONFIG = GEN_ID(KV21_AT_COD_GEN, 0); NEW.KV01_NR_CONFIGDSP = GEN_ID(KV06_AT_COD_GEN, 0); "
    "NEW.KV01_NR_MSGPADRAO = GEN_ID(KV16_AT_COD_GEN, 0); NEW.KV01_NR_FORMATO = GEN_ID(KV03_AT_COD_GEN, 0); END");

// Only sets a missing key from KV01_AT_COD_GEN; step 7008 puts it in place of the device-row
// trigger.
const QString kKeyTrigger = QStringLiteral(
    "CREATE OR ALTER TRIGGER BI_KV01_KV01_AT_COD FOR KV01 ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
    "IF (NEW.KV01_AT_COD IS NULL) THEN NEW.KV01_AT_COD = GEN_ID(KV01_AT_COD_GEN, 1); END");

// Builds the chain: each UpgradeStep runs its actions in the listed order and moves the version
// from from to to, and a step with no actions only writes the version.
QList<UpgradeStep> buildSteps()
{
    const QString kv00 = QStringLiteral("KV00");
    const QString kv01 = QStringLiteral("KV01");
    const QString kv02 = QStringLiteral("KV02");
    const QString kv21 = QStringLiteral("KV21");
    const QString intZero = QStringLiteral("INTEGER DEFAULT 0");
    const QString smallZero = QStringLiteral("SMALLINT DEFAULT 0");
    const QString smallOne = QStringLiteral("SMALLINT DEFAULT 1");
    // Sets every row's days string; steps 7045 and 7046 both use it.
    const QString allDays = QStringLiteral("UPDATE KV25 SET KV25_ST_DIAS = 'SEGTERQUAQUISEXSABDOM'");

    QList<UpgradeStep> steps;
    // The three TIPOCOM updates swap 2 and 3 through 7 as a spare value: 2 becomes 7, 3 becomes 2,
    // then 7 becomes 3. The LPAD update keeps the last six characters of the trimmed number and
    // pads them with zeros, so '42' becomes '000042'.
    steps << UpgradeStep{7000, 7001, {
        addRequired(kv00, "KV00_FL_ONDETECTOFF", smallOne),
        addRequired(kv00, "KV00_BL_SINCRONIZAR", smallOne),
        addRequired(kv00, "KV00_BL_GROUPLIST", smallOne),
        // Seconds since midnight become a time of day: 3725 → 01:02:05.
        rebuild("KV13", "KV13_HR_HORARIO", "TIME", "DATEADD(SECOND, $, TIME '00:00:00')", "TIME '00:00:00'"),
        sql("UPDATE KV04 SET KV04_ST_NUMERO = LPAD(RIGHT(TRIM(KV04_ST_NUMERO), 6), 6, '0') "
            "WHERE KV04_ST_NUMERO IS NOT NULL"),
        // Not repeatable: last, in the transaction that writes the version.
        sql("UPDATE KV01 SET KV01_NR_TIPOCOM = 7 WHERE KV01_NR_TIPOCOM = 2"),
        sql("UPDATE KV01 SET KV01_NR_TIPOCOM = 2 WHERE KV01_NR_TIPOCOM = 3"),
        sql("UPDATE KV01 SET KV01_NR_TIPOCOM = 3 WHERE KV01_NR_TIPOCOM = 7"),
    }};
    steps << UpgradeStep{7001, 7002, {
        addRequired("KV06", "KV06_NR_IMG_QUALITY", smallOne),
        addRequired("KV06", "KV06_NR_SEC_FASTMODE", smallOne),
        addRequired("KV06", "KV06_NR_SENSITIVITY", smallOne),
        addRequired("KV06", "KV06_NR_LIGHTING_CONDITION", smallOne),
        addRequired(kv00, "KV00_FL_DHCPAUTOMODE", smallZero),
        addRequired(kv00, "KV00_FL_HAMSTER", smallZero),
    }};
    // Added nullable, filled with '' and only then made NOT NULL.
    steps << UpgradeStep{7002, 7003, {add(kv01, "KV01_ST_MAC", "VARCHAR(20)", true, "''")}};
    steps << UpgradeStep{7003, 7004, {}};
    // In kDeviceRowsTrigger, GEN_ID(..., 0) reads each generator's current value without moving
    // it, which is the key the insert just above drew, so the new device points at its own rows.
    steps << UpgradeStep{7004, 7005, {ddl(kDeviceRowsTrigger)}};
    // The string column is added before digitsFromMask runs, so the conversion has a column to
    // write to.
    steps << UpgradeStep{7005, 7006, {
        addRequired(kv21, "KV21_NR_HIDESEL", smallZero),
        // NOT NULL with an empty default: a configuration row made with its
        // key only must still insert.
        addRequired(kv21, "KV21_ST_DIGSEL", "VARCHAR(72) DEFAULT ''"),
        digitsFromMask,
    }};
    steps << UpgradeStep{7006, 7007, {addRequired(kv00, "KV00_ST_IDIOMA", "VARCHAR(30) DEFAULT 'Portugues_Brasil.vlg'")}};
    // Firebird 3 refuses user BLOBs of sub-type 2: templates are sub-type 0.
    steps << UpgradeStep{7007, 7008, {rebuild("KV23", "KV23_BN_TEMPLATE", "BLOB SUB_TYPE 0", "$", "''")}};
    // The old key trigger goes with the first list, and the generator is moved past existing keys
    // before the plain key trigger is created, so new devices draw keys above the present ones.
    steps << UpgradeStep{7008, 7009, {
        dropObjects("TRIGGER", {"DELETE_TEMPLATES", "KV01_AD", "KV11_BD", "KV12_REORDER_FLAGS", "KV15_BD", "KV19_BD",
                                "TRIGGER_SMART_UPDATE", "BI_KV01_KV01_AT_COD"}),
        dropObjects("PROCEDURE", {"DATEDIFF", "DECODEDATE", "DECODEDATETIME", "DECODETIME", "SEARCH_TIME",
                                  "EXTRACTTIME", "EXTRACTDATE", "ENCODETIME", "ENCODEDATETIME", "ENCODEDATE"}),
        dropObjects("EXCEPTION", {"EXC_INVALID_DAY", "EXC_INVALID_HOUR", "EXC_INVALID_MILISECOND",
                                  "EXC_INVALID_MINUTE", "EXC_INVALID_MONTH", "EXC_INVALID_PERIOD",
                                  "EXC_INVALID_SECOND", "EXC_INVALID_TIMESTAMP", "EXC_INVALID_YEAR"}),
        drop("KV03", "KV03_ST_DESC"),
        drop("KV03", "KV03_FL_ORIGEM"),
        rebuild(kv01, "KV01_NR_MODELO", "INTEGER DEFAULT -1", "$", "-1"),
        // The historic step restarted the generator at 1 under existing
        // devices; it is moved past their keys instead.
        generator(kv01),
        ddl(kKeyTrigger),
    }};
    // createTable skips any of these tables that already exist, keeping their rows; KV08, KV24 and
    // KV25 are created here without a key.
    steps << UpgradeStep{7009, 7010, {
        create("KV08", "CREATE TABLE KV08 (KV08_ST_DESCRICAO VARCHAR(20) NOT NULL)"),
        create("KV24", "CREATE TABLE KV24 (KV24_NR_ESCALA INTEGER DEFAULT 0 NOT NULL, KV24_DT_DIA DATE NOT NULL, "
                       "KV24_NR_HORARIO INTEGER DEFAULT 0 NOT NULL)"),
        create("KV25", "CREATE TABLE KV25 (KV25_HR_COLETA TIME DEFAULT '00:00:00' NOT NULL, "
                       "KV25_NR_EQUIP INTEGER DEFAULT 0 NOT NULL)"),
        addRequired(kv21, "KV21_BL_APB", intZero), addRequired(kv21, "KV21_BL_APBMODOENTSAI", intZero),
        addRequired(kv21, "KV21_NR_APBTEMPO", intZero), addRequired(kv21, "KV21_BL_ANTIPASSBACK", intZero),
        addRequired(kv21, "KV21_BL_CTRL_SERVER_MATCH", smallZero),
        addRequired(kv21, "KV21_BL_CTRL_TRATABLOQUEIO", smallZero),
        addRequired(kv21, "KV21_BL_FUNCS_ESPEC", smallZero),
        addRequired(kv21, "KV21_BL_CTRL_CATBIOLIBAMBOS", smallZero),
        addRequired(kv21, "KV21_FL_RELE4_STATUS", smallZero), addRequired(kv21, "KV21_FL_RELE4_NANF", smallZero),
        addRequired(kv21, "KV21_NR_RELE4_TEMPO", intZero),
        addRequired(kv21, "KV21_FL_RELE5_STATUS", smallZero), addRequired(kv21, "KV21_FL_RELE5_NANF", smallZero),
        addRequired(kv21, "KV21_NR_RELE5_TEMPO", intZero),
        addRequired(kv21, "KV21_BL_CTRLFLAG_CATRACADUPLA", intZero),
        addRequired(kv21, "KV21_BL_TARVIK", smallZero),
        add(kv21, "KV21_ST_SENSOR1", "VARCHAR(50)"), add(kv21, "KV21_ST_SENSOR2", "VARCHAR(50)"),
        add(kv00, "KV00_ST_MSGUP", "VARCHAR(16)"), add(kv00, "KV00_ST_MSGDOWN", "VARCHAR(16)"),
        addRequired(kv00, "KV00_FL_MSGUP_STYLE", smallZero),
        addRequired(kv00, "KV00_FL_MSGDOWN_STYLE", "SMALLINT DEFAULT 2"),
        add(kv02, "KV02_ST_ACIONARELES", "VARCHAR(3)"),
        add(kv02, "KV02_DT_BLOQINI", "DATE"), add(kv02, "KV02_DT_BLOQEND", "DATE"),
        addRequired(kv02, "KV02_BL_BLOQENABLED", smallZero),
        addRequired("KV12", "KV12_BL_ISFNCESPEC", smallZero),
    }};
    steps << UpgradeStep{7010, 7011, {
        create("KV26", "CREATE TABLE KV26 (KV26_NR_FNCESPEC INTEGER DEFAULT 0 NOT NULL, "
                       "KV26_NR_FUNC INTEGER DEFAULT 0 NOT NULL)")}};
    // The historic step dropped the generator and tried to create KV08 again;
    // KV08 exists since 7009 and keeps its rows, its key comes with 7014.
    steps << UpgradeStep{7011, 7012, {}};
    steps << UpgradeStep{7012, 7013, {rename(kv21, "KV21_BL_CTRLFLAG_SINALIZA50PERC", "KV21_BL_CTRLFLAG_SINALIZA50PER")}};
    steps << UpgradeStep{7013, 7014, {}};
    // The DEFAULT 1 gives every existing scale the key 1, which numberScales then replaces with 1,
    // 2, 3 and so on.
    steps << UpgradeStep{7014, 7015, {addRequired("KV08", "KV08_AT_COD", "INTEGER DEFAULT 1"), numberScales}};
    // No step starts at 7016, so a database reading 7016 is outside the chain; existing rows get
    // the current timestamp before NOT NULL is set.
    steps << UpgradeStep{7015, 7017, {add("KV23", "KV23_DT_LASTEDIT", "TIMESTAMP", true, "CURRENT_TIMESTAMP")}};
    steps << UpgradeStep{7017, 7018, {addRequired("KV17", "KV17_BL_READONLY", smallZero)}};
    steps << UpgradeStep{7018, 7019, {drop(kv00, "KV00_BL_GROUPLIST")}};
    steps << UpgradeStep{7019, 7020, {sql("UPDATE KV22 SET KV22_NR_FLAG = 127 WHERE KV22_NR_FLAG = 1")}};
    steps << UpgradeStep{7020, 7021, {sql("UPDATE KV01 SET KV01_NR_NUM = 1 WHERE KV01_NR_TIPOCOM in (1, 2, 3)")}};
    steps << UpgradeStep{7021, 7022, {addRequired(kv02, "KV02_BL_CONECTADO", smallOne)}};
    // The connected flag goes from employees to devices and is set to 1 on every device.
    steps << UpgradeStep{7022, 7023, {drop(kv02, "KV02_BL_CONECTADO"), addRequired(kv01, "KV01_BL_CONECTADO", smallOne),
                                      sql("UPDATE KV01 SET KV01_BL_CONECTADO = 1")}};
    // Both KV25 columns are rebuilt NOT NULL; rows whose source is NULL get 0 or midnight.
    steps << UpgradeStep{7023, 7024, {rebuild("KV25", "KV25_NR_EQUIP", "INTEGER", "$", "0"),
                                      rebuild("KV25", "KV25_HR_COLETA", "TIME", "$", "TIME '00:00:00'")}};
    steps << UpgradeStep{7024, 7025, {sql("UPDATE KV21 SET KV21_FL_CTRLFLAG_GRAV = 0 WHERE KV21_FL_CTRLFLAG_GRAV in (20, 64)")}};
    steps << UpgradeStep{7025, 7026, {drop(kv00, "KV00_BL_WINDOWMAX"), drop(kv00, "KV00_NR_WIDTH"),
                                      drop(kv00, "KV00_NR_HEIGHT"), drop(kv00, "KV00_NR_LEFT"), drop(kv00, "KV00_NR_TOP")}};
    steps << UpgradeStep{7026, 7027, {sql("UPDATE KV00 SET KV00_ST_IDIOMA = 'ptbrasil.xml'")}};
    steps << UpgradeStep{7027, 7028, {addRequired(kv01, "KV01_NR_TCPPORT", "INTEGER DEFAULT 3000"),
                                      sql("UPDATE KV01 SET KV01_NR_TCPPORT = 3000")}};
    steps << UpgradeStep{7028, 7029, {sql("UPDATE KV02 SET KV02_FL_ACESSO = 126 WHERE KV02_FL_ACESSO = 0")}};
    steps << UpgradeStep{7029, 7030, {drop(kv00, "KV00_FL_TIPOGIRO")}};
    steps << UpgradeStep{7030, 7031, {drop(kv00, "KV00_FL_DHCPAUTOMODE")}};
    steps << UpgradeStep{7031, 7032, {addRequired("KV22", "KV22_NR_FLAG", intZero)}};
    steps << UpgradeStep{7032, 7033, {addRequired(kv02, "KV02_BL_VISITANTE", intZero),
                                      addRequired(kv21, "KV21_BL_CTRL_VISITANTE", intZero),
                                      addRequired(kv21, "KV21_BL_CTRL_TOUCH", intZero),
                                      addRequired(kv21, "KV21_BL_CTRL_AUTOON", intZero),
                                      addRequired(kv21, "KV21_FL_AUTOOFF", intZero)}};
    // The visitor flag added by the step before goes again, and the master flag takes its new
    // name.
    steps << UpgradeStep{7033, 7034, {drop(kv02, "KV02_BL_VISITANTE"), rename(kv02, "KV02_FL_MASTER", "KV02_FL_TPUSER")}};
    steps << UpgradeStep{7034, 7035, {addRequired(kv00, "KV00_BL_SHOWID", intZero),
                                      addRequired("KV17", "KV17_BL_NAOGIROU", intZero)}};
    // Each time loses its seconds by moving back that many milliseconds, so 08:15:42 becomes
    // 08:15:00.
    steps << UpgradeStep{7035, 7036, {
        sql("UPDATE KV15 SET KV15_HR_HORINI = DATEADD(MILLISECOND, -EXTRACT(SECOND FROM KV15_HR_HORINI) * 1000, "
            "KV15_HR_HORINI), KV15_HR_HOREND = DATEADD(MILLISECOND, -EXTRACT(SECOND FROM KV15_HR_HOREND) * 1000, "
            "KV15_HR_HOREND)")}};
    // One row of each (message, employee) pair stays: the lowest key. (The
    // historic loop, reading all rows first, deleted every copy.)
    steps << UpgradeStep{7036, 7037, {
        sql("DELETE FROM KV20 A WHERE EXISTS (SELECT 1 FROM KV20 B WHERE B.KV20_NR_MSGESPEC = A.KV20_NR_MSGESPEC "
            "AND B.KV20_NR_FUNC = A.KV20_NR_FUNC AND B.KV20_AT_COD < A.KV20_AT_COD)")}};
    // KV21_ST_DIGSEL keeps NOT NULL with its '' default (see 7005).
    steps << UpgradeStep{7037, 7038, {
        [](UpgradeActions &a) { return a.setNotNull(QStringLiteral("KV21"), QStringLiteral("KV21_ST_SENSOR1"), false); },
        [](UpgradeActions &a) { return a.setNotNull(QStringLiteral("KV21"), QStringLiteral("KV21_ST_SENSOR2"), false); }}};
    // The phone is copied for TIPOCOM 3 and the IP for TIPOCOM 1; only rows under those conditions
    // are copied and checked before the combined column is dropped.
    steps << UpgradeStep{7038, 7039, {
        add(kv01, "KV01_ST_IP", "VARCHAR(20)"), add(kv01, "KV01_ST_FONE", "VARCHAR(30)"),
        moveColumn(kv01, "KV01_ST_IPFONE", {{"KV01_ST_FONE = KV01_ST_IPFONE", "KV01_NR_TIPOCOM = 3"},
                                            {"KV01_ST_IP = KV01_ST_IPFONE", "KV01_NR_TIPOCOM = 1"}})}};
    // Turns the Tarvik flag added in step 7009 into model 6 and drops it.
    steps << UpgradeStep{7039, 7040, {tarvikToModel}};
    steps << UpgradeStep{7040, 7041, {fromSchema("KV27")}};
    // Three versions lead to 7044 with the same actions, so each of them is in the chain.
    for (int from : {7041, 7042, 7043}) {
        steps << UpgradeStep{from, 7044, {addRequired(kv02, "KV02_ST_CTRLS", "VARCHAR(10) DEFAULT ''"),
                                          addRequired(kv21, "KV21_ST_CTRLS", "VARCHAR(10) DEFAULT ''")}};
    }
    steps << UpgradeStep{7044, 7045, {addRequired("KV17", "KV17_BL_FUNCAOEXCLUSIVE", smallZero)}};
    steps << UpgradeStep{7045, 7046, {addRequired("KV25", "KV25_ST_DIAS", "VARCHAR(30) DEFAULT ''"), sql(allDays)}};
    // Dropping and adding the column again ends as "every day" in every row:
    // the same without a moment in which the column is missing.
    steps << UpgradeStep{7046, 7047, {addRequired("KV25", "KV25_ST_DIAS", "VARCHAR(30) DEFAULT ''"), sql(allDays)}};
    steps << UpgradeStep{7047, 7048, {addRequired(kv00, "KV00_NR_ANTIPASSBACK", intZero)}};
    steps << UpgradeStep{7048, 7049, {addRequired(kv01, "KV01_BL_TARVIK", intZero),
                                      sql("UPDATE KV01 SET KV01_NR_MODELO = 4 WHERE KV01_NR_MODELO = 5")}};
    {
        QList<Action> statuses;
        // Status value i, from 0 to 4, becomes codes[i].
        const int codes[] = {190, 189, 169, 0, 179};
        // The same five updates run for each of the three status columns, fifteen statements in
        // all.
        for (const char *message : {"P", "E", "S"}) {
            for (int i = 0; i <= 4; ++i) {
                // The order matters: 0 becomes 190 before 3 becomes 0, so rows set to 0 are not
                // turned into 190 afterwards, and none of 190, 189, 169 or 179 lies in 0 to 4.
                statuses << sql(QStringLiteral("UPDATE KV16 SET KV16_FL_%1_STATUS = %2 WHERE KV16_FL_%1_STATUS = %3")
                                    .arg(QLatin1String(message)).arg(codes[i]).arg(i));
            }
        }
        steps << UpgradeStep{7049, 7050, statuses};
    }
    steps << UpgradeStep{7050, 7051, {addRequired(kv00, "KV00_NR_NIVELSECBIO", "INTEGER DEFAULT 4")}};
    steps << UpgradeStep{7051, 7052, {sql("UPDATE KV22 SET KV22_NR_FLAG = 4 WHERE KV22_NR_FLAG = 1")}};
    // Seconds become hours, minutes and seconds, 60 and more included.
    steps << UpgradeStep{7052, 7053, {
        add(kv00, "KV00_HR_APB", "TIME"),
        moveColumn(kv00, "KV00_NR_ANTIPASSBACK",
                   {{"KV00_HR_APB = DATEADD(SECOND, MOD(KV00_NR_ANTIPASSBACK, 86400), TIME '00:00:00')", {}}})}};
    // 7053 and 7054 both lead to 7055 through the same column.
    for (int from : {7053, 7054})
        steps << UpgradeStep{from, 7055, {addRequired(kv00, "KV00_NR_SEARCHTIMEOUT", intZero)}};
    steps << UpgradeStep{7055, 7056, {sql("UPDATE KV00 SET KV00_BL_LARGEICONS = 2 WHERE KV00_BL_LARGEICONS = 1")}};
    steps << UpgradeStep{7056, 7057, {addRequired(kv01, "KV01_BL_ICMP", "INTEGER DEFAULT 1")}};
    steps << UpgradeStep{7057, 7058, {create("KV28", "CREATE TABLE KV28 (KV28_DT_DIA DATE NOT NULL)"),
                                      addRequired("KV22", "KV22_NR_CONTROLADOR", intZero),
                                      addRequired("KV22", "KV22_FL_ORDEM", intZero)}};
    // KV29 starts keyed by badge; step 7059 moves it to the employee key.
    steps << UpgradeStep{7058, 7059, {
        create("KV29", "CREATE TABLE KV29 (KV29_AT_COD INTEGER NOT NULL, KV29_ST_MATRICULA VARCHAR(20) DEFAULT '' "
                       "NOT NULL, KV29_ST_PATHIMAGEM VARCHAR(150) DEFAULT '' NOT NULL)")}};
    steps << UpgradeStep{7059, 7060, {photosToKeys}};
    steps << UpgradeStep{7060, 7061, {addRequired(kv21, "KV21_BL_DIGITAIS11", intZero),
                                      addRequired(kv21, "KV21_BL_LEITORNOTVERIFDIG", intZero),
                                      drop(kv00, "KV00_BL_ONLINEFREE")}};
    // The two control scripts: the tables no other step creates.
    steps << UpgradeStep{7061, 7062, {fromSchema("KV30"), fromSchema("KV31"), fromSchema("KV32")}};
    steps << UpgradeStep{7062, 7063, {fromSchema("KV33"), fromSchema("KV34"), fromSchema("KV35")}};
    // Moves the generators of KV11 and KV15 past their existing keys, creating them when missing.
    steps << UpgradeStep{7063, 7064, {generator("KV11"), generator("KV15")}};
    steps << UpgradeStep{7064, 7065, {addRequired(kv00, "KV00_BL_APBMODOENTSAI", intZero)}};
    // The device generator is moved past its keys again before the schedule table is rebuilt with
    // a key of its own.
    steps << UpgradeStep{7065, 7066, {generator(kv01), scheduleWithKey}};
    steps << UpgradeStep{7066, 7067, {addRequired(kv21, "KV21_BL_FAIXA", smallZero), fromSchema("KV36")}};
    steps << UpgradeStep{7067, 7068, {addRequired(kv21, "KV21_NR_RESET", intZero),
                                      addRequired(kv00, "KV00_NR_BIOQUALIDADE", "INTEGER DEFAULT 70")}};
    // The historic step dropped the employer names to add the column again,
    // longer; widening the column keeps them.
    steps << UpgradeStep{7068, 7069, {
        add(kv21, "KV21_ST_LOCAL", "VARCHAR(100)"),
        ddl("ALTER TABLE KV04 ALTER KV04_ST_EMPRESA TYPE VARCHAR(150)"),
        add("KV04", "KV04_ST_DOCUMENTO", "VARCHAR(18)"), add("KV04", "KV04_ST_CEI", "VARCHAR(12)"),
        add("KV04", "KV04_NR_TIPODOC", "INTEGER DEFAULT 0"),
        add(kv02, "KV02_ST_PIS", "VARCHAR(12)"),
        ddl("ALTER TABLE KV02 ALTER KV02_ST_NOME TYPE VARCHAR(52)"),
        fromSchema("KV37"),
        sql("UPDATE KV00 SET KV00_FL_HAMSTER = 2")}};
    steps << UpgradeStep{7069, 7070, {addRequired(kv21, "KV21_NR_PROC_ONLINE_TIMEOUT", "INTEGER DEFAULT 3"),
                                      addRequired(kv21, "KV21_NR_LATENCIA_OFFLINE", "INTEGER DEFAULT 5")}};
    steps << UpgradeStep{7070, 7071, {create("KV38", "CREATE TABLE KV38 (KV38_NR_EQUIP INTEGER DEFAULT 0 NOT NULL, "
                                                     "KV38_ST_CAMINHO VARCHAR(200), KV38_DT_ULTIMA_COLETA TIMESTAMP, "
                                                     "KV38_DT_COLETA TIMESTAMP)")}};
    steps << UpgradeStep{7071, 7072, {addRequired("KV38", "KV38_BL_NOME_DINAMICO", "INTEGER DEFAULT 1"),
                                      drop("KV38", "KV38_DT_COLETA")}};
    steps << UpgradeStep{7072, 7073, {sql("UPDATE KV00 SET KV00_FL_HAMSTER = 2")}};
    steps << UpgradeStep{7073, 7074, {fromSchema("KV39")}};
    steps << UpgradeStep{7074, 7075, {create("KV40", "CREATE TABLE KV40 (KV40_NR_ID INTEGER NOT NULL, "
                                                     "KV40_NR_NUM INTEGER NOT NULL)")}};
    // The last step ends the chain at 7076; no step starts there.
    steps << UpgradeStep{7075, 7076, {addRequired(kv01, "KV01_BL_ATIVO", smallOne)}};
    return steps;
}

} // namespace

const QList<UpgradeStep> &UpgradeSteps::all()
{
    // Built once on first use and never changed afterwards, so pointers handed out by from stay
    // valid.
    static const QList<UpgradeStep> steps = buildSteps();
    return steps;
}

const UpgradeStep *UpgradeSteps::from(int version)
{
    // Linear scan that returns the first step starting at version, or null when none does.
    for (const UpgradeStep &step : all()) {
        if (step.from == version)
            return &step;
    }
    return nullptr;
}

} // namespace q9::db
