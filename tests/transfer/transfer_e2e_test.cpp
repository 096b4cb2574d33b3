// The transfer frame and device-to-device copies against the emulator over 127.0.0.1.
#include "db/tdmmain.h"
#include "operations/progressmanager.h"
#include "operations/transfercopy.h"
#include "operations/transfererror.h"
#include "operations/transferframe.h"
#include "devicememory.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "transfer/simfleet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace q9::device;
using namespace q9::operations;
using q9::kernel::TKernel;
using Opcode = q9::kernel::protocol::Opcode;

namespace {

// Builds a fault that makes the emulator refuse one opcode with the given error code. Tests add it
// before a copy or transfer and clear it right after, so it stays within that run.
q9::sim::SimFault refuse(Opcode op, int code)
{
    q9::sim::SimFault f;
    f.kind = q9::sim::SimFault::Refuse;
    f.opcode = quint16(op);
    f.code = code;
    return f;
}

// Fleet with a single default-model emulated device. Its index is kept for registration and for
// injecting faults or reformatting its memory.
class TransferFrameOnSim : public q9::test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        m_sim = addSimDevice();
    }
    int m_sim = -1;
};

// Runs ExecutaTransferencia through four scripted outcomes. In each one the window must be opened
// and then closed once for the device, the channel must be left free, and the expected last error
// must be recorded.
TEST_F(TransferFrameOnSim, EndsTheOperationAndClosesTheWindowOnEveryPath)
{
    const int code = registerDevice(m_sim, QStringLiteral("Portaria"));
    ASSERT_GT(code, 0);
    const TThreadData rec = snapshot(code);
    ASSERT_GE(rec.threadIndex, 0);

    struct Case
    {
        // One scenario. arrange prepares the emulator, setor is the sector put in the request (-1
        // where none is asked), and throws makes the work send a refused call and then throw. The
        // remaining fields are the expected result, whether the work ran, and the device's last
        // error code.
        const char *name;
        std::function<void()> arrange;
        int setor;
        bool throws;
        bool ok;
        QString texto;
        bool workRuns;
        int erro;
    };
    // A default format with the holiday sector's address zeroed. The second case asks for that
    // sector, so the frame must stop with kFormatacaoInvalida before the work runs, and no error
    // code is recorded.
    q9::kernel::SFormato noHolidays = q9::sim::DeviceMemory::defaultFormat();
    noHolidays.Enderecos[q9::kernel::SetorFeriados] = 0;
    const std::vector<Case> cases = {
        {"format refused",
         [&] { m_server.addFault(m_sim, refuse(Opcode::RecebeFormato, q9::kernel::ErroColetaParcial)); }, -1, false,
         false, TKernel::DescricaoErro(q9::kernel::ErroColetaParcial), false, q9::kernel::ErroColetaParcial},
        {"no sector for the data",
         [&] { m_server.withMemory(m_sim, [&](q9::sim::DeviceMemory &m) { m.FormataEquipamento(noHolidays); }); },
         q9::kernel::SetorFeriados, false, false, kFormatacaoInvalida, false, 0},
        {"exception after a refused call",
         [&] { m_server.addFault(m_sim, refuse(Opcode::EnviaEmpregador, q9::kernel::ErroOperacaoRecusada)); }, -1,
         true, false, TKernel::DescricaoErro(q9::kernel::ErroOperacaoRecusada), true, q9::kernel::ErroOperacaoRecusada},
        {"success", [] {}, q9::kernel::SetorFeriados, false, true, QStringLiteral("feito"), true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the default format, because the second case reformats the emulated
        // memory and would otherwise change the later ones.
        m_server.withMemory(m_sim, [](q9::sim::DeviceMemory &m) {
            m.FormataEquipamento(q9::sim::DeviceMemory::defaultFormat());
        });
        c.arrange();
        q9::test::WindowRecorder window;
        bool workRan = false;
        TransferResult result;
        // onWorker blocks until this lambda returns, so result and workRan are read on the test
        // thread only after the frame has ended.
        onWorker(code, [&](q9::db::TdmMain &) {
            TransferRequest request{code, rec.threadIndex, c.setor, false};
            result = ExecutaTransferencia(m_kernel, request, &window, [&](const q9::kernel::SFormato &) {
                workRan = true;
                // The refused employer send sets the device's last error before the throw. That is
                // why this case expects ErroOperacaoRecusada's text and code even though the work
                // itself threw.
                if (c.throws) {
                    m_kernel.EnviaEmpregador(rec.threadIndex, {});
                    throw std::runtime_error("broken work");
                }
                return TransferResult{true, 0, QStringLiteral("feito")};
            });
        });
        // Clearing the faults right after the run keeps a refusal from reaching the next case.
        m_server.clearFaults(m_sim);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.texto, c.texto);
        EXPECT_EQ(workRan, c.workRuns);
        // One open followed by one close, even for the refused format and for the thrown
        // exception.
        EXPECT_EQ(window.calls(), (QStringList{QStringLiteral("abre %1").arg(code), QStringLiteral("fecha %1").arg(code)}));
        EXPECT_TRUE(channelFree(rec.threadIndex)) << "the worker left its operation open";
        // What "Resultado da última operação" shows on the GUI thread.
        EXPECT_EQ(UltimoErroDoEquipamento(code), c.erro);
    }
}

