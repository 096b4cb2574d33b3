// Access lists and relay activations against the emulator over 127.0.0.1:
// what the device stores (written out by hand, so send and receive cannot
// share a mistake), what a received list makes of the database, failures
// part-way, and the copies between two devices.
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "devicememory.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "masterdata/accesscopy.h"
#include "masterdata/accesslistexchange.h"
#include "masterdata/acionamentos.h"
#include "transfer/simfleet.h"

#include <QMap>
#include <gtest/gtest.h>

namespace q9::kernel {
// Readable failures: badge, index, access, finger check, blocking, relays, type.
void PrintTo(const SItemAcesso &e, std::ostream *os)
{
    *os << e.Matricula.toStdString() << " idx " << e.Horario << " acc " << e.Acesso << " dig " << e.VerificaDigital
        << " blq " << e.Bloqueio << " rel " << e.Rele[0] << e.Rele[1] << e.Rele[2] << " m" << e.Master << " v"
        << e.Visitante;
}
} // namespace q9::kernel

using namespace q9::masterdata;
using q9::kernel::protocol::Opcode;
using q9::kernel::SAcionamento;
using q9::kernel::SItemAcesso;
using q9::kernel::SPeriodo;
using q9::operations::TransferResult;
using q9::test::countAll;
using q9::test::countWhere;
using q9::test::valueOf;

