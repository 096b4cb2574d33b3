// The list windows of a device offscreen, over a real database and the
// emulator: the re-send window's links open them and count only a send that
// reached the device.
#include "db/tdmmain.h"
#include "devicememory.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "masterdata/funcoes.h"
#include "masterdata/ui/listwindows.h"
#include "masterdata/ui/tfrmferiados.h"
#include "masterdata/ui/tfrmfuncoes.h"
#include "operations/ui/tfrmenviasetores.h"
#include "transfer/simfleet.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::operations::ui::TfrmEnviaSetores;

namespace {

// Opens the functions and holidays list windows through the re-send window's links, offscreen,
// over a database and an emulated device. It checks that a link counts as done only after its
// window's send reached the device. SetUp registers the re-send windows with the fixture's
// registry, kernel, pool and database, and TearDown removes them before the base teardown.
// sendInModal drives the modal window that a link click opens.
class ListWindows : public q9::test::SimFleetTest
{
protected:
    void SetUp() override
    {
        SimFleetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_code = registerDevice(0, QStringLiteral("Portaria"));
        ASSERT_GT(m_code, 0);
        ui::RegistraJanelasDeReenvio({*m_registry, m_kernel, *m_pool, dm(), &m_window});
    }
    void TearDown() override
    {
        ui::RemoveJanelasDeReenvio();
        SimFleetTest::TearDown();
    }
    // Clicks "Enviar" in the modal list window once it shows, waits for the
    // result and closes it; the status text it showed goes to `shown`.
    template<typename Dialog>
    void sendInModal(QString *shown)
    {
        // Queued with a zero delay so that it runs inside the event loop of the modal window that
        // clickLink opens next; it must therefore be called before clickLink.
        QTimer::singleShot(0, [shown] {
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            // An ASSERT here only returns from the lambda, not from the test.
            ASSERT_NE(dialog, nullptr);
            auto *enviar = dialog->template findChild<QPushButton *>(QStringLiteral("btnEnviar"));
            auto *status = dialog->template findChild<QLabel *>(QStringLiteral("stbStatus"));
            ASSERT_TRUE(enviar && status);
            enviar->click();
            // Waits up to 10 seconds for the send to finish before the status is read.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->ocupado(); }, 10000));
            *shown = status->text();
            // Rejecting closes the modal window, and that lets clickLink return.
            dialog->reject();
        });
    }

    int m_code = 0;
    q9::test::WindowRecorder m_window;
};

TEST_F(ListWindows, AReSendLinkIsDoneOnlyAfterItsWindowSentSuccessfully)
{
    TFuncao f;
    f.numero = 1;
    f.mensagem = QStringLiteral("Ronda");
    ASSERT_TRUE(Funcoes::grava(dm(), m_code, f).ok);
    // As after a format: the record knows the device's sectors.
    q9::device::TThreadData rec = snapshot(m_code);
    rec.format = q9::sim::DeviceMemory::defaultFormat();
    TfrmEnviaSetores window(rec);
    ASSERT_TRUE(window.linkEnabled(TfrmEnviaSetores::LinkFuncoes));
    ASSERT_TRUE(window.linkEnabled(TfrmEnviaSetores::LinkFeriados));
    ASSERT_TRUE(window.linkEnabled(TfrmEnviaSetores::LinkMensagens));

    m_server.addFault(0, {q9::sim::SimFault::Refuse, quint16(q9::kernel::protocol::Opcode::EnviaFuncoes), 1, 0,
                          q9::kernel::ErroSetorCheio});
    QString shown;
    sendInModal<ui::TfrmFuncoes>(&shown);
    window.clickLink(TfrmEnviaSetores::LinkFuncoes);
    // The window's status shows the failure together with the device's error description.
    EXPECT_EQ(shown, QStringLiteral("Falha ao enviar funções - ")
                         + q9::kernel::TKernel::DescricaoErro(q9::kernel::ErroSetorCheio));
    // After a refused send the link counts as used but not done.
    EXPECT_TRUE(window.linkUsed(TfrmEnviaSetores::LinkFuncoes));
    EXPECT_FALSE(window.linkDone(TfrmEnviaSetores::LinkFuncoes));
    QList<q9::kernel::SFuncao> onDevice;
    m_server.withMemory(0, [&](q9::sim::DeviceMemory &m) { onDevice = m.funcoes(); });
    EXPECT_TRUE(onDevice.isEmpty());
    // Two rows: the placeholder at 0 and Ronda at 1.
    EXPECT_EQ(Funcoes::lista(dm(), m_code).value.size(), 2) << "the database is as it was";

    // This time the send is expected to reach the device.
    sendInModal<ui::TfrmFuncoes>(&shown);
    window.clickLink(TfrmEnviaSetores::LinkFuncoes);
    EXPECT_EQ(shown, QStringLiteral("Funções enviadas"));
    EXPECT_TRUE(window.linkDone(TfrmEnviaSetores::LinkFuncoes));
    m_server.withMemory(0, [&](q9::sim::DeviceMemory &m) { onDevice = m.funcoes(); });
    EXPECT_EQ(onDevice.size(), 2);

    // Holidays: their own window, their own link.
    sendInModal<ui::TfrmFeriados>(&shown);
    window.clickLink(TfrmEnviaSetores::LinkFeriados);
    EXPECT_EQ(shown, QStringLiteral("Feriados enviados"));
    EXPECT_TRUE(window.linkDone(TfrmEnviaSetores::LinkFeriados));
    // The messages window was never opened, so its link is not done.
    EXPECT_FALSE(window.linkDone(TfrmEnviaSetores::LinkMensagens));
}

} // namespace

int main(int argc, char **argv)
{
    // The QApplication exists before any test builds a widget.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
