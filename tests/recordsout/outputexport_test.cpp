// Output configurations and the export of stored records, on a real database.
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "records/outputconfigstore.h"
#include "records/outputfilewriter.h"
#include "records/recordexport.h"
#include "records/tpersistregs.h"
#include "records/tvq9layout.h"
#include "recordsout/outputconfigrow.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <gtest/gtest.h>
#include <thread>

using namespace q9::records;

namespace {

// Device number that failInsertsOfDevice makes KV14 refuse, so a save that links it fails part-way
// through writing its links.
constexpr int kFailingDevice = 666;

// Each test gets its own layout file and output folder under the database environment. The helpers
// insert configurations and punches straight into the tables and read back the file and the
// exported marks, so the code under test is judged only by what it stores and writes.
class OutputData : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: database() and dm() are used by everything below, and
        // IsSkipped is only known after it.
        DatabaseTest::SetUp();
        if (IsSkipped())
            return;
        m_layout = database().env().path(QStringLiteral("saida.layQ9"));
        // Field O is switched on at position 51, so the controller text "C03" fills characters 51
        // to 53. That is why an exported line is 53 characters long and a collected punch is 49.
        LayoutRecord layout = LayoutRecord::Defaults();
        layout.O.Ativo = true;
        layout.O.Posicao = 51;
        ASSERT_TRUE(TVQ9Layout::SaveLayout(m_layout, layout));
        m_output = database().env().path(QStringLiteral("saida/Registros.txt"));
        // The subfolder is made here, so it exists before any export or collection writes the
        // file.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_output).absolutePath()));
    }

    // Defaults to an entry-only configuration; tests that want every kind pass TipoTodos.
    int addConfig(int tipos = TConfigSaida::TipoEntrada)
    {
        return q9::test::insertOutputConfig(dm(), QStringLiteral("Export"), m_output, m_layout, tipos);
    }

    // A stored punch: flag 4 (turned), entry, not denied unless asked.
    void addRow(int device, const QString &badge, QDateTime moment, int flag = 4, bool saida = false,
                bool negado = false, int controlador = 3)
    {
        // The badge is padded to 20 digits, so "1000" becomes "00000000000000001000".
        // KV22_BL_GIROU is set only when the flag is 4, so flag 0 makes an unturned row. Every row
        // starts unexported, with controller 3 unless told otherwise.
        const q9::db::ExecResult done = dm().ExecSQL(
            QStringLiteral("INSERT INTO KV22 (KV22_NR_EQUIP, KV22_BL_ISCATRACA, KV22_ST_MATRICULA, KV22_DT_REGISTRO, "
                           "KV22_BL_SAIDA, KV22_BL_LIBMASTER, KV22_BL_GIROU, KV22_BL_LIBFUNCAO, KV22_FL_FONTEENT, "
                           "KV22_BL_ACESSONEG, KV22_FL_TIPONEG, KV22_NR_FUNCAO, KV22_NR_FLAG, KV22_NR_CONTROLADOR, "
                           "KV22_BL_EXPORTADO) VALUES (?, 0, ?, ?, ?, 0, ?, 0, 1, ?, 4, 255, ?, ?, 0)"),
            {device, badge.rightJustified(20, u'0'), moment, int(saida), int(flag == 4), int(negado), flag,
             controlador});
        ASSERT_TRUE(done) << qPrintable(done.error);
    }

    // Badges of the rows marked exported, in key order, cut to their last four digits:
    // "00000000000000001003" reads as "1003".
    QStringList exportedBadges()
    {
        const q9::db::QueryResult rows = dm().OpenQuery(
            QStringLiteral("SELECT KV22_ST_MATRICULA FROM KV22 WHERE KV22_BL_EXPORTADO = 1 ORDER BY KV22_AT_COD"));
        EXPECT_TRUE(rows);
        QStringList badges;
        for (int i = 0; i < rows.rowCount(); ++i)
            badges << rows.text(i, QStringLiteral("KV22_ST_MATRICULA")).right(4);
        return badges;
    }

    QStringList lines()
    {
        QFile f(m_output);
        // A missing file gives an empty list.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The file is read as Latin-1 and split on CRLF. The terminator after the last line leaves
        // an empty last piece, which is removed next, so a file of seven lines gives seven
        // entries.
        QStringList out = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
        out.removeLast();
        return out;
    }

    // Reads the size KV42 holds for the output file under its canonical path; tests compare it
    // with the size on disk.
    qint64 committedSize()
    {
        return dm().QueryText(QStringLiteral("SELECT KV42_ST_TAMANHO FROM KV42 WHERE KV42_ST_ARQUIVO = ?"),
                              {OutputFileWriter::canonicalPath(m_output)})
            .value.toLongLong();
    }

    // Inserts into KV14 for kFailingDevice fail, as a broken connection or a
    // constraint would half-way through a save.
    void failInsertsOfDevice()
    {
        // A CHECK constraint on the test database refuses rows for kFailingDevice only; other
        // links go in as usual.
        const q9::db::ExecResult made = dm().ExecSQL(
            QStringLiteral("ALTER TABLE KV14 ADD CONSTRAINT CK_TEST_KV14 CHECK (KV14_NR_EQUIP <> %1)").arg(kFailingDevice));
        ASSERT_TRUE(made) << qPrintable(made.error);
    }

    ExportRequest request(int config)
    {
        // Only the configuration is loaded; every other field of the request keeps its default
        // until a test sets it.
        ExportRequest r;
        r.config = OutputConfigStore(dm()).Load(config).value;
        return r;
    }

    QString m_layout;
    QString m_output;
};

} // namespace