namespace {

// Pads the number with zeros to 20 characters, so 50 becomes eighteen zeros then 50; this is the
// spelling the tests compare against device entries and KV02 rows.
QString badge(int n)
{
    return QString::number(n).rightJustified(20, QLatin1Char('0'));
}

// Builds a day set from a digit string with DiasDeDigitos.
q9::kernel::SDias days(const QString &digits)
{
    return DiasDeDigitos(digits);
}

// Two devices of one model on the emulator; m_a and m_b are their codes.
class AccessListTest : public q9::test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        m_simA = addSimDevice(q9::kernel::ModeloVornV);
        m_simB = addSimDevice(q9::kernel::ModeloVornV);
    }
    // The base set-up may skip the test or fail, and then nothing is registered; the ASSERTs stop
    // the test if either device did not get a code.
    void SetUp() override
    {
        SimFleetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_a = registerDevice(m_simA, QStringLiteral("A"));
        m_b = registerDevice(m_simB, QStringLiteral("B"));
        ASSERT_GT(m_a, 0);
        ASSERT_GT(m_b, 0);
        useRanges(m_a);
        useRanges(m_b);
    }

    // Sets KV21_BL_FAIXA on the device's configuration row, reloads the registry and checks that
    // the snapshot now has Faixa set, so later snapshots passed to sends and receives carry it.
    void useRanges(int code)
    {
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_BL_FAIXA = 1 WHERE KV21_AT_COD = ?"),
                                 {snapshot(code).configKey}));
        ASSERT_TRUE(m_registry->reload(code));
        ASSERT_TRUE(snapshot(code).configuration.Faixa);
    }

    // Inserts a row and returns its new key. It uses EXPECT because gtest's ASSERT cannot be used
    // in a function that returns a value, so after a failure the test goes on with whatever value
    // holds.
    int key(const QString &sql, const QVariantList &params, const QString &column)
    {
        const auto k = dm().InsertReturningKey(sql, params, column);
        EXPECT_TRUE(k.ok && k.found) << k.error.toStdString();
        return int(k.value);
    }

    // Adds an employee named E followed by the number, plus one KV10 row per device code in
    // listedOn; with listedOn empty the employee belongs to no device. Returns KV02_AT_COD.
    int employee(int number, int acesso, int horario = 0, const QList<int> &listedOn = {}, int tipo = 0,
                 const QString &reles = {})
    {
        const int k = key(QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_FL_ACESSO, "
                                         "KV02_NR_HORARIO, KV02_FL_TPUSER, KV02_ST_ACIONARELES) VALUES (?, ?, ?, ?, ?, ?)"),
                          {badge(number), QStringLiteral("E%1").arg(number), acesso, horario, tipo, reles},
                          QStringLiteral("KV02_AT_COD"));
        for (int device : listedOn)
            EXPECT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                                     {k, device}));
        return k;
    }

    int period(const QTime &ini, const QTime &fim, const QString &dias)
    {
        return key(QStringLiteral("INSERT INTO KV15 (KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS) VALUES (?, ?, ?)"),
                   {ini, fim, dias}, QStringLiteral("KV15_AT_COD"));
    }

    // Creates a KV11 schedule and links its periods through KV09 in the order given.
    int schedule(const QString &name, const QList<int> &periods)
    {
        const int k = key(QStringLiteral("INSERT INTO KV11 (KV11_ST_DESCHOR) VALUES (?)"), {name},
                          QStringLiteral("KV11_AT_COD"));
        for (int p : periods)
            EXPECT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"),
                                     {k, p}));
        return k;
    }

    // Creates a KV08 scale with one KV24 row per day, each naming the schedule for that date.
    int scale(const QString &name, const QList<QPair<QDate, int>> &dias)
    {
        const int k = key(QStringLiteral("INSERT INTO KV08 (KV08_ST_DESCRICAO) VALUES (?)"), {name},
                          QStringLiteral("KV08_AT_COD"));
        for (const auto &d : dias)
            EXPECT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV24 (KV24_NR_ESCALA, KV24_DT_DIA, KV24_NR_HORARIO) "
                                                    "VALUES (?, ?, ?)"),
                                     {k, d.first, d.second}));
        return k;
    }

    // Adds a KV36 badge range for one device, with both ends padded like employees' badges.
    void range(int device, int first, int last, int acesso, int horario)
    {
        EXPECT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV36 (KV36_NR_EQUIP, KV36_ST_MAT_INI, KV36_ST_MAT_FIM, "
                                                "KV36_FL_ACESSO, KV36_NR_HORARIO) VALUES (?, ?, ?, ?, ?)"),
                                 {device, badge(first), badge(last), acesso, horario}));
    }

    // Takes the device snapshot on the test thread first, then sends on the device's worker with
    // that worker's database connection.
    TransferResult send(int code)
    {
        const q9::device::TThreadData rec = snapshot(code);
        TransferResult out;
        onWorker(code, [&](q9::db::TdmMain &w) { out = EnviaListaAcesso(m_kernel, w, rec, &m_window); });
        return out;
    }

    // The window's receive: read the device, then reconcile on the GUI connection.
    q9::db::ReadResult<Reconciliacao> receive(int code, TransferResult *read = nullptr)
    {
        // When the read fails, its text is returned as the error and reconciliation never runs, so
        // the database is left as it was; the read result is copied out first for callers that
        // check its text.
        const q9::device::TThreadData rec = snapshot(code);
        ListasRecebidas lists;
        TransferResult r;
        onWorker(code, [&](q9::db::TdmMain &) { r = RecebeListaAcesso(m_kernel, rec, &m_window, lists); });
        if (read)
            *read = r;
        if (!r.ok)
            return q9::db::ReadResult<Reconciliacao>::failure(r.mostrado());
        return ReconciliaRecepcao(dm(), rec, lists);
    }

    // Runs f on the emulated device's memory and returns its result. The result type must be
    // default-constructible, so callers that only change memory still return something, such as
    // the code from EnviaListaAcesso.
    template<typename F>
    auto memory(int sim, F &&f)
    {
        decltype(f(std::declval<q9::sim::DeviceMemory &>())) out{};
        m_server.withMemory(sim, [&](q9::sim::DeviceMemory &m) { out = f(m); });
        return out;
    }

    // Row counts of every table a send or receive may touch.
    QMap<QString, int> tableCounts()
    {
        QMap<QString, int> out;
        for (const char *t : {"KV02", "KV08", "KV09", "KV10", "KV11", "KV13", "KV15", "KV24", "KV36"})
            out.insert(QString::fromLatin1(t), countAll(dm(), QString::fromLatin1(t)));
        return out;
    }

    // Emulator indexes, set in SetUpFleet; m_a and m_b stay 0 until registration succeeds.
    int m_simA = -1;
    int m_simB = -1;
    int m_a = 0;
    int m_b = 0;
    q9::test::WindowRecorder m_window;
};

// Expected list entry with badge, access value, index and finger flag; other fields keep their
// defaults.
SItemAcesso entry(int number, int acesso, int horario, bool verifica = false)
{
    SItemAcesso e;
    e.Matricula = badge(number);
    e.Acesso = acesso;
    e.Horario = horario;
    e.VerificaDigital = verifica;
    return e;
}

// A range's last entry: KV36_BL_VERDIG defaults to checking the finger.
SItemAcesso rangeEnd(int number, int acesso, int horario)
{
    return entry(number, acesso, horario, true);
}

