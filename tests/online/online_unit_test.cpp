// Display lines, message styles and the bounded online log, without devices.
#include "core/clock.h"
#include "db/tq9options.h"
#include "online/montamensagemdisplay.h"
#include "operations/onlinedemand.h"
#include "online/onlinelog.h"

#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace q9::online {
namespace {

// Checks the device-free parts of the online path: MontaMensagemDisplay and AplicaEstiloMensagem
// build a 32-character display of two 16-character lines from option styles, Saudacao picks the
// greeting, RespostaErro pads error texts, OnlineLog keeps a bounded list of lines, and
// OnlineDemand makes bulk work wait for pending online requests. kTarde is the one instant every
// display case uses, so the time, greeting and date lines can be compared as literal strings.
const QDateTime kTarde(QDate(2024, 3, 14), QTime(15, 42, 10));

TEST(MontaMensagemDisplay, LinesFollowTheirStyles)
{
    struct Case
    {
        int estilo;
        QString propria;
        int decisao;
        QString linha;
    };
    // The lower line is always style 5 with a text longer than 16 characters, so every case also
    // checks that it is cut; the denial case expects the denial text on both lines.
    const Case cases[] = {
        {0, {}, kernel::RespostaEntrada, "Lib. Entrada"},
        {0, {}, kernel::RespostaSaida, "Lib. Saida"},
        {0, {}, kernel::RespostaAmbos, "Lib. Ambos"},
        {1, {}, kernel::RespostaEntrada, "Maria Aparecida da Silva"},
        {2, {}, kernel::RespostaEntrada, "0000000000004567"},
        {3, {}, kernel::RespostaEntrada, "Boa Tarde"},
        {4, {}, kernel::RespostaEntrada, "qui, 14 mar 24"},
        {5, "Bem-vindo", kernel::RespostaEntrada, "Bem-vindo"},
        {1, {}, kernel::RespostaNegado, "Negado"},
    };
    for (const Case &c : cases) {
        db::Q9OptionsData o;
        o.MsgUpStyle = c.estilo;
        o.MsgUp = c.propria;
        o.MsgDownStyle = 5;
        o.MsgDown = QStringLiteral("linha de baixo com mais de 16");
        // The badge has 20 digits and style 2 shows only its last 16.
        const QString texto = MontaMensagemDisplay(c.decisao, QStringLiteral("Maria Aparecida da Silva"), kTarde,
                                                   QStringLiteral("00000000000000004567"), o);
        SCOPED_TRACE(c.linha.toStdString());
        ASSERT_EQ(texto.size(), 32);
        EXPECT_EQ(texto.left(16), c.linha.left(16).leftJustified(16));
        EXPECT_EQ(texto.mid(16), c.decisao == kernel::RespostaNegado ? QStringLiteral("Negado          ")
                                                                     : QStringLiteral("linha de baixo c"));
    }
}

TEST(MontaMensagemDisplay, GreetingsChangeAtNoonAndSixPm)
{
    // Each boundary belongs to the later greeting: 12:00 is already afternoon and 18:00 already
    // evening.
    EXPECT_EQ(Saudacao(QTime(11, 59)), QStringLiteral("Bom Dia"));
    EXPECT_EQ(Saudacao(QTime(12, 0)), QStringLiteral("Boa Tarde"));
    EXPECT_EQ(Saudacao(QTime(17, 59)), QStringLiteral("Boa Tarde"));
    EXPECT_EQ(Saudacao(QTime(18, 0)), QStringLiteral("Boa Noite"));
}

TEST(MontaMensagemDisplay, SpecificMessageStylesReplaceTheFirstLine)
{
    const QString stored = QStringLiteral("Linha um        Linha dois      ");
    const QString badge = QStringLiteral("00000000000000000077");
    // Codes 169, 179 and 189 replace only the first line and keep the stored second one; 190
    // yields an empty string and 0 returns the message unchanged.
    EXPECT_EQ(AplicaEstiloMensagem(169, stored, kTarde, badge), QStringLiteral("15:42 qui  14/03Linha dois      "));
    EXPECT_EQ(AplicaEstiloMensagem(179, stored, kTarde, badge), QStringLiteral("Boa Tarde       Linha dois      "));
    EXPECT_EQ(AplicaEstiloMensagem(189, stored, kTarde, badge), QStringLiteral("0000000000000077Linha dois      "));
    EXPECT_EQ(AplicaEstiloMensagem(190, stored, kTarde, badge), QString());
    EXPECT_EQ(AplicaEstiloMensagem(0, stored, kTarde, badge), stored);
}

TEST(RespostaErro, BothTextsPaddedToALineEach)
{
    const kernel::SResposta r = RespostaErro(kernel::RespostaMensagem, QStringLiteral("Index Pointer"),
                                             QStringLiteral("not found"), 2);
    EXPECT_EQ(r.Decisao, kernel::RespostaMensagem);
    EXPECT_EQ(r.Mensagem, QStringLiteral("Index Pointer   not found       "));
    EXPECT_EQ(r.TempoDisplay, 2);
}

TEST(OnlineLog, KeepsTheLast500Lines)
{
    // The manual clock stays at kTarde, so every line gets the same time prefix and only its text
    // tells it apart.
    core::ManualClock clock(kTarde);
    OnlineLog log(clock);
    QSignalSpy added(&log, &OnlineLog::lineAdded);
    // One write past the 500-line bound drops the oldest line, so the list starts at the second
    // one written.
    for (int i = 1; i <= 501; ++i)
        log.write(QStringLiteral("linha %1").arg(i), CorLog::Azul);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.first(), QStringLiteral("15:42:10:000 - linha 2"));
    EXPECT_EQ(lines.last(), QStringLiteral("15:42:10:000 - linha 501"));
    ASSERT_EQ(added.size(), 501);
    // The third lineAdded argument is false up to the 500th write and true on the 501st, the only
    // write that pushed a line out.
    EXPECT_FALSE(added.at(499).at(2).toBool());
    EXPECT_TRUE(added.at(500).at(2).toBool());
}