TEST_F(OutputData, SaveChangesTheRowAndItsLinksTogetherOrNotAtAll)
{
    if (IsSkipped())
        return;
    OutputConfigStore store(dm());
    const int code = addConfig();
    // Device 5 is linked first, so the failed save has an old link that must survive.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV14 (KV14_NR_LAYOUT, KV14_NR_EQUIP) VALUES (?, 5)"), {code}));
    ASSERT_NO_FATAL_FAILURE(failInsertsOfDevice());

    TConfigSaida edited = store.Load(code).value;
    const TConfigSaida before = edited;
    // The description holds a quote, a percent sign, a semicolon and a comment marker; they come
    // back as typed only if they reach the database as data.
    edited.Descricao = QStringLiteral("O'Brien 100% ; --");
    edited.Funcoes = OutputConfigStore::FuncoesText({1, 2});
    edited.Tipos = 96;
    edited.NaoGirou = true;

    // kFailingDevice sits between 7 and 9, so the save fails in the middle of its links. The
    // edited row and the link to device 5 must both come back unchanged.
    const OutputConfigStore::SaveResult failed = store.Save(edited, {7, kFailingDevice, 9});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, QStringLiteral("Falha ao salvar"));
    EXPECT_EQ(store.Load(code).value, before) << "the row is as it was";
    EXPECT_EQ(store.LinkedDevices(code).value, QList<int>{5}) << "the links are as they were";

    // Without the refused device, the same edit goes through and links 7 and 9 replace 5.
    const OutputConfigStore::SaveResult saved = store.Save(edited, {7, 9});
    ASSERT_TRUE(saved.ok) << saved.detail.toStdString();
    EXPECT_EQ(store.Load(code).value, edited) << "quotes and percent signs are stored as typed";
    EXPECT_EQ(store.LinkedDevices(code).value, (QList<int>{7, 9}));
}

