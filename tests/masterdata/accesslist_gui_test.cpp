// The access list and activation windows behind the re-send window, over a
// real database and the emulator, offscreen.
#include "db/tdmmain.h"
#include "devicememory.h"
#include "kernel/protocol/opcodes.h"
#include "masterdata/accessentries.h"
#include "masterdata/ui/tfrmaddsirene.h"
#include "masterdata/ui/tfrmedtbloqueio.h"
#include "masterdata/ui/tfrmlistaacesso.h"
#include "operations/ui/tfrmenviasetores.h"
#include "transfer/simfleet.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::operations::ui::SectorKind;
using q9::operations::ui::TfrmEnviaSetores;

namespace {

// Each test here gets one simulated device, registered under the name "Portaria" and stored as
// m_code, with the default memory format written and the registry reloaded for it. SetUp then
// registers the access list window as the re-send target, and TearDown removes that registration
// again.
class AccessListWindow : public q9::test::SimFleetTest
{
protected:
    void SetUpFleet() override { m_sim = addSimDevice(q9::kernel::ModeloVornV); }
    void SetUp() override
    {
        SimFleetTest::SetUp();
        // If the fleet was skipped or failed, nothing below runs against it.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_code = registerDevice(m_sim, QStringLiteral("Portaria"));
        ASSERT_GT(m_code, 0);
        ASSERT_TRUE(snapshot(m_code).GravaFormato(dm(), q9::sim::DeviceMemory::defaultFormat()));
        ASSERT_TRUE(m_registry->reload(m_code));
        // Without this registration, clickLink on the access list link has no window to open; the
        // unregisterSectorDialog call in TearDown undoes it.
        ui::TfrmListaAcesso::registraReenvio(*m_registry, m_kernel, *m_pool, dm(), &m_window);
    }
    void TearDown() override
    {
        // The registration is removed before the base TearDown, so the next test starts without
        // it.
        q9::operations::ui::unregisterSectorDialog(SectorKind::ListaAcesso);
        SimFleetTest::TearDown();
    }

    // Clicks the access list link; inside the window it opens, sends and
    // closes once the send ended. Returns the status the window showed.
    QString sendThroughLink(TfrmEnviaSetores &resend)
    {
        QString shown;
        // A zero-delay timer fires only once an event loop runs, and that loop is the modal one
        // that clickLink below enters. So the lambda finds the access list window as the active
        // modal widget.
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<ui::TfrmListaAcesso *>(QApplication::activeModalWidget());
            EXPECT_NE(form, nullptr);
            // With no window, the lambda returns and shown stays empty, so the caller's string
            // comparison fails instead of crashing.
            if (!form)
                return;
            auto *send = form->findChild<QPushButton *>(QStringLiteral("btnEnviar"));
            auto *status = form->findChild<QLabel *>(QStringLiteral("lblStatus"));
            EXPECT_TRUE(send && send->isVisible());
            send->click();
            // The send button is disabled while a send runs and enabled again at its end. Waiting
            // up to 30 seconds for it makes the status read below the final one, not a text shown
            // midway.
            EXPECT_TRUE(QTest::qWaitFor([&] { return send->isEnabled(); }, 30000));
            shown = status->text();
            // Closing ends the modal loop, so clickLink returns and shown already holds the
            // status.
            form->close();
        });
        resend.clickLink(TfrmEnviaSetores::LinkListaAcesso);
        return shown;
    }

    // This stays -1 until SetUpFleet adds the device.
    int m_sim = -1;
    // This stays 0 until registerDevice succeeds; SetUp requires it to be above 0.
    int m_code = 0;
    q9::test::WindowRecorder m_window;
};

TEST_F(AccessListWindow, LinkIsDoneOnlyAfterASendThatReachedItsEnd)
{
    // The rows below build a schedule chain for one employee. A KV15 row runs 08:00 to 12:00 with
    // days "1", KV09 ties it to the KV11 row "H", KV02 holds the employee with that KV11 key, and
    // KV10 assigns the employee to the device.
    const auto p = dm().InsertReturningKey(
        QStringLiteral("INSERT INTO KV15 (KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS) VALUES (?, ?, ?)"),
        {QTime(8, 0), QTime(12, 0), QStringLiteral("1")}, QStringLiteral("KV15_AT_COD"));
    const auto h = dm().InsertReturningKey(QStringLiteral("INSERT INTO KV11 (KV11_ST_DESCHOR) VALUES (?)"),
                                           {QStringLiteral("H")}, QStringLiteral("KV11_AT_COD"));
    ASSERT_TRUE(p.ok && h.ok);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"),
                             {int(h.value), int(p.value)}));
    const auto e = dm().InsertReturningKey(
        QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_FL_ACESSO, KV02_NR_HORARIO) VALUES (?, 2, ?)"),
        {QStringLiteral("00000000000000000005"), int(h.value)}, QStringLiteral("KV02_AT_COD"));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                             {int(e.value), m_code}));

    TfrmEnviaSetores resend(snapshot(m_code));
    // The link is enabled before any send.
    ASSERT_TRUE(resend.linkEnabled(TfrmEnviaSetores::LinkListaAcesso));

    // The schedules fail after the list itself went: the link stays open.
    m_server.addFault(m_sim, {q9::sim::SimFault::Refuse, quint16(q9::kernel::protocol::Opcode::EnviaHorarios), 1, 0, 10});
    EXPECT_EQ(sendThroughLink(resend), QStringLiteral("Falha ao enviar Escalas e Horários"));
    // A failed send still marks the link used but not done.
    EXPECT_TRUE(resend.linkUsed(TfrmEnviaSetores::LinkListaAcesso));
    EXPECT_FALSE(resend.linkDone(TfrmEnviaSetores::LinkListaAcesso));

    // A second click in the same re-send window completes, and only then does the link count as
    // done.
    EXPECT_EQ(sendThroughLink(resend), QStringLiteral("Concluído"));
    EXPECT_TRUE(resend.linkDone(TfrmEnviaSetores::LinkListaAcesso));
}

// The siren dialog starts from an empty item and enables OK only once a day is checked; the check
// shows up in item().Dias. The block dialog enables OK only when its start date is not after its
// end, and fim() returns the end date.
TEST(AccessDialogs, OkFollowsTheirRules)
{
    TItemAciona none;
    ui::TfrmAddSirene sirene(none);
    EXPECT_FALSE(sirene.okEnabled()); // no day chosen
    sirene.dia(7)->setChecked(true);
    EXPECT_TRUE(sirene.okEnabled());
    EXPECT_TRUE(sirene.item().Dias[7]);

    ui::TfrmEdtBloqueio bloqueio(true, QDate(2024, 5, 10), QDate(2024, 5, 1));
    EXPECT_FALSE(bloqueio.okEnabled()); // starts after it ends
    ui::TfrmEdtBloqueio valido(true, QDate(2024, 5, 1), QDate(2024, 5, 10));
    EXPECT_TRUE(valido.okEnabled());
    EXPECT_EQ(valido.fim(), QDate(2024, 5, 10));
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication is created before any test runs, since the windows above need it.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