TEST(OnlineDemand, BulkWorkWaitsForWaitingRequestsButNotForever)
{
    using namespace std::chrono_literals;
    // The counts are process-wide, so the test needs them at zero first and leaves them at zero
    // when done.
    ASSERT_EQ(operations::OnlineDemand::pending(), 0);
    operations::OnlineDemand::yield(10s); // nothing waits: no wait at all

    operations::OnlineDemand::add(2);
    operations::OnlineDemand::remove(1);
    std::atomic<bool> through{false};
    std::thread bulk([&] {
        operations::OnlineDemand::yield(60s);
        through = true;
    });
    // One request still waits: the bulk writer must be seen waiting, not gone through.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    // Spin until the bulk thread counts as yielding; the flag and the ten-second limit end the
    // loop if it went through or never started waiting.
    while (operations::OnlineDemand::yielding() == 0 && !through && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_EQ(operations::OnlineDemand::yielding(), 1);
    EXPECT_FALSE(through.load()) << "one request still waits";
    // Removing the last pending request wakes the yielding thread, long before its 60 s limit.
    operations::OnlineDemand::remove(1);
    bulk.join(); // released by the last answer, long before its limit
    EXPECT_TRUE(through.load());

    operations::OnlineDemand::add(1);
    // One request stays pending, yet yield returns once its 20 ms limit has passed.
    operations::OnlineDemand::yield(20ms); // a steady stream never stops bulk work
    EXPECT_EQ(operations::OnlineDemand::pending(), 1);
    operations::OnlineDemand::remove(5);
    EXPECT_EQ(operations::OnlineDemand::pending(), 0) << "never below none";
}

} // namespace
} // namespace q9::online