TEST_F(OutputData, DevicesAreNotLinkedToAConfigurationWithoutAUsableLayout)
{
    if (IsSkipped())
        return;
    OutputConfigStore store(dm());
    // New takes its description from the file's base name, so "Portaria.txt" gives "Portaria", and
    // it has no layout yet.
    const q9::db::ReadResult<qint64> created = store.New(database().env().path(QStringLiteral("Portaria.txt")));
    ASSERT_TRUE(created);
    TConfigSaida config = store.Load(int(created.value)).value;
    EXPECT_EQ(config.Descricao, QStringLiteral("Portaria"));
    EXPECT_TRUE(config.Layout.isEmpty());

    // With an empty layout, linking device 3 is refused and nothing is linked.
    const OutputConfigStore::SaveResult refused = store.Save(config, {3});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error,
              QStringLiteral("O Arquivo de layout indicado nesta configuração não existe\rPor favor verifique"));
    EXPECT_TRUE(store.LinkedDevices(config.Codigo).value.isEmpty());

    config.Descricao = QStringLiteral("Sem equipamentos");
    EXPECT_TRUE(store.Save(config, {}).ok) << "nothing stops while no device is linked";
    // Once the fixture's layout file is set, the same device can be linked.
    config.Layout = m_layout;
    EXPECT_TRUE(store.Save(config, {3}).ok);
    EXPECT_EQ(store.LinkedDevices(config.Codigo).value, QList<int>{3});

    // After Delete, Load reports the row as not found.
    ASSERT_TRUE(store.Delete(config.Codigo));
    EXPECT_FALSE(store.Load(config.Codigo).found);
}

TEST_F(OutputData, ExportWritesTheFilteredRowsAndMarksExactlyThose)
{
    if (IsSkipped())
        return;
    const int code = addConfig(); // "Entrada" only, without turn off
    const QDateTime t0(QDate(2024, 3, 14), QTime(8, 0, 0));
    // Ten punches one minute apart from 08:00, with badges 1000 to 1009. An entry-only
    // configuration leaves out row 2 (an exit), row 5 (denied) and row 8 (flag 0, not turned).
    for (int i = 0; i < 10; ++i) {
        const bool exit = i == 2, denied = i == 5, unturned = i == 8; // the three the filter drops
        addRow(1, QString::number(1000 + i), t0.addSecs(60 * i), unturned ? 0 : 4, exit, denied);
    }
    ExportRequest r = request(code);
    // With useDeviceNumber off, a line starts with the device key 1, written "01".
    r.useDeviceNumber = false;
    // Ten rows are read in chunks of 3, 3, 3 and 1.
    r.chunkRows = 3; // four chunks
    const ExportResult result = RecordExport(dm()).Run(r);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // selected counts every row read (10); written counts only the 7 that passed the filter.
    EXPECT_EQ(result.selected, 10);
    EXPECT_EQ(result.written, 7);
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 7);
    // Characters 46 to 49, taken by mid(45, 4), are the last four digits of the 20-digit badge,
    // which starts at character 30.
    EXPECT_EQ(written.first(), QStringLiteral("01 N 0   14/03/2024 08:00:00 00000000000000001000 C03"));
    const QStringList expected{"1000", "1001", "1003", "1004", "1006", "1007", "1009"};
    QStringList inFile;
    for (const QString &l : written)
        inFile << l.mid(45, 4);
    EXPECT_EQ(inFile, expected);
    EXPECT_EQ(exportedBadges(), expected) << "rows left out of the file stay unexported";
    EXPECT_EQ(committedSize(), QFileInfo(m_output).size());

    // Again with "only not exported": the three left are dropped again.
    r.onlyNotExported = true;
    // With onlyNotExported, only the three unmarked rows are selected. They fail the filter again,
    // so the file keeps its seven lines.
    const ExportResult again = RecordExport(dm()).Run(r);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.selected, 3);
    EXPECT_EQ(again.written, 0);
    EXPECT_EQ(lines().size(), 7);
    // After the file is removed, a run that writes nothing must not create a new one.
    ASSERT_TRUE(QFile::remove(m_output));
    ASSERT_TRUE(RecordExport(dm()).Run(r).ok);
    EXPECT_FALSE(QFileInfo::exists(m_output)) << "nothing to write makes no file";
}

