// The module dialog over the emulator on 127.0.0.0/8, on the offscreen platform.
#include "core/notifier.h"
#include "discovery/ui/tfrmdsmanager.h"
#include "discovery/ui/tfrmpwtibbo.h"
#include "discovery/dsmfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace q9::discovery;
using q9::dsmsim::DsmModule;
using q9::test::dsmModule;
using ui::TfrmDSManager;

namespace {

// Installs a scripted notifier so that boxes and prompts are recorded and answered from a queue
// instead of blocking the test.
class DsmDialogTest : public q9::test::DsmTest
{
protected:
    void SetUp() override { q9::core::Notifier::install(&m_notifier); }
    // The notifier is removed before the emulator stops, so no later box reaches a notifier that
    // is being destroyed.
    void TearDown() override
    {
        q9::core::Notifier::install(nullptr);
        DsmTest::TearDown();
    }

    // The dialog after its first discovery has ended.
    std::unique_ptr<TfrmDSManager> open(TfrmDSManager::Context context = {})
    {
        // A short listen keeps the first discovery brief. The dialog holds the session by
        // reference, so the session lives in the fixture and outlives it.
        context.listenMs = 300;
        context.advancedMode = true;
        m_session = std::make_unique<DsmSession>(options());
        auto dialog = std::make_unique<TfrmDSManager>(*m_session, context);
        dialog->show();
        QPushButton *refresh = dialog->findChild<QPushButton *>("btnAtualizar");
        // The refresh button is enabled again once discovery has ended, which is the sign used to
        // wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return refresh->isEnabled(); }, 5000));
        return dialog;
    }

    template <typename T>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    static int rowOf(QWidget &dialog, const QString &ip)
    {
        auto *list = child<QListWidget>(dialog, "lstModulos");
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text().startsWith(ip + " - "))
                return i;
        }
        return -1;
    }

    q9::core::ScriptedNotifier m_notifier;
    std::unique_ptr<DsmSession> m_session;
};

} // namespace

TEST_F(DsmDialogTest, ConfiguresTheChosenModuleAndReturnsItsAddress)
{
    add(dsmModule("127.0.0.91", "00-91"));
    DsmModule far = dsmModule("127.0.1.92", "00-92");
    far.name1 = "Longe";
    add(far);
    start();
    TfrmDSManager::Context context;
    context.preselectIp = "127.0.0.91";
    auto dialog = open(context);
    auto *list = child<QListWidget>(*dialog, "lstModulos");
    ASSERT_EQ(list->count(), 2);
    QPushButton *ok = child<QPushButton>(*dialog, "btnOk");

    // A module on another network can be blinked but not chosen.
    list->setCurrentRow(rowOf(*dialog, "127.0.1.92"));
    EXPECT_EQ(list->currentItem()->text(), "127.0.1.92 - Longe/Norte");
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(child<QPushButton>(*dialog, "btnPiscar")->isEnabled());

    list->setCurrentRow(rowOf(*dialog, "127.0.0.91"));
    ASSERT_TRUE(ok->isEnabled());
    // The second tab loads the module's settings, and the test waits for them to arrive.
    child<QTabWidget>(*dialog, "tabs")->setCurrentIndex(1);
    auto *nome = child<QLineEdit>(*dialog, "edtNome1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return nome->text() == QString("Portaria"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, 5000));
    EXPECT_TRUE(child<QCheckBox>(*dialog, "chkDhcp")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*dialog, "chkPorta")->isChecked()); // 1001 is not the standard port
    EXPECT_EQ(child<QLineEdit>(*dialog, "edtPorta")->text(), "1001");

    nome->setText("Entrada");
    // Unchecking the custom port makes the written port the standard 3000, while BR keeps "7".
    child<QCheckBox>(*dialog, "chkPorta")->setChecked(false);
    ok->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->result() == int(QDialog::Accepted); }, 5000));
    EXPECT_EQ(dialog->addFields().IP, "127.0.0.91");
    EXPECT_EQ(dialog->addFields().MAC, "00-91"); // DHCP stays on
    EXPECT_EQ(dialog->addFields().Port, 3000);
    const DsmModule written = m_emulator.module(0);
    EXPECT_EQ(written.settings.value("ON"), "Entrada");
    EXPECT_EQ(written.settings.value("PN"), "3000");
    EXPECT_EQ(written.settings.value("BR"), "7");
    EXPECT_TRUE(m_notifier.boxes().empty());
}

// The ipInUseBy callback reports a device holding the address, so OK shows the message and stops.
TEST_F(DsmDialogTest, OkIsRefusedWhileAnotherDeviceUsesTheAddress)
{
    add(dsmModule("127.0.0.97", "00-97"));
    start();
    TfrmDSManager::Context context;
    context.ipInUseBy = [](const QString &ip) { return ip == "127.0.0.97" ? QString("Doca") : QString(); };
    auto dialog = open(context);
    child<QListWidget>(*dialog, "lstModulos")->setCurrentRow(0);
    QPushButton *ok = child<QPushButton>(*dialog, "btnOk");
    ok->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_notifier.boxes().empty(); }, 5000));
    EXPECT_EQ(m_notifier.boxes().front().text,
              "O IP informado já esta uso em pelo equipamento: \"Doca\"!\r"
              "Você pode desconectar o equipamento com o botão direito.");
    EXPECT_TRUE(dialog->isVisible());
    // No setting write ("S…") or "I" is sent, and the module is never restarted.
    for (const QString &text : sent())
        EXPECT_FALSE(text.startsWith("S") || text == "I") << text.toStdString();
    EXPECT_EQ(m_emulator.module(0).restarts, 0);
}