// Three emulated devices: a source, an empty target, and a default-model device preloaded with 5
// records, used where the copy must find records on the target.
class CopyOnSim : public q9::test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        m_source = addSimDevice();
        m_target = addSimDevice();
        m_full = addSimDevice(q9::kernel::ModeloVornV, 5);
    }
    // Runs the copy on the worker keyed by the target's code and blocks until it ends. The target
    // is passed by reference, so the test can inspect what the copy changed in it, such as its
    // flags and configuration.
    CopyOutcome copyOnWorker(TipoCopia kind, const TThreadData &source, TThreadData &target,
                             q9::test::WindowRecorder &window)
    {
        CopyOutcome out;
        onWorker(target.code, [&](q9::db::TdmMain &workerDm) {
            out = CopiaDadosEquipamento(m_kernel, workerDm, kind, source, target, &window);
        });
        return out;
    }
    // Loads the device row fresh with the test thread's data module, independently of the registry
    // snapshot. A failed load is flagged as a test failure, but the record is still returned.
    TThreadData fromDatabase(int code)
    {
        TThreadData rec(code);
        EXPECT_TRUE(rec.Carrega(dm()));
        return rec;
    }
    // Reads the configuration straight from the emulator's memory, which is what the device
    // actually holds.
    q9::kernel::SConfiguracao simConfiguration(int sim)
    {
        q9::kernel::SConfiguracao cfg;
        m_server.withMemory(sim, [&](q9::sim::DeviceMemory &m) { cfg = m.configuracao(); });
        return cfg;
    }
    int m_source = -1, m_target = -1, m_full = -1;
};

// Both configuration and format copies onto a device that holds records must be refused with
// exactly one warning box. No window, collecting flag or open channel may be left behind, and
// neither the emulator nor the stored row may change.
TEST_F(CopyOnSim, ConfigurationOntoADeviceHoldingRecordsIsRefusedAndLeavesNoOperationOpen)
{
    const int src = registerDevice(m_source, QStringLiteral("Origem"));
    const int dst = registerDevice(m_full, QStringLiteral("Com registros"));
    ASSERT_GT(src, 0);
    ASSERT_GT(dst, 0);
    TThreadData source = snapshot(src);
    // The source differs from the target, so any write that slipped through would show in the
    // before and after comparisons.
    source.configuration.RevistaPerc = 17;
    TThreadData target = snapshot(dst);
    const q9::kernel::SConfiguracao before = simConfiguration(m_full);
    const TThreadData storedBefore = fromDatabase(dst);

    for (TipoCopia kind : {TipoCopia::Configuracao, TipoCopia::Formatacao}) {
        // Cleared on each pass, so each copy kind is checked for exactly one box of its own.
        m_notifier.clear();
        q9::test::WindowRecorder window;
        const CopyOutcome out = copyOnWorker(kind, source, target, window);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.texto, kExistemRegistros);
        ASSERT_EQ(m_notifier.boxes().size(), 1u);
        EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("Existem registros no equipamento\rOperação cancelada"));
        EXPECT_EQ(m_notifier.boxes()[0].kind, q9::core::BoxKind::WarningOk);
        EXPECT_TRUE(window.calls().isEmpty());
        EXPECT_FALSE(target.flags->collecting.load());
        EXPECT_TRUE(channelFree(target.threadIndex));
    }
    EXPECT_EQ(simConfiguration(m_full), before);
    EXPECT_EQ(fromDatabase(dst).configuration, storedBefore.configuration);
    EXPECT_EQ(fromDatabase(dst).format, storedBefore.format);
}

