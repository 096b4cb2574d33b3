// "Cadastro de imagens" with a fake camera and a real database, on the offscreen platform.
#include "biometrics/photostore.h"
#include "biometrics/ui/tfrmcadfoto.h"
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "fakecamera.h"
#include "support/filedialoganswer.h"
#include "wizard/notifiertest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace q9::biometrics;
using q9::test::countAll;

namespace {

class CadFotoWindow : public q9::test::NotifierDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base SetUp may skip the test or fail fatally, and then database() must not be used,
        // so the photo folder is only made after it succeeded.
        NotifierDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The trailing slash matters: the expected paths are built by plain concatenation, as in
        // m_folder + "Fto_2.bmp".
        m_folder = database().env().userDataDir() + QStringLiteral("Fotos/");
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }
    // Returns a factory rather than a camera, so the dialog creates the device itself; every
    // camera it makes yields an 8x8 red frame, and present decides whether the fake reports a
    // device at all.
    static CameraFactory camera(bool present)
    {
        return [present] {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            return std::make_unique<q9::test::FakeCamera>(image, present);
        };
    }
    // Finds a push button anywhere beneath w by its object name.
    QPushButton *button(QWidget &w, const char *name) { return w.findChild<QPushButton *>(QLatin1String(name)); }

    QString m_folder;
};

TEST_F(CadFotoWindow, CameraCaptureFillsTheGapInTheNumbers)
{
    // Fto_1 and Fto_3 exist as empty files, so the first free number is 2; the capture must fill
    // that gap instead of appending after 3.
    for (const char *name : {"Fto_1.bmp", "Fto_3.bmp"}) {
        QFile f(m_folder + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    PhotoStore store(dm(), m_folder);
    // 9 is the same key that store.Fotos(9) reads back below.
    ui::TfrmCadFoto dialog(store, camera(true), 9);
    dialog.show();
    // Saving stays disabled until there is an image to save.
    EXPECT_FALSE(button(dialog, "btnSalvar")->isEnabled());
    // Starting a present camera both enables saving and turns the start button into the stop
    // button.
    QTest::mouseClick(button(dialog, "btnIniciar"), Qt::LeftButton);
    ASSERT_TRUE(button(dialog, "btnSalvar")->isEnabled());
    EXPECT_EQ(button(dialog, "btnIniciar")->text(), QStringLiteral("Parar câmera"));
    QTest::mouseClick(button(dialog, "btnSalvar"), Qt::LeftButton);
    // Exactly one box, the success message: the folder and the generated name follow a carriage
    // return.
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text,
              QStringLiteral("Imagem gravada com sucesso! A imagem foi armazenada na pasta:\r") + m_folder
                  + QStringLiteral("Fto_2.bmp"));
    // The stored row holds the full path of the new file, not just its name.
    const auto rows = store.Fotos(9);
    ASSERT_EQ(rows.value.size(), 1);
    EXPECT_EQ(rows.value[0].Path, m_folder + QStringLiteral("Fto_2.bmp"));
}

TEST_F(CadFotoWindow, WithoutACameraTheFileRouteStillWorks)
{
    PhotoStore store(dm(), m_folder);
    ui::TfrmCadFoto dialog(store, camera(false), 9);
    dialog.show();
    // Starting with no device shows one error box with an OK button and leaves saving disabled.
    QTest::mouseClick(button(dialog, "btnIniciar"), Qt::LeftButton);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].kind, q9::core::BoxKind::ErrorOk);
    EXPECT_FALSE(button(dialog, "btnSalvar")->isEnabled());

    // The chosen file lies outside the photo folder, which is why saving later asks whether to
    // move it.
    const QString chosen = database().env().path(QStringLiteral("Ana.bmp"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(chosen, "BMP"));
    q9::test::FileDialogSeen seen;
    // The next file dialog answers with chosen and records whether it opened and under which
    // title.
    q9::test::answerNextFileDialog(seen, chosen);
    QTest::mouseClick(button(dialog, "btnJaTenho"), Qt::LeftButton);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.title, QStringLiteral("Selecione a foto que deseja associar ao funcionário"));
    ASSERT_TRUE(button(dialog, "btnSalvar")->isEnabled());
    // Answering No to the move question keeps the file where it is, so the success box names
    // chosen instead of a path in m_folder.
    m_notifier.queueAnswer(q9::core::BoxButton::No);
    QTest::mouseClick(button(dialog, "btnSalvar"), Qt::LeftButton);
    // Three boxes in all: the camera error, the move question and the success message.
    ASSERT_EQ(m_notifier.boxes().size(), 3u);
    EXPECT_EQ(m_notifier.boxes()[1].text, QStringLiteral("Mover Ana.bmp  para pasta padrão Velmar?"));
    EXPECT_EQ(m_notifier.boxes()[2].text, QStringLiteral("Imagem gravada com sucesso!\r") + chosen);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV29")), 1);
    // After a save the button is disabled again until another image is chosen or captured.
    EXPECT_FALSE(button(dialog, "btnSalvar")->isEnabled());
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication alive for the whole run, so it is built before googletest parses
    // its flags and any test runs.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