// A wrong password gives one prompt and one failure box, and the protected panel stays shown.
TEST_F(DsmDialogTest, AsksOnceForThePasswordThenShowsTheProtectedPanel)
{
    DsmModule locked = dsmModule("127.0.0.93", "00-93");
    locked.password = "4321";
    locked.settings["PW"] = "4321";
    add(locked);
    start();
    auto dialog = open();
    auto *list = child<QListWidget>(*dialog, "lstModulos");
    ASSERT_EQ(list->count(), 1);

    list->setCurrentRow(0);
    m_notifier.queueInput(QString("9999"));
    child<QTabWidget>(*dialog, "tabs")->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_notifier.boxes().empty(); }, 5000));
    EXPECT_EQ(m_notifier.boxes().front().text, "Não foi possível autenticar");
    EXPECT_EQ(m_notifier.prompts().size(), 1);
    EXPECT_FALSE(child<QWidget>(*dialog, "pnlProtegido")->isHidden());

    // With the right answer the settings load and the password is kept.
    list->setCurrentRow(-1);
    list->setCurrentRow(0);
    m_notifier.queueInput(QString("4321"));
    child<QTabWidget>(*dialog, "tabs")->setCurrentIndex(0);
    child<QTabWidget>(*dialog, "tabs")->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QLineEdit>(*dialog, "edtSenhaAtual")->text() == QString("4321");
    }, 5000));
    EXPECT_TRUE(child<QCheckBox>(*dialog, "chkSenha")->isChecked());
    EXPECT_TRUE(child<QWidget>(*dialog, "pnlProtegido")->isHidden());
    // The accepted password is kept by the rules for later use.
    EXPECT_EQ(DsmManagerRules::rememberedPassword(), "4321");
}

TEST_F(DsmDialogTest, MudarIpRefusesTheCurrentAddressWithoutSending)
{
    add(dsmModule("127.0.0.94", "00-94"));
    add(dsmModule("127.0.0.95", "00-95"));
    start();
    auto dialog = open();
    auto *list = child<QListWidget>(*dialog, "lstModulos");
    list->setCurrentRow(rowOf(*dialog, "127.0.0.94"));
    // The log is cleared so that only what "Mudar IP" sends is checked.
    m_emulator.clearLog();

    struct Case { const char *typed; const char *box; };
    const Case cases[] = {
        {"127.0.0.94", "Não é permitido usar o IP atual"},
        {"127.0.0.95", "IP está sendo usado por outro equipamento."},
        {"127.0.0.999", "O IP digitado é inválido"},
    };
    for (const Case &c : cases) {
        m_notifier.queueInput(QString(c.typed));
        child<QPushButton>(*dialog, "btnMudarIp")->click();
        // Refusals show their box before click() returns, so no wait is needed.
        ASSERT_FALSE(m_notifier.boxes().empty());
        EXPECT_EQ(m_notifier.boxes().back().text, QString::fromUtf8(c.box));
    }
    EXPECT_TRUE(sent().isEmpty());

    // A free address moves the module; the list is searched again.
    m_notifier.queueInput(QString("127.0.0.96"));
    child<QPushButton>(*dialog, "btnMudarIp")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(*dialog, "127.0.0.96") >= 0; }, 5000));
    EXPECT_EQ(m_notifier.boxes().back().text, "IP alterado para: 127.0.0.96");
    // After the new discovery, the moved module is selected again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentRow() == rowOf(*dialog, "127.0.0.96"); }, 5000));
}

TEST(TfrmPwTibbo, OkOnlyForAConfirmedPassword)
{
    ui::TfrmPwTibbo dialog;
    auto *edit = dialog.findChild<QLineEdit *>("edtNovaSenha");
    auto *confirm = dialog.findChild<QLineEdit *>("edtConfirmaSenha");
    QPushButton *ok = nullptr;
    for (QPushButton *b : dialog.findChildren<QPushButton *>()) {
        if (b->text() == "Ok")
            ok = b;
    }
    ASSERT_TRUE(edit && confirm && ok);
    EXPECT_FALSE(ok->isEnabled());
    // The new-password edit keeps at most 6 characters. OK stays off until the confirmation equals
    // the edit.
    edit->setText("1234567");
    EXPECT_EQ(edit->text(), "123456");
    confirm->setText("12345");
    EXPECT_FALSE(ok->isEnabled());
    confirm->setText("123456");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.password(), "123456");
}

int main(int argc, char **argv)
{
    // The QApplication is created before any test builds a widget, and it lives until all tests
    // have run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