// The source has Catraca true and the target false. After the copy, the device and the stored row
// keep false, while RevistaPerc 17 reaches the device, the database and the caller's target
// record.
TEST_F(CopyOnSim, ConfigurationCopyKeepsTheTargetsTurnstileFlagAndIsStored)
{
    const int src = registerDevice(m_source, QStringLiteral("Origem"));
    const int dst = registerDevice(m_target, QStringLiteral("Destino"));
    ASSERT_GT(src, 0);
    ASSERT_GT(dst, 0);
    TThreadData source = snapshot(src);
    source.configuration.RevistaPerc = 17;
    source.configuration.Catraca = true;
    TThreadData target = snapshot(dst);
    ASSERT_FALSE(target.configuration.Catraca);

    q9::test::WindowRecorder window;
    const CopyOutcome out = copyOnWorker(TipoCopia::Configuracao, source, target, window);
    ASSERT_TRUE(out.ok) << out.texto.toStdString();
    EXPECT_EQ(window.calls(), (QStringList{QStringLiteral("abre %1").arg(dst), QStringLiteral("fecha %1").arg(dst)}));
    EXPECT_TRUE(channelFree(target.threadIndex));
    EXPECT_FALSE(target.flags->collecting.load());

    const q9::kernel::SConfiguracao onDevice = simConfiguration(m_target);
    EXPECT_EQ(onDevice.RevistaPerc, 17);
    EXPECT_FALSE(onDevice.Catraca);
    const TThreadData stored = fromDatabase(dst);
    EXPECT_EQ(stored.configuration.RevistaPerc, 17);
    EXPECT_FALSE(stored.configuration.Catraca);
    EXPECT_EQ(target.configuration.RevistaPerc, 17);
}

// For each of three copy kinds, the target refuses the matching send opcode. After all three, the
// stored row must equal the one read before the first attempt.
TEST_F(CopyOnSim, FailedSendLeavesTheDatabaseUntouched)
{
    const int src = registerDevice(m_source, QStringLiteral("Origem"));
    const int dst = registerDevice(m_target, QStringLiteral("Destino"));
    ASSERT_GT(src, 0);
    ASSERT_GT(dst, 0);
    TThreadData source = snapshot(src);
    source.configuration.RevistaPerc = 17;
    // The source differs from the target in configuration, format and standard messages. A failed
    // send that still wrote to the database would break one of the final comparisons.
    q9::kernel::SFormato format = source.format;
    format.Enderecos[q9::kernel::SetorFeriados] = 0;
    source.format = format;
    source.msgPadrao.Padrao.Linha1 = QStringLiteral("BOM DIA");
    TThreadData target = snapshot(dst);
    const TThreadData before = fromDatabase(dst);

    struct Case { TipoCopia kind; Opcode op; };
    for (const Case &c : {Case{TipoCopia::Configuracao, Opcode::EnviaConfiguracao},
                          Case{TipoCopia::Formatacao, Opcode::FormataEquipamento},
                          Case{TipoCopia::MensagensPadrao, Opcode::EnviaMsgPadrao}}) {
        SCOPED_TRACE(int(c.kind));
        m_server.addFault(m_target, refuse(c.op, q9::kernel::ErroOperacaoRecusada));
        q9::test::WindowRecorder window;
        const CopyOutcome out = copyOnWorker(c.kind, source, target, window);
        m_server.clearFaults(m_target);
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(out.texto.isEmpty());
        // Two calls, meaning the window was opened and closed. Here the refusal comes from the
        // device after the window opened, unlike the earlier refusals where no window opens at
        // all.
        EXPECT_EQ(window.calls().size(), 2);
        EXPECT_TRUE(channelFree(target.threadIndex));
    }
    const TThreadData after = fromDatabase(dst);
    EXPECT_EQ(after.configuration, before.configuration);
    EXPECT_EQ(after.format, before.format);
    EXPECT_EQ(after.msgPadrao, before.msgPadrao);
}