TEST_F(AccessListTest, DeviceHoldsRangesSchedulesAndScalesAsLaidOut)
{
    // Periods from 8:00 to 12:00 and from 13:00 to 17:00 last 240 minutes; 22:00 to 0:00 runs to
    // the end of the day, 120 minutes.
    const int p1 = period(QTime(8, 0), QTime(12, 0), QStringLiteral("12345"));
    const int p2 = period(QTime(22, 0), QTime(0, 0), QStringLiteral("1")); // ends at the end of the day
    const int p3 = period(QTime(13, 0), QTime(17, 0), QStringLiteral("06"));
    const int manha = schedule(QStringLiteral("Manha"), {p1, p2});
    const int tarde = schedule(QStringLiteral("Tarde"), {p3});
    // 5 March has no schedule: the device gets "###" for it.
    const int turno = scale(QStringLiteral("Turno"), {{QDate(2024, 3, 4), tarde}, {QDate(2024, 3, 6), manha}});

    employee(50, AcessoHorario, manha, {m_a});
    employee(60, AcessoEscala, turno, {m_a});
    employee(70, 0, 0, {m_a});               // an unknown code denies, as online does
    employee(80, AcessoLiberado, 0, {m_b});  // another device's member
    employee(100, AcessoLiberado, 0, {m_a});
    employee(150, AcessoLiberado, 0, {m_a});
    employee(200, AcessoLiberado, 0, {m_a});
    employee(300, AcessoLiberado, 0, {m_a});
    // Employees 100, 150 and 200 are members of A inside this range, so they travel as the range
    // and are not listed one by one.
    range(m_a, 100, 200, AcessoHorario, manha);
    range(m_b, 300, 400, AcessoNegado, 0);   // must not swallow 300 on device A

    const TransferResult r = send(m_a);
    ASSERT_TRUE(r.ok) << r.mostrado().toStdString();
    EXPECT_EQ(r.texto, QStringLiteral("Concluído"));

    const QList<SItemAcesso> list = memory(m_simA, [](auto &m) { return m.listaAcesso(); });
    // 50, 60, 70, the range's two ends and 300: six entries in badge order.
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(list[0], entry(50, 2, 0));
    EXPECT_EQ(list[1], entry(60, 128, 2)); // two schedules listed, then the scale
    EXPECT_EQ(list[2], entry(70, 127, 255));
    // A range's first badge carries 96 and index 255; its last badge carries the range's own
    // access and schedule index, here manha at 0.
    EXPECT_EQ(list[3], entry(100, 96, 255));
    EXPECT_EQ(list[4], rangeEnd(200, 2, 0));
    // 300 is a member of A and lies only in B's range, so it is listed as a member with 126 and
    // 255, the same pair as B's member 80.
    EXPECT_EQ(list[5], entry(300, 126, 255));

    const QList<SPeriodo> periods = memory(m_simA, [](auto &m) { return m.periodos(); });
    const QList<SPeriodo> expected{{QTime(8, 0), 240, days(QStringLiteral("12345"))},
                                   {QTime(22, 0), 120, days(QStringLiteral("1"))},
                                   {QTime(13, 0), 240, days(QStringLiteral("06"))}};
    EXPECT_EQ(periods, expected);
    // Schedules list their periods as 1-based three-digit numbers: manha is periods 1 and 2, tarde
    // is period 3.
    EXPECT_EQ(memory(m_simA, [](auto &m) { return m.horarios(); }),
              QStringList({QStringLiteral("001002"), QStringLiteral("003")}));
    const QList<q9::kernel::SEscala> scales = memory(m_simA, [](auto &m) { return m.escalas(); });
    ASSERT_EQ(scales.size(), 1);
    EXPECT_EQ(scales[0].PrimeiroDia, QDate(2024, 3, 4));
    // Three characters per day from 4 March: tarde is schedule index 1, 5 March has none, and
    // manha is index 0, so schedule references here count from 0.
    EXPECT_EQ(scales[0].Dias, QStringLiteral("001###000"));

    // Device B gets its own range only, not A's members nor A's range.
    ASSERT_TRUE(send(m_b).ok);
    const QList<SItemAcesso> listB = memory(m_simB, [](auto &m) { return m.listaAcesso(); });
    // B's member 80, then its range from 300 to 400; the end of this denied range carries 127 and
    // 255.
    ASSERT_EQ(listB.size(), 3);
    EXPECT_EQ(listB[0], entry(80, 126, 255));
    EXPECT_EQ(listB[1], entry(300, 96, 255));
    EXPECT_EQ(listB[2], rangeEnd(400, 127, 255));
}

