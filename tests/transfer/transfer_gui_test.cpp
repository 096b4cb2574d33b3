// The transfer and error windows over their models, on the offscreen platform.
#include "operations/transfererror.h"
#include "operations/transferwindowmodel.h"
#include "operations/ui/tfrmdados.h"
#include "operations/ui/tfrmerrdesc.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace q9::operations;

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The model opens for device 7, and then the window it shows is the one current() returns.
TEST(TransferWindows, TransferWindowCannotBeClosedWhileATransferRuns)
{
    QWidget mainForm;
    TransferWindowModel model;
    ui::TfrmDados::install(model, &mainForm);

    model.openFor(7);
    settle();
    QPointer<ui::TfrmDados> window = ui::TfrmDados::current();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());

    // While device 7's transfer is open, close() returns false and Escape does not hide the
    // window. The QPointer shows the window was not freed.
    EXPECT_FALSE(window->close());
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());

    // Progresso(30, 120, 0, 0) has no pack counter, so the pack label reads "Somente um pacote"
    // and the pack bar is hidden. The bytes bar spans 120 and stands at 30.
    model.Progresso(30, 120, 0, 0);
    auto *lbBytes = window->findChild<QLabel *>(QStringLiteral("lbBytes"));
    auto *lbPacote = window->findChild<QLabel *>(QStringLiteral("lbPacote"));
    auto *pgbrPack = window->findChild<QProgressBar *>(QStringLiteral("pgbrPack"));
    auto *pgbrBytes = window->findChild<QProgressBar *>(QStringLiteral("pgbrBytes"));
    ASSERT_TRUE(lbBytes && lbPacote && pgbrPack && pgbrBytes);
    EXPECT_EQ(lbBytes->text(), QStringLiteral("Bytes 30 de 120"));
    EXPECT_EQ(lbPacote->text(), QStringLiteral("Somente um pacote"));
    EXPECT_FALSE(pgbrPack->isVisible());
    EXPECT_EQ(pgbrBytes->maximum(), 120);
    EXPECT_EQ(pgbrBytes->value(), 30);

    // Closing the only open transfer frees the window. The event loop is run twice before the
    // QPointer is read, so the removal has taken effect.
    model.closeFor(7);
    settle();
    settle();
    EXPECT_FALSE(window) << "closing frees the window";
    EXPECT_EQ(ui::TfrmDados::current(), nullptr);
}

TEST(TransferWindows, ErrorWindowShowsTheCodeInHex)
{
    ui::TfrmErrDesc dialog;
    auto *code = dialog.findChild<QLabel *>(QStringLiteral("lbErrorCode"));
    auto *desc = dialog.findChild<QPlainTextEdit *>(QStringLiteral("mErrorDesc"));
    ASSERT_TRUE(code && desc);
    EXPECT_EQ(code->text(), QStringLiteral("0x0000"));
    // 26 is 0x1A, shown padded to four upper-case hex digits. The text must equal the one the free
    // function ExibeErro gives for the same code.
    dialog.ExibeErro(26);
    EXPECT_EQ(code->text(), QStringLiteral("0x001A"));
    EXPECT_EQ(desc->toPlainText(), ExibeErro(26).descricao);
    EXPECT_TRUE(desc->isReadOnly());
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication must exist before any widget is built, so it is created ahead of the test
    // runner.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