TEST_F(OutputData, ExportTakesThePeriodAndTheDeviceNumbersIncludingADeletedDevicesOne)
{
    if (IsSkipped())
        return;
    const int code = addConfig(TConfigSaida::TipoTodos);
    // The live device's lines begin with "12 ", so its number is written in place of its key.
    const int live = q9::test::insertBareDevice(dm(), QStringLiteral("Portaria"), 1, 1, 12);
    ASSERT_GT(live, 0);
    // The deleted device exists only as a KV40 row mapping its key to number 34. The unknown key
    // has no row at all, so its line starts with the last two digits of the key itself.
    const int deleted = live + 100;
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV40 (KV40_NR_ID, KV40_NR_NUM) VALUES (?, 34)"), {deleted}));
    const int unknown = live + 200;
    addRow(live, QStringLiteral("1"), QDateTime(QDate(2024, 3, 13), QTime(23, 59, 59)));
    addRow(live, QStringLiteral("2"), QDateTime(QDate(2024, 3, 14), QTime(0, 0, 0)));
    addRow(live, QStringLiteral("6"), QDateTime(QDate(2024, 3, 20), QTime(8, 0, 0))); // between, out of the period
    addRow(deleted, QStringLiteral("3"), QDateTime(QDate(2024, 3, 15), QTime(23, 59, 59)));
    addRow(unknown, QStringLiteral("4"), QDateTime(QDate(2024, 3, 15), QTime(12, 0, 0)));
    addRow(live, QStringLiteral("5"), QDateTime(QDate(2024, 3, 16), QTime(0, 0, 0)));

    ExportRequest r = request(code);
    // The period is 14 to 15 March, inclusive. Badge 1 (13th, 23:59:59), badge 6 (20th) and badge
    // 5 (16th, 00:00:00) fall outside; badges 2, 3 and 4 fall inside.
    r.usePeriod = true;
    r.start = QDate(2024, 3, 14);
    r.end = QDate(2024, 3, 15);
    const ExportResult result = RecordExport(dm()).Run(r);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const QStringList written = lines();
    // Lines follow insertion order, not time: badge 4, at 12:00 on the 15th, comes after badge 3
    // at 23:59:59 the same day.
    ASSERT_EQ(written.size(), 3);
    EXPECT_TRUE(written[0].startsWith(QStringLiteral("12 "))) << written[0].toStdString();
    EXPECT_TRUE(written[1].startsWith(QStringLiteral("34 "))) << "the number kept for the deleted device";
    EXPECT_TRUE(written[2].startsWith(QString::number(unknown).right(2) + u' ')) << "no number: the key stays";
    EXPECT_EQ(exportedBadges(), (QStringList{"0002", "0003", "0004"}));
}

TEST_F(OutputData, MarksStayExactWhenARowTheChunkDidNotReadLiesBetweenItsRows)
{
    if (IsSkipped())
        return;
    for (int i = 0; i < 5; ++i)
        addRow(1, QString::number(i), QDateTime(QDate(2024, 3, 14), QTime(8, i, 0)));
    const q9::db::QueryResult rows = dm().OpenQuery(QStringLiteral("SELECT KV22_AT_COD FROM KV22 ORDER BY KV22_AT_COD"));
    ASSERT_EQ(rows.rowCount(), 5);
    QList<qint64> keys;
    for (int i = 0; i < 5; ++i)
        keys << rows.integer(i, QStringLiteral("KV22_AT_COD"));
    // As if the third row had been stored after the chunk was read: the
    // chunk holds rows 0, 1, 3 and 4, and wrote 0, 1 and 3.
    ExportRequest r;
    r.onlyNotExported = true;
    // Rows 0, 1 and 3 were written and row 4 was read but not written. Row 2 lies between marked
    // keys without being in the chunk. Only the first three may be marked.
    const q9::db::ExecResult done =
        RecordExport(dm()).CommitChunk(r, {}, {keys[0], keys[1], keys[3], keys[4]}, {true, true, true, false});
    ASSERT_TRUE(done) << qPrintable(done.error);
    EXPECT_EQ(exportedBadges(), (QStringList{"0000", "0001", "0003"}));
}