TEST_F(AccessListTest, SendStopsBeforeTheDeviceWhenASectorIsTooSmall)
{
    employee(1, AcessoLiberado, 0, {m_a});
    employee(2, AcessoLiberado, 0, {m_a});
    employee(3, AcessoLiberado, 0, {m_a});
    // Room for two entries of 12 bytes; what the device held before stays.
    const QList<SItemAcesso> before{entry(9, 126, 255)};
    memory(m_simA, [&](auto &m) {
        q9::kernel::SFormato f = m.formato();
        // The periods sector now starts 24 bytes after the access list's, room for two 12-byte
        // entries, while A has three members.
        f.Enderecos[q9::kernel::SetorPeriodos] = quint16(f.Enderecos[q9::kernel::SetorListaAcesso] + 24);
        EXPECT_EQ(m.FormataEquipamento(f), 0);
        // Written after the format, so it is what the device holds when the send starts; returning
        // the code gives memory a value.
        return m.EnviaListaAcesso(before);
    });

    const TransferResult r = send(m_a);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.texto, QStringLiteral("Formatação inválida no equipamento. Realize a formatação."));
    // The size check comes before any write, so the earlier list survives.
    EXPECT_EQ(memory(m_simA, [](auto &m) { return m.listaAcesso(); }), before);

    // With room again, a period that ends before it starts cannot be encoded:
    // nothing is sent rather than a wrong duration.
    memory(m_simA, [&](auto &m) {
        EXPECT_EQ(m.FormataEquipamento(q9::sim::DeviceMemory::defaultFormat()), 0);
        return m.EnviaListaAcesso(before);
    });
    // A period from 10:00 to 9:00 ends before it starts.
    employee(4, AcessoHorario, schedule(QStringLiteral("H"), {period(QTime(10, 0), QTime(9, 0), QStringLiteral("1"))}),
             {m_a});
    const TransferResult bad = send(m_a);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.texto, QStringLiteral("Falha ao enviar Períodos"));
    // The list normally goes before schedules, yet the bad period stops the send before the list
    // is written.
    EXPECT_EQ(memory(m_simA, [](auto &m) { return m.listaAcesso(); }), before);
}

TEST_F(AccessListTest, FailedScheduleSendIsReportedAndChangesNothingHere)
{
    const int p = period(QTime(8, 0), QTime(12, 0), QStringLiteral("1"));
    employee(5, AcessoHorario, schedule(QStringLiteral("H"), {p}), {m_a});
    const QMap<QString, int> before = tableCounts();
    // The emulator refuses the schedule-send opcode.
    m_server.addFault(m_simA, {q9::sim::SimFault::Refuse, quint16(Opcode::EnviaHorarios), 1, 0, 10});

    const TransferResult r = send(m_a);
    EXPECT_FALSE(r.ok);
    // The text names the failing step, and what is shown is not the success text.
    EXPECT_EQ(r.texto, QStringLiteral("Falha ao enviar Escalas e Horários"));
    EXPECT_NE(r.mostrado(), QStringLiteral("Concluído"));
    // The list itself went before the failing step; the database is as it was.
    EXPECT_EQ(memory(m_simA, [](auto &m) { return m.listaAcesso(); }).size(), 1);
    // A failed send leaves every table's row count as it was.
    EXPECT_EQ(tableCounts(), before);
}