// The format copy runs first and then the standard-message copy, onto the same target. Both must
// land in the emulator's memory and in the stored row.
TEST_F(CopyOnSim, FormatAndStandardMessagesReachTheTargetAndTheDatabase)
{
    const int src = registerDevice(m_source, QStringLiteral("Origem"));
    const int dst = registerDevice(m_target, QStringLiteral("Destino"));
    ASSERT_GT(src, 0);
    ASSERT_GT(dst, 0);
    TThreadData source = snapshot(src);
    source.format = q9::sim::DeviceMemory::defaultFormat();
    // Zeroing the specific-messages sector makes the copied format differ from the default one, so
    // equality on the target shows the format was really sent.
    source.format.Enderecos[q9::kernel::SetorMsgEspecificas] = 0;
    source.msgPadrao.Entrada.Linha1 = QStringLiteral("BEM-VINDO");
    TThreadData target = snapshot(dst);

    q9::test::WindowRecorder window;
    ASSERT_TRUE(copyOnWorker(TipoCopia::Formatacao, source, target, window).ok);
    ASSERT_TRUE(copyOnWorker(TipoCopia::MensagensPadrao, source, target, window).ok);
    m_server.withMemory(m_target, [&](q9::sim::DeviceMemory &m) {
        EXPECT_EQ(m.formato(), source.format);
        EXPECT_EQ(m.msgPadrao().Entrada.Linha1, QStringLiteral("BEM-VINDO"));
    });
    const TThreadData stored = fromDatabase(dst);
    EXPECT_EQ(stored.format, source.format);
    // The stored line is trimmed so that padding from storage does not fail the comparison.
    EXPECT_EQ(stored.msgPadrao.Entrada.Linha1.trimmed(), QStringLiteral("BEM-VINDO"));
}

// Before the copy, the source has users 11 and 12 and one range starting at 100, while the target
// has user 99 and a range starting at 500. Afterwards the target must have only 11 and 12 and one
// range with the source's values. The source keeps its own rows, and the device is not involved
// beyond flags and channel.
TEST_F(CopyOnSim, UserListCopyReplacesTheTargetsListsInTheDatabaseOnly)
{
    const int src = registerDevice(m_source, QStringLiteral("Origem"));
    const int dst = registerDevice(m_target, QStringLiteral("Destino"));
    ASSERT_GT(src, 0);
    ASSERT_GT(dst, 0);
    const QString kv36 = QStringLiteral("INSERT INTO KV36 (KV36_NR_EQUIP, KV36_ST_MAT_INI, KV36_ST_MAT_FIM, "
                                        "KV36_FL_ACESSO, KV36_ST_RELES) VALUES (?, ?, ?, ?, ?)");
    const QString kv10 = QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)");
    // Seeds both tables for the source and the target in one batch, with the data module of the
    // test thread.
    ASSERT_TRUE(dm().ExecBatch({{kv10, {11, src}}, {kv10, {12, src}}, {kv10, {99, dst}},
                                {kv36, {src, QStringLiteral("100"), QStringLiteral("199"), 2, QStringLiteral("13")}},
                                {kv36, {dst, QStringLiteral("500"), QStringLiteral("599"), 126, QString()}}}));
    const TThreadData source = snapshot(src);
    TThreadData target = snapshot(dst);
    q9::test::WindowRecorder window;
    const CopyOutcome out = copyOnWorker(TipoCopia::ListaUsuarios, source, target, window);
    ASSERT_TRUE(out.ok) << out.texto.toStdString();
    const auto users = dm().OpenQuery(
        QStringLiteral("SELECT KV10_NR_USER FROM KV10 WHERE KV10_NR_EQUIP = ? ORDER BY KV10_NR_USER"), {dst});
    ASSERT_EQ(users.rowCount(), 2);
    EXPECT_EQ(users.integer(0, QStringLiteral("KV10_NR_USER")), 11);
    EXPECT_EQ(users.integer(1, QStringLiteral("KV10_NR_USER")), 12);
    const auto ranges = dm().OpenQuery(
        QStringLiteral("SELECT KV36_ST_MAT_INI, KV36_FL_ACESSO, KV36_ST_RELES FROM KV36 WHERE KV36_NR_EQUIP = ?"), {dst});
    ASSERT_EQ(ranges.rowCount(), 1);
    EXPECT_EQ(ranges.text(0, QStringLiteral("KV36_ST_MAT_INI")), QStringLiteral("100"));
    EXPECT_EQ(ranges.integer(0, QStringLiteral("KV36_FL_ACESSO")), 2);
    EXPECT_EQ(ranges.text(0, QStringLiteral("KV36_ST_RELES")).trimmed(), QStringLiteral("13"));
    // The source's own list keeps its two users; the copy only replaces the target's rows.
    EXPECT_EQ(dm().OpenQuery(QStringLiteral("SELECT KV10_NR_USER FROM KV10 WHERE KV10_NR_EQUIP = ?"), {src}).rowCount(), 2);
    EXPECT_FALSE(target.flags->collecting.load());
    EXPECT_TRUE(channelFree(target.threadIndex));
}