TEST_F(OutputData, ExportWithoutAConfigurationOrWithABrokenLayoutWritesNothing)
{
    if (IsSkipped())
        return;
    const int code = addConfig();
    addRow(1, QStringLiteral("1"), QDateTime(QDate(2024, 3, 14), QTime(8, 0, 0)));
    ExportRequest none;
    none.hasConfig = false;
    EXPECT_EQ(RecordExport(dm()).Run(none).error,
              QStringLiteral("A Operação foi cancelada pois não existe um layout disponível"));
    // The request is built while the layout file still exists, so the configuration loads; Run
    // then fails to open the removed layout.
    ExportRequest broken = request(code);
    ASSERT_TRUE(QFile::remove(m_layout));
    EXPECT_EQ(RecordExport(dm()).Run(broken).error, QStringLiteral("Falha ao abrir arquivo de layout."));
    // Neither failure may leave an output file or a marked row.
    EXPECT_FALSE(QFileInfo::exists(m_output));
    EXPECT_TRUE(exportedBadges().isEmpty());
}

TEST_F(OutputData, ExportAndACollectionWritingTheSameFileKeepWholeLinesAndTheCommittedSize)
{
    if (IsSkipped())
        return;
    constexpr int kDevice = 7;
    // Device 7 is linked to the export's configuration, so the collection's punches go to the same
    // output file as the exported rows.
    const int code = addConfig(TConfigSaida::TipoTodos);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV14 (KV14_NR_LAYOUT, KV14_NR_EQUIP) VALUES (?, ?)"),
                             {code, kDevice}));
    const QDateTime t0(QDate(2024, 3, 14), QTime(8, 0, 0));
    // 400 rows at 25 per chunk give 16 chunks, which interleave with 20 collected packets of ten.
    for (int i = 0; i < 400; ++i)
        addRow(1, QString::number(i), t0.addSecs(i));

    // The collection runs on its own connection, packet after packet, while
    // the export writes its chunks to the same file.
    QSemaphore started;
    // Written only by the collection thread and read only after join.
    int stored = 0;
    std::thread collection([&] {
        // A connection belongs to the thread that opens it.
        std::unique_ptr<q9::db::TdmMain> worker = database().newDataModule();
        // The first query opens the worker's connection. Only then is the semaphore released, so
        // the export starts once the collection can write.
        worker->OpenQuery(QStringLiteral("SELECT COUNT(*) FROM KV22"));
        started.release();
        for (int packet = 0; packet < 20; ++packet) {
            TPersistRegs regs(kDevice);
            for (int i = 0; i < 10; ++i) {
                TMarcacao p;
                // Number 99 tells collected lines apart: they start "99 ", while exported ones
                // start "01 ".
                p.NumeroEquipamento = 99;
                p.Registro.Matricula = QString::number(5000 + packet * 10 + i);
                p.Registro.DataHora = t0.addDays(1).addSecs(packet * 10 + i);
                p.Registro.Flag = 4;
                p.Registro.Sequencia = quint64(packet * 10 + i + 1);
                regs.AddPunch(p);
            }
            PersistResult r = regs.Persist(*worker);
            // Only a busy failure is retried; any other failure leaves stored below 200 and fails
            // the check after join.
            while (!r.ok && r.failure == PersistFailure::Busy)
                r = regs.Persist(*worker);
            if (r.ok)
                stored += 10;
        }
    });
    started.acquire();
    ExportRequest r = request(code);
    r.useDeviceNumber = false;
    r.chunkRows = 25;
    const ExportResult result = RecordExport(dm()).Run(r);
    // Joined before any assertion that could return early, so the thread never outlives the locals
    // it captures by reference.
    collection.join();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(stored, 200);

    const QStringList written = lines();
    // 400 exported lines plus 20 packets of 10 collected punches.
    EXPECT_EQ(written.size(), 600);
    int exported = 0, collected = 0;
    // A line that fits neither shape was cut or mixed by the two writers.
    for (const QString &l : written) {
        // An exported row carries its controller; a collected punch has none.
        if (l.startsWith(QStringLiteral("99 ")) && l.size() == 49)
            ++collected;
        else if (l.startsWith(QStringLiteral("01 ")) && l.size() == 53 && l.endsWith(QStringLiteral(" C03")))
            ++exported;
        else
            ADD_FAILURE() << "not a whole line: " << l.toStdString();
    }
    EXPECT_EQ(exported, 400);
    EXPECT_EQ(collected, 200);
    EXPECT_EQ(committedSize(), QFileInfo(m_output).size());
}