TEST_F(AccessListTest, ReceiveMatchesWhatExistsAndCreatesOnlyWhatIsNew)
{
    const int p1 = period(QTime(8, 0), QTime(12, 0), QStringLiteral("12345"));
    // Exato has the same single period as the device's first schedule, so the receive reuses it.
    const int exato = schedule(QStringLiteral("Exato"), {p1});
    // This takes the name MeuNovoHorario1, so the schedule created for the device's second one is
    // named MeuNovoHorario2.
    schedule(QStringLiteral("MeuNovoHorario1"), {});
    const int owner = employee(50, AcessoLiberado);
    // KV37 gives employee 50 a second badge, 777.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV37 (KV37_NR_USUARIO, KV37_ST_MATRICULA) VALUES (?, ?)"),
                             {owner, badge(777)}));
    memory(m_simA, [&](auto &m) {
        EXPECT_EQ(m.EnviaPeriodos({{QTime(8, 0), 240, days(QStringLiteral("12345"))},
                                   {QTime(22, 0), 120, days(QStringLiteral("1"))}}),
                  0);
        EXPECT_EQ(m.EnviaHorarios({QStringLiteral("001"), QStringLiteral("002")}, {}), 0);
        // 500 uses schedule 0, 777 uses schedule 1, and 900 is a range start with no end after it.
        return m.EnviaListaAcesso({entry(500, 2, 0), entry(777, 2, 1), entry(900, 96, 255)});
    });
    const int employeesBefore = countAll(dm(), QStringLiteral("KV02"));

    const auto first = receive(m_a);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.value.novos, QStringList{QStringLiteral("MeuNovoHorario2")});
    // A range start that is not followed by its end is not stored; it is reported here instead.
    EXPECT_EQ(first.value.faixasIgnoradas, QStringList{badge(900)});
    // 777 is 50's reference: it updates him; only 500 is new.
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV02")), employeesBefore + 1);
    const int novo = valueOf(dm(), QStringLiteral("SELECT KV11_AT_COD FROM KV11 WHERE KV11_ST_DESCHOR = ?"),
                             {QStringLiteral("MeuNovoHorario2")}).toInt();
    // The new employee 500 points at the reused Exato schedule.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_NR_HORARIO FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {badge(500)}).toInt(),
              exato);
    // The employee found through badge 777 gets the newly created schedule.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_NR_HORARIO FROM KV02 WHERE KV02_AT_COD = ?"), {owner}).toInt(), novo);
    // The received period reaching midnight is stored as the end of the day.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV15_HR_HOREND FROM KV15, KV09 WHERE KV09_NR_PERIODO = KV15_AT_COD "
                                           "AND KV09_NR_HORARIO = ?"),
                      {novo}).toTime(),
              QTime(0, 0));
    // Employees 500 and 50 become members of A, and no range is stored.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV10"), QStringLiteral("KV10_NR_EQUIP"), m_a), 2);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV36"), QStringLiteral("KV36_NR_EQUIP"), m_a), 0);

    const QMap<QString, int> after = tableCounts();
    // A second receive from the same device creates nothing and changes no row count.
    const auto second = receive(m_a);
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(second.value.novos.isEmpty());
    EXPECT_EQ(tableCounts(), after);
}

TEST_F(AccessListTest, ReceiveThatFailsPartWayKeepsNothing)
{
    memory(m_simA, [&](auto &m) { return m.EnviaListaAcesso({entry(500, 126, 255)}); });
    // The emulator refuses the schedule read, so the read fails before reconciliation.
    m_server.addFault(m_simA, {q9::sim::SimFault::Refuse, quint16(Opcode::RecebeHorarios), 1, 0, 10});
    const QMap<QString, int> before = tableCounts();
    TransferResult read;
    EXPECT_FALSE(receive(m_a, &read).ok);
    EXPECT_EQ(read.texto, QStringLiteral("Falha ao receber Horários"));
    // Nothing reached the database, since receive stops before reconciling when the read fails.
    EXPECT_EQ(tableCounts(), before);
}

// What the device carries of an employee, with schedules and scales named by
// their content so that keys made by a receive compare equal.
class Carried
{
public:
    // Each schedule becomes its periods as HHmm start, HHmm end and day digits, e.g. 0800120012345
    // for 8:00 to 12:00 on 12345, sorted and joined by commas so neither period order nor keys
    // matter. Scales are built afterwards, from their days in date order, each date joined to its
    // schedule's content.
    explicit Carried(q9::db::TdmMain &dm)
    {
        QMap<int, QStringList> periods;
        for (const QVariantList &r : dm.OpenQuery(QStringLiteral(
                 "SELECT KV09_NR_HORARIO, KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS FROM KV09, KV15 "
                 "WHERE KV09_NR_PERIODO = KV15_AT_COD")).rows)
            periods[r.value(0).toInt()].append(r.value(1).toTime().toString(QStringLiteral("HHmm"))
                                               + r.value(2).toTime().toString(QStringLiteral("HHmm"))
                                               + r.value(3).toString());
        for (auto it = periods.begin(); it != periods.end(); ++it) {
            it->sort();
            m_schedule.insert(it.key(), it->join(QLatin1Char(',')));
        }
        for (const QVariantList &r : dm.OpenQuery(QStringLiteral(
                 "SELECT KV24_NR_ESCALA, KV24_DT_DIA, KV24_NR_HORARIO FROM KV24 ORDER BY KV24_DT_DIA")).rows)
            m_scale[r.value(0).toInt()] += r.value(1).toDate().toString(Qt::ISODate) + QLatin1Char('=')
                                           + m_schedule.value(r.value(2).toInt()) + QLatin1Char(';');
    }
    // Access 2 selects a schedule and 128 selects a scale; any other value carries nothing.
    QString of(int acesso, int horario) const
    {
        return acesso == 2 ? m_schedule.value(horario) : acesso == 128 ? m_scale.value(horario) : QString();
    }

private:
    QMap<int, QString> m_schedule;
    QMap<int, QString> m_scale;
};