// Funcoes, Acionamentos and ListaAcesso are refused with kCopiaIndisponivel before any window
// opens. After that, a target already flagged as collecting is refused with kEquipamentoOcupado,
// and its flag is left set.
TEST_F(CopyOnSim, RefusedKindsAndBusyTargetsAreNotTouched)
{
    const int src = registerDevice(m_source, QStringLiteral("Origem"));
    const int dst = registerDevice(m_target, QStringLiteral("Destino"));
    ASSERT_GT(src, 0);
    ASSERT_GT(dst, 0);
    const TThreadData source = snapshot(src);
    TThreadData target = snapshot(dst);
    for (TipoCopia kind : {TipoCopia::Funcoes, TipoCopia::Acionamentos, TipoCopia::ListaAcesso}) {
        q9::test::WindowRecorder window;
        const CopyOutcome out = copyOnWorker(kind, source, target, window);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.texto, kCopiaIndisponivel);
        EXPECT_TRUE(window.calls().isEmpty());
        EXPECT_FALSE(target.flags->collecting.load());
    }

    // A device another copy or a collection holds is left to it.
    target.flags->collecting = true;
    q9::test::WindowRecorder window;
    const CopyOutcome busy = copyOnWorker(TipoCopia::MensagensPadrao, source, target, window);
    EXPECT_FALSE(busy.ok);
    EXPECT_EQ(busy.texto, kEquipamentoOcupado);
    EXPECT_TRUE(window.calls().isEmpty());
    // A refused busy copy must not clear a flag it did not set, or the holder would lose its claim
    // on the device.
    EXPECT_TRUE(target.flags->collecting.load()) << "the holder's flag stays";
    EXPECT_TRUE(channelFree(target.threadIndex));
}

} // namespace

namespace {

// Two emulated devices of model ModeloPravo, used as source and target of a CodigosFacility copy.
class FacilityCopyOnSim : public q9::test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        m_source = addSimDevice(q9::kernel::ModeloPravo);
        m_target = addSimDevice(q9::kernel::ModeloPravo);
    }
    int m_source = -1, m_target = -1;
};

TEST_F(FacilityCopyOnSim, FacilityCodesGoFromDeviceToDevice)
{
    const int src = registerDevice(m_source, QStringLiteral("Origem"));
    const int dst = registerDevice(m_target, QStringLiteral("Destino"));
    ASSERT_GT(src, 0);
    ASSERT_GT(dst, 0);
    q9::kernel::SCodigosSeguranca codes;
    // A mix of values, including -1 entries between the others, so the comparison checks that each
    // slot is copied as it stands.
    codes.Codigos = {12, 200, 7, -1, -1, -1, -1, -1, -1, 3};
    // The codes are written straight into the source emulator's memory, bypassing the kernel, with
    // 0 as the success return. They are read back from the target's memory the same way.
    m_server.withMemory(m_source, [&](q9::sim::DeviceMemory &m) { ASSERT_EQ(m.EnviaInterface(95, codes), 0); });
    const TThreadData source = snapshot(src);
    TThreadData target = snapshot(dst);

    q9::test::WindowRecorder window;
    CopyOutcome out;
    onWorker(dst, [&](q9::db::TdmMain &w) {
        out = CopiaDadosEquipamento(m_kernel, w, TipoCopia::CodigosFacility, source, target, &window);
    });
    ASSERT_TRUE(out.ok) << out.texto.toStdString();
    q9::kernel::SCodigosSeguranca onTarget;
    m_server.withMemory(m_target, [&](q9::sim::DeviceMemory &m) { m.RecebeInterface(95, &onTarget); });
    EXPECT_EQ(onTarget, codes);
    EXPECT_EQ(window.calls().size(), 2);
    EXPECT_TRUE(channelFree(target.threadIndex));
}

} // namespace

