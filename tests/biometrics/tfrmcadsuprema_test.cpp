// "Cadastro de digitais" with the emulated USB reader and a real database, on
// the offscreen platform.
#include "biometrics/emulatedfingerprintreader.h"
#include "biometrics/ui/tfrmcadsuprema.h"
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "device/devicetesthelpers.h"
#include "kernel/templatestore.h"
#include "wizard/notifiertest.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <gtest/gtest.h>

using namespace q9::biometrics;
using q9::test::valueOf;

namespace {

// Used both for the fingers put on the emulated reader and to check the matricula of the decoded
// template.
const QString kMatricula = QStringLiteral("00000000000000000007");

// Fixture over the notifier and database base; every test builds its own dialog and reader.
class CadSupremaWindow : public q9::test::NotifierDatabaseTest
{
protected:
    template <typename T>
    static T *child(QWidget &w, const char *name)
    {
        // Returns nullptr when no child of type T has that name.
        return w.findChild<T *>(QLatin1String(name));
    }
    // Runs one capture to its end; the verification follows without a pause.
    static bool capture(ui::TfrmCadSuprema &dialog, const std::function<void()> &beforeVerification = {})
    {
        // The spy exists before capturar() starts, since captureFinished may already be emitted by
        // the time wait() would run; the isEmpty check below handles that case.
        QSignalSpy finished(&dialog, &ui::TfrmCadSuprema::captureFinished);
        dialog.capturar();
        // Runs right after capturar() returns, so a test can swap the finger between the capture
        // and its verification.
        if (beforeVerification)
            beforeVerification();
        // Waits up to five seconds only if the signal has not arrived yet; a timeout counts as a
        // failed capture.
        if (finished.isEmpty() && !finished.wait(5000))
            return false;
        // The signal's first argument is whether the capture and its verification succeeded.
        return finished.takeFirst().at(0).toBool();
    }
};

TEST_F(CadSupremaWindow, NoReaderEndsTheDialogWithItsMessage)
{
    // The switch is read when the reader is created, so it is cleared at once to leave the default
    // behaviour for the second call.
    qputenv("VELMARQ9_FINGERPRINT_READER", "none");
    const std::unique_ptr<FingerprintReader> absent = createSystemFingerprintReader();
    qunsetenv("VELMARQ9_FINGERPRINT_READER");
    ASSERT_FALSE(absent) << "a reader would open a modal dialog nobody closes";
    EXPECT_TRUE(createSystemFingerprintReader()) << "without the switch the emulated reader is there";

    // With a null reader, exec() returns Rejected after one box, so no one has to close the
    // dialog.
    ui::TfrmCadSuprema dialog(absent.get(), dm(), nullptr, kMatricula, false);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("Não foi possível iniciar o cadastro"));
}

TEST_F(CadSupremaWindow, SalvarOnlyAfterAVerifiedCaptureOfEnoughQuality)
{
    q9::db::TQ9Options options;
    ASSERT_TRUE(options.LoadOptions(dm()));
    EmulatedFingerprintReader reader;
    // options is passed so that a new minimum quality is written back to both the object and the
    // database.
    ui::TfrmCadSuprema dialog(&reader, dm(), &options, kMatricula, true);
    // No pause between capture and verification, which the helper's callback timing relies on.
    dialog.setPause(0);
    auto *status = child<QLabel>(dialog, "lbStatus");
    auto *quality = child<QLabel>(dialog, "lbQualidade");
    auto *salvar = child<QPushButton>(dialog, "btnSalvar");
    auto *brilho = child<QSlider>(dialog, "tbBrilho");
    auto *minima = child<QSlider>(dialog, "tbQualidade");
    // Initial state: brightness 100 and minimum quality 70 on the sliders.
    EXPECT_EQ(status->text(), QStringLiteral("Clique em capturar"));
    EXPECT_EQ(brilho->value(), 100);
    EXPECT_EQ(minima->value(), 70);

    // Nothing on the sensor.
    EXPECT_FALSE(capture(dialog));
    // With no finger placed, the capture itself fails and nothing can be saved.
    EXPECT_EQ(status->text(), QStringLiteral("Falha ao capturar digital"));
    EXPECT_FALSE(salvar->isEnabled());

    // Too dark: the quality is shown in red and nothing can be saved.
    reader.ColocaDedo(kMatricula, 2);
    // At brightness 0 finger 2 reads as quality 50, below the minimum of 70, so the capture is
    // refused as too poor.
    brilho->setValue(0);
    EXPECT_EQ(reader.Brilho(), 0) << "the track bar sets the reader";
    EXPECT_FALSE(capture(dialog));
    EXPECT_EQ(status->text(), QStringLiteral("Pouca qualidade"));
    EXPECT_EQ(quality->text(), QStringLiteral("50"));
    EXPECT_TRUE(quality->styleSheet().contains(QStringLiteral("red")));
    EXPECT_FALSE(salvar->isEnabled());

    // Another finger put down for the verification.
    child<QPushButton>(dialog, "btnPadrao")->click();
    // The default button puts the brightness back to 100 on the reader.
    EXPECT_EQ(reader.Brilho(), 100);
    // Finger 3 goes down between capture and verification, so the two readings disagree and
    // verification fails.
    EXPECT_FALSE(capture(dialog, [&] { reader.ColocaDedo(kMatricula, 3); }));
    EXPECT_EQ(status->text(), QStringLiteral("Falha na verificação"));
    EXPECT_FALSE(salvar->isEnabled());

    // Finger 2 at full brightness passes even after the minimum is raised to 85.
    reader.ColocaDedo(kMatricula, 2);
    minima->setValue(85);
    ASSERT_TRUE(capture(dialog));
    EXPECT_EQ(status->text(), QStringLiteral("Cadastrado com sucesso"));
    EXPECT_TRUE(salvar->isEnabled());
    EXPECT_FALSE(child<QLabel>(dialog, "imgPadrao")->pixmap().isNull());
    EXPECT_FALSE(child<QLabel>(dialog, "imgCadastro")->pixmap().isNull());
    // Moving the quality slider persisted the new minimum in KV00 and in options.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV00_NR_BIOQUALIDADE FROM KV00")).toInt(), 85);
    EXPECT_EQ(options.data().BioQualidade, 85);

    // Salvar accepts the dialog; templateText() then holds an encoded template that decodes back
    // to kMatricula.
    salvar->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto saved = q9::kernel::TemplateStore::decode(dialog.templateText());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->matricula, kMatricula);
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication for the whole run, so it is made before googletest starts.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