// One line per member of the device, in badge order: badge, access, carried schedule or scale,
// type, relays, blocked flag, and the block dates only when blocked, so an unblocked employee's
// stored dates are not compared.
QStringList employeesOf(q9::db::TdmMain &dm, int device)
{
    const Carried c(dm);
    QStringList out;
    for (const QVariantList &r : dm.OpenQuery(QStringLiteral(
             "SELECT KV02_ST_MATRICULA, KV02_FL_ACESSO, KV02_NR_HORARIO, KV02_FL_TPUSER, KV02_ST_ACIONARELES, "
             "KV02_BL_BLOQENABLED, KV02_DT_BLOQINI, KV02_DT_BLOQEND FROM KV02, KV10 WHERE KV10_NR_USER = KV02_AT_COD "
             "AND KV10_NR_EQUIP = ? ORDER BY KV02_ST_MATRICULA"), {device}).rows) {
        const bool blocked = r.value(5).toInt() != 0;
        out.append(QStringList{r.value(0).toString(), r.value(1).toString(), c.of(r.value(1).toInt(), r.value(2).toInt()),
                               r.value(3).toString(), r.value(4).toString(), QString::number(blocked),
                               blocked ? r.value(6).toDate().toString(Qt::ISODate) : QString(),
                               blocked ? r.value(7).toDate().toString(Qt::ISODate) : QString()}
                       .join(QLatin1Char('|')));
    }
    return out;
}

// Each of the device's ranges as first badge, last badge, access and carried schedule or scale.
QStringList rangesOf(q9::db::TdmMain &dm, int device)
{
    const Carried c(dm);
    QStringList out;
    for (const QVariantList &r : dm.OpenQuery(QStringLiteral(
             "SELECT KV36_ST_MAT_INI, KV36_ST_MAT_FIM, KV36_FL_ACESSO, KV36_NR_HORARIO FROM KV36 WHERE KV36_NR_EQUIP = ?"),
             {device}).rows)
        out.append(r.value(0).toString() + r.value(1).toString() + r.value(2).toString()
                   + c.of(r.value(2).toInt(), r.value(3).toInt()));
    return out;
}