namespace {

class ProgressOnSim : public q9::test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        m_a = addSimDevice();
        m_b = addSimDevice();
    }
    // Adds 20 holidays and sends them inside a transfer on the device's worker, with the given
    // window or none. The send's result becomes the transfer's ok flag.
    TransferResult sendHolidays(const TThreadData &rec, TransferWindowControl *window)
    {
        TransferResult r;
        onWorker(rec.code, [&](q9::db::TdmMain &) {
            r = ExecutaTransferencia(m_kernel, {rec.code, rec.threadIndex, q9::kernel::SetorFeriados, false}, window,
                                     [&](const q9::kernel::SFormato &) {
                                         for (int d = 1; d <= 20; ++d)
                                             m_kernel.AdicionaFeriado(rec.threadIndex, QDate(2024, 1, d));
                                         return TransferResult{m_kernel.EnviaFeriados(rec.threadIndex), 0, {}, {}};
                                     });
        });
        return r;
    }
    // Pumps queued events five times, so signals posted from the worker reach the model before the
    // counts are checked.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    int m_a = -1, m_b = -1;
};

// Only A's transfer, which uses the model as its window, may change it; B's windowless transfer
// must not. When A ends, the model shows full bytes and a single packet and may close, and the
// manager no longer holds a target for A.
TEST_F(ProgressOnSim, ProgressOfAWorkersTransferReachesOnlyTheWindowOfItsDevice)
{
    const int a = registerDevice(m_a, QStringLiteral("A"));
    const int b = registerDevice(m_b, QStringLiteral("B"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // The manager is built from the kernel and the registry, and the model is connected to it.
    TProgressManager manager(m_kernel, *m_registry);
    TransferWindowModel model(&manager);
    int changes = 0;
    QObject::connect(&model, &TransferWindowModel::progressChanged, [&] { ++changes; });

    // B transfers without a window: nothing reaches A's window.
    ASSERT_TRUE(sendHolidays(snapshot(b), nullptr).ok);
    // Events are settled before counting, so a late progress signal from B's transfer would
    // already have arrived.
    settle();
    EXPECT_EQ(changes, 0);

    // Now A's own transfer runs with the model as its window.
    ASSERT_TRUE(sendHolidays(snapshot(a), &model).ok);
    settle();
    EXPECT_GE(changes, 3) << "opening plus the two progress events of the send";
    EXPECT_TRUE(model.view().lbBytes.startsWith(QStringLiteral("Bytes ")));
    EXPECT_EQ(model.view().bytes, model.view().bytesMax);
    EXPECT_GT(model.view().bytesMax, 0);
    EXPECT_EQ(model.view().lbPacote, QStringLiteral("Pacote 1 de 1"));
    EXPECT_TRUE(model.mayClose());
    EXPECT_EQ(manager.target(a), nullptr);
}

} // namespace

namespace {

class LongTransferOnSim : public q9::test::SimFleetTest
{
protected:
    void SetUpFleet() override { m_sim = addSimDevice(); }
    int m_sim = -1;
};

// A 10,000-item transfer runs on an operation worker while the GUI thread keeps
// serving events: halfway through, the worker asks the GUI thread for an answer
// and gets it, and the result arrives back on the GUI thread.
TEST_F(LongTransferOnSim, TenThousandItemsRunOffTheGuiThreadWhichStaysResponsive)
{
    const int code = registerDevice(m_sim, QStringLiteral("Longa"));
    ASSERT_GT(code, 0);
    const TThreadData rec = snapshot(code);
    QThread *const gui = QThread::currentThread();
    QObject guiContext;

    std::atomic<bool> workOffGui{true};
    std::atomic<bool> guiAnsweredMidway{false};
    std::atomic<int> sent{0};
    TransferResult result;
    bool delivered = false;
    bool deliveredOnGui = false;

    // The key comes from OperationPool::chave with the code and the thread index. The completion
    // lambda is tied to guiContext, which belongs to the test thread, so it runs there when events
    // are processed.
    m_pool->enqueue(
        OperationPool::chave(code, rec.threadIndex),
        [&](q9::db::TdmMain &) {
            result = ExecutaTransferencia(
                m_kernel, {rec.code, rec.threadIndex, -1, false}, nullptr,
                [&](const q9::kernel::SFormato &) {
                    // On each item the loop checks it is not on the GUI thread. One hit clears
                    // workOffGui for good.
                    for (int i = 0; i < 10000; ++i) {
                        if (QThread::currentThread() == gui)
                            workOffGui = false;
                        q9::kernel::SUsuarioEquipamento u;
                        // i % 5000 makes items 5000 to 9999 reuse the Pis and Matriculas of items
                        // 0 to 4999. For example, item 5003 reuses Pis 100000003 and registration
                        // "3" under the name "Pessoa 5003", so the second pass alters existing
                        // people and the emulator ends with 5,000 users.
                        u.Pis = QString::number(100000000 + i % 5000);
                        u.Nome = QStringLiteral("Pessoa %1").arg(i);
                        u.Matriculas = QString::number(i % 5000);
                        // First pass includes 5,000 people, the second changes each one.
                        u.Operacao = i < 5000 ? q9::kernel::OperacaoInclusao
                                              : q9::kernel::OperacaoAlteracao;
                        if (!m_kernel.EnviaUsuario(rec.threadIndex, u))
                            return TransferResult{false, m_kernel.UltimoErro(rec.threadIndex), {}, {}};
                        ++sent;
                        // At item 5000, the first alteration, the worker posts a queued call to
                        // guiContext and waits on a semaphore. The call runs only when the test
                        // thread's processEvents loop below handles it. If 20 seconds pass without
                        // an answer, the transfer fails with an explicit text instead of hanging.
                        if (i == 5000) {
                            QSemaphore answered;
                            QMetaObject::invokeMethod(&guiContext, [&] {
                                guiAnsweredMidway = QThread::currentThread() == gui;
                                answered.release();
                            }, Qt::QueuedConnection);
                            if (!answered.tryAcquire(1, 20000))
                                return TransferResult{false, 0, QStringLiteral("GUI thread blocked"), {}};
                        }
                    }
                    return TransferResult{true, 0, {}, {}};
                });
        },
        &guiContext, [&] {
            delivered = true;
            deliveredOnGui = QThread::currentThread() == gui;
        });

    // Processes events in 50 ms slices for up to 120 seconds. Both the midway answer and the final
    // delivery depend on this loop running.
    QDeadlineTimer deadline(120000);
    while (!delivered && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    ASSERT_TRUE(delivered) << "transfer did not end; items sent: " << sent.load();
    EXPECT_TRUE(deliveredOnGui);
    EXPECT_TRUE(result.ok) << result.mostrado().toStdString();
    // All 10,000 sends must have succeeded, since a failed send returns before incrementing sent.
    EXPECT_EQ(sent.load(), 10000);
    EXPECT_TRUE(workOffGui);
    EXPECT_TRUE(guiAnsweredMidway);
    m_server.withMemory(m_sim, [](q9::sim::DeviceMemory &memory) {
        const auto users = memory.usuarios();
        EXPECT_EQ(users.size(), 5000);
        const bool allChanged = std::all_of(users.begin(), users.end(), [](const auto &u) {
            // The second word of a name is the item index: "Pessoa 5003" yields 5003. Every stored
            // name must come from the altering pass, where the index is 5000 or more.
            return u.Nome.section(QLatin1Char(' '), 1).toInt() >= 5000;
        });
        EXPECT_TRUE(allChanged);
    });
    EXPECT_TRUE(channelFree(rec.threadIndex)) << "the operation was left open";
}

} // namespace