TEST_F(AccessListTest, FiveThousandEmployeesComeBackAsTheyWereSent)
{
    // Room for the whole list on the device.
    memory(m_simA, [](auto &m) {
        return m.FormataEquipamento({{512, 612, 712, 812, 61812, 62812, 0, 65535}});
    });
    QList<int> schedules;
    // 30 schedules, each with a short daytime period and one that runs from 21:s to the end of the
    // day.
    for (int s = 0; s < 30; ++s)
        schedules.append(schedule(QStringLiteral("H%1").arg(s),
                                  {period(QTime(s % 20, 0), QTime(s % 20, 30 + s), QString::number(s % 8)),
                                   period(QTime(21, s), QTime(0, 0), QStringLiteral("06"))}));
    QList<int> scales;
    for (int e = 0; e < 5; ++e) {
        QList<QPair<QDate, int>> d;
        // i goes 0, 1, 3, 4, 6, 7, 9, so each scale has days missing between its listed ones.
        for (int i = 0; i < 10; i += 1 + (i % 3))
            d.append({QDate(2024, 5, 1).addDays(i + e), schedules.at((e * 7 + i) % 30)});
        scales.append(scale(QStringLiteral("S%1").arg(e), d));
    }
    QList<q9::db::SqlStatement> rows;
    const int acessos[] = {AcessoLiberado, AcessoNegado, AcessoHorario, AcessoEscala};
    for (int n = 1; n <= 5000; ++n) {
        // n % 4 cycles through freed, denied, schedule and scale access; every 7th employee is
        // blocked, every 3rd has type 1 and every 5th has relays 13.
        const int acesso = acessos[n % 4];
        const int horario = acesso == AcessoHorario ? schedules.at(n % 30) : acesso == AcessoEscala ? scales.at(n % 5) : 0;
        const bool blocked = n % 7 == 0;
        rows.append({QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_FL_ACESSO, KV02_NR_HORARIO, KV02_FL_TPUSER, "
                                    "KV02_ST_ACIONARELES, KV02_BL_BLOQENABLED, KV02_DT_BLOQINI, KV02_DT_BLOQEND) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {badge(n), acesso, horario, n % 3 == 0 ? 1 : 0, n % 5 == 0 ? QStringLiteral("13") : QString(),
                      blocked ? 1 : 0, QDate(2024, 1, 1).addDays(n % 50), QDate(2024, 3, 1).addDays(n % 50)}});
        // Members inside the range travel as the range, so only others are listed.
        if (n < 100 || n > 200 || n == 100)
            rows.append({QStringLiteral("INSERT INTO KV10 (KV10_NR_EQUIP, KV10_NR_USER) SELECT ?, KV02_AT_COD FROM KV02 "
                                        "WHERE KV02_ST_MATRICULA = ?"),
                         {m_a, badge(n)}});
    }
    ASSERT_TRUE(dm().ExecBatch(rows));
    range(m_a, 100, 200, AcessoEscala, scales.at(2));
    // Removing 100 leaves members 1 to 99 and 201 to 5000, which makes 4899, as checked below.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV10 WHERE KV10_NR_USER = (SELECT KV02_AT_COD FROM KV02 WHERE "
                                            "KV02_ST_MATRICULA = ?)"),
                             {badge(100)}));
    const QStringList employeesSent = employeesOf(dm(), m_a);
    const QStringList rangesSent = rangesOf(dm(), m_a);
    ASSERT_EQ(employeesSent.size(), 4899);

    const TransferResult sent = send(m_a);
    ASSERT_TRUE(sent.ok) << sent.mostrado().toStdString();
    // The 4899 members plus the range's two ends.
    EXPECT_EQ(memory(m_simA, [](auto &m) { return m.listaAcesso(); }).size(), 4901);

    // Received into an empty schedule set, then compared by content.
    ASSERT_TRUE(dm().ExecBatch({{QStringLiteral("DELETE FROM KV09"), {}}, {QStringLiteral("DELETE FROM KV11"), {}},
                                {QStringLiteral("DELETE FROM KV15"), {}}, {QStringLiteral("DELETE FROM KV24"), {}},
                                {QStringLiteral("DELETE FROM KV08"), {}}}));
    // Keys differ after this receive, so employees and ranges are compared by carried content.
    const auto first = receive(m_a);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_FALSE(first.value.novos.isEmpty());
    EXPECT_EQ(employeesOf(dm(), m_a), employeesSent);
    EXPECT_EQ(rangesOf(dm(), m_a), rangesSent);

    const QMap<QString, int> after = tableCounts();
    const auto second = receive(m_a);
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(second.value.novos.isEmpty());
    EXPECT_EQ(tableCounts(), after);
}

// ---- relay activations ----------------------------------------------------

TItemAciona activation(const QTime &t, int seconds, const QString &digits)
{
    TItemAciona a;
    a.Horario = t;
    a.Segundos = seconds;
    a.Dias = days(digits);
    return a;
}

TEST_F(AccessListTest, ActivationAtTheSameTimeIsRefusedOnlyWithTheSameDuration)
{
    AcionamentosStore store(dm());
    struct Case
    {
        TItemAciona item;
        bool duplicate;
    };
    // The same time and duration on another day is a duplicate; the same time with another
    // duration is not.
    const Case cases[] = {
        {activation(QTime(12, 0), 5, QStringLiteral("1")), false},
        {activation(QTime(12, 0), 5, QStringLiteral("2")), true},
        {activation(QTime(12, 0), 10, QStringLiteral("1")), false},
    };
    for (const Case &c : cases) {
        const AcionamentosStore::Gravacao g = store.Grava(m_a, c.item);
        EXPECT_EQ(g.duplicado, c.duplicate);
        // A duplicate is flagged and not stored.
        EXPECT_EQ(bool(g.result), !c.duplicate) << g.result.error.toStdString();
    }
    // Another device may have its own 12:00 for 5 seconds.
    EXPECT_TRUE(store.Grava(m_b, activation(QTime(12, 0), 5, QStringLiteral("1"))).result);
    // Only the first and third of A's activations were stored.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV13"), QStringLiteral("KV13_NR_EQUIP"), m_a), 2);
}

TEST_F(AccessListTest, ActivationsReachTheDeviceAndComeBack)
{
    AcionamentosStore store(dm());
    ASSERT_TRUE(store.Grava(m_a, activation(QTime(7, 30), 3, QStringLiteral("12345"))).result);
    ASSERT_TRUE(store.Grava(m_a, activation(QTime(12, 0), 255, QStringLiteral("7"))).result);
    const q9::device::TThreadData rec = snapshot(m_a);
    TransferResult r;
    onWorker(m_a, [&](q9::db::TdmMain &w) { r = EnviaAcionamentos(m_kernel, w, rec, &m_window); });
    ASSERT_TRUE(r.ok) << r.mostrado().toStdString();
    EXPECT_EQ(r.texto, QStringLiteral("Acionamentos enviados"));
    const QList<SAcionamento> expected{{QTime(7, 30), 3, days(QStringLiteral("12345"))},
                                       {QTime(12, 0), 255, days(QStringLiteral("7"))}};
    // The device holds both activations in the order listed here, and the 255-second duration
    // arrives unchanged.
    EXPECT_EQ(memory(m_simA, [](auto &m) { return m.acionamentos(); }), expected);

    // The device's list replaces the database's.
    memory(m_simA, [](auto &m) { return m.EnviaAcionamentos({{QTime(6, 0), 9, DiasDeDigitos(QStringLiteral("0"))}}); });
    // Receiving replaces A's database activations with the device's single one.
    onWorker(m_a, [&](q9::db::TdmMain &w) { r = RecebeAcionamentos(m_kernel, w, rec, &m_window); });
    ASSERT_TRUE(r.ok);
    const auto back = store.Carrega(m_a);
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.value.size(), 1);
    EXPECT_EQ(back.value[0].registro(), (SAcionamento{QTime(6, 0), 9, days(QStringLiteral("0"))}));
    // Day digit 0 gives the bit value 1.
    EXPECT_EQ(BitsDeDias(back.value[0].Dias), 1);
}

// ---- copies between devices ----------------------------------------------

TEST_F(AccessListTest, CopiesActivationsAndAccessListToAnotherDevice)
{
    AcionamentosStore store(dm());
    ASSERT_TRUE(store.Grava(m_a, activation(QTime(8, 0), 4, QStringLiteral("135"))).result);
    ASSERT_TRUE(store.Grava(m_b, activation(QTime(9, 0), 4, QStringLiteral("1"))).result);
    employee(10, AcessoLiberado, 0, {m_a});
    employee(20, AcessoNegado, 0, {m_b});
    range(m_a, 30, 40, AcessoLiberado, 0);

    // Takes fresh snapshots of both devices on each call and copies on B's worker.
    const auto copy = [&](q9::operations::TipoCopia kind) {
        q9::device::TThreadData source = snapshot(m_a);
        q9::device::TThreadData target = snapshot(m_b);
        q9::operations::CopyOutcome out;
        onWorker(m_b, [&](q9::db::TdmMain &w) {
            out = q9::operations::CopiaDadosEquipamento(m_kernel, w, kind, source, target, &m_window,
                                                        TrabalhoDeCopia(kind));
        });
        return out;
    };

    // A target that refuses keeps its own rows.
    m_server.addFault(m_simB, {q9::sim::SimFault::Refuse, quint16(Opcode::EnviaAcionamentos), 1, 0, 10});
    // Only this first attempt is refused; the next copy below succeeds.
    EXPECT_FALSE(copy(q9::operations::TipoCopia::Acionamentos).ok);
    ASSERT_TRUE(store.Carrega(m_b).ok);
    // B keeps its own 9:00 activation after the refused copy.
    EXPECT_EQ(store.Carrega(m_b).value.at(0).Horario, QTime(9, 0));

    ASSERT_TRUE(copy(q9::operations::TipoCopia::Acionamentos).ok);
    EXPECT_EQ(memory(m_simB, [](auto &m) { return m.acionamentos(); }),
              (QList<SAcionamento>{{QTime(8, 0), 4, days(QStringLiteral("135"))}}));
    // B's database now holds only A's activation.
    EXPECT_EQ(store.Carrega(m_b).value.size(), 1);

    const q9::operations::CopyOutcome list = copy(q9::operations::TipoCopia::ListaAcesso);
    ASSERT_TRUE(list.ok) << list.texto.toStdString();
    // B gets A's member 10 and A's range from 30 to 40, but not its own employee 20.
    EXPECT_EQ(memory(m_simB, [](auto &m) { return m.listaAcesso(); }),
              (QList<SItemAcesso>{entry(10, 126, 255), entry(30, 96, 255), rangeEnd(40, 126, 255)}));
    // The copied range is stored for B as well.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV36"), QStringLiteral("KV36_NR_EQUIP"), m_b), 1);
}

} // namespace
