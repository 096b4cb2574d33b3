// "Atualização de Dados": which links a device's format offers, and what a
// click does with the registered send dialogs. Offscreen, no device needed.
#include "device/tthreaddata.h"
#include "operations/ui/tfrmenviasetores.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace q9::device;
using namespace q9::operations;
using namespace q9::operations::ui;

namespace {

using Link = TfrmEnviaSetores::Link;
// Every link the window has, walked so each enabled state is checked.
constexpr Link kAllLinks[] = {TfrmEnviaSetores::LinkFuncoes, TfrmEnviaSetores::LinkFeriados,
                              TfrmEnviaSetores::LinkAcionamentos,
                              TfrmEnviaSetores::LinkListaAcesso, TfrmEnviaSetores::LinkMensagens};
// Every sector kind; TearDown unregisters them all, because registration outlives the window and
// would leak into the next test.
constexpr SectorKind kAllKinds[] = {SectorKind::Funcoes, SectorKind::FuncoesEspecificas,
                                    SectorKind::Feriados, SectorKind::Acionamentos,
                                    SectorKind::ListaAcesso, SectorKind::MensagensEspecificas};

class EnviaSetores : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Code 42 is what each dialog must receive; the description appears in the window title.
        device.code = 42;
        device.description = QStringLiteral("Portaria");
    }
    void TearDown() override
    {
        for (SectorKind kind : kAllKinds)
            unregisterSectorDialog(kind);
    }

    // Each registered kind records its calls and answers as told.
    void registerAll(bool sends = true)
    {
        // Each fake dialog records its kind and the device code, requires a parent widget, and
        // returns `sends` as the outcome of the send.
        for (SectorKind kind : kAllKinds)
            registerSectorDialog(kind, [this, kind, sends](int code, QWidget *parent) {
                calls.append({kind, code});
                EXPECT_TRUE(parent);
                return sends;
            });
    }

    // Sector start addresses; absent sectors stay 0.
    void sectors(std::initializer_list<std::pair<int, quint16>> starts)
    {
        // Writes start addresses into the device format by sector index; a sector left at 0 has
        // its link disabled.
        for (auto [sector, address] : starts)
            device.format.Enderecos[sector] = address;
    }

    TThreadData device;
    QList<QPair<SectorKind, int>> calls;
};

TEST_F(EnviaSetores, LinksFollowTheFormat)
{
    registerAll();
    // Only the functions and access-list sectors have addresses among the linked sectors, so only
    // those two links are enabled.
    sectors({{q9::kernel::SetorFuncoes, 512}, {q9::kernel::SetorListaAcesso, 900},
             {q9::kernel::SetorRegistros, 4000}});
    TfrmEnviaSetores window(device);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Alteração de Dados - [Portaria]"));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);

    const QMap<Link, bool> expected{
        {TfrmEnviaSetores::LinkFuncoes, true},      {TfrmEnviaSetores::LinkFeriados, false},
        {TfrmEnviaSetores::LinkAcionamentos, false}, {TfrmEnviaSetores::LinkListaAcesso, true},
        {TfrmEnviaSetores::LinkMensagens, false}};
    for (Link link : kAllLinks)
        EXPECT_EQ(window.linkEnabled(link), expected.value(link)) << int(link);

    // A disabled link opens nothing, even when called directly.
    window.clickLink(TfrmEnviaSetores::LinkFeriados);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(window.linkUsed(TfrmEnviaSetores::LinkFeriados));
}

TEST_F(EnviaSetores, UnregisteredKindIsDisabled)
{
    registerAll();
    unregisterSectorDialog(SectorKind::Acionamentos);
    unregisterSectorDialog(SectorKind::FuncoesEspecificas);
    // Every sector from 0 to SetorRegistros gets a distinct non-zero address (512, 612, 712, …),
    // so only the registrations decide which links are enabled.
    for (int sector = 0; sector <= q9::kernel::SetorRegistros; ++sector)
        device.format.Enderecos[sector] = quint16(512 + 100 * sector);
    // With specific functions on, the functions link needs the FuncoesEspecificas dialog, which is
    // unregistered, although Funcoes itself is still registered.
    device.configuration.FuncsEspec = true;

    TfrmEnviaSetores window(device);
    EXPECT_FALSE(window.linkEnabled(TfrmEnviaSetores::LinkAcionamentos));
    // Functions of a device with specific functions need that dialog.
    EXPECT_FALSE(window.linkEnabled(TfrmEnviaSetores::LinkFuncoes));
    EXPECT_TRUE(window.linkEnabled(TfrmEnviaSetores::LinkFeriados));
    EXPECT_TRUE(window.linkEnabled(TfrmEnviaSetores::LinkListaAcesso));
    EXPECT_TRUE(window.linkEnabled(TfrmEnviaSetores::LinkMensagens));
}

TEST_F(EnviaSetores, ClickOpensTheKindForTheDeviceAndSuccessMarksDone)
{
    registerAll(true);
    // Registering Feriados again replaces the earlier registration; this dialog reports a failed
    // send.
    registerSectorDialog(SectorKind::Feriados, [this](int code, QWidget *) {
        calls.append({SectorKind::Feriados, code});
        return false;   // the send failed
    });
    sectors({{q9::kernel::SetorFuncoes, 512}, {q9::kernel::SetorFeriados, 700},
             {q9::kernel::SetorRegistros, 4000}});
    device.configuration.FuncsEspec = true;
    TfrmEnviaSetores window(device);
    window.show();

    auto *funcoes = window.findChild<QPushButton *>(QStringLiteral("lnkFuncoes"));
    auto *feriados = window.findChild<QPushButton *>(QStringLiteral("lnkFeriados"));
    ASSERT_TRUE(funcoes && feriados);
    QTest::mouseClick(funcoes, Qt::LeftButton);
    QTest::mouseClick(feriados, Qt::LeftButton);

    ASSERT_EQ(calls.size(), 2);
    // The functions link opened the specific-functions dialog because FuncsEspec is set; both
    // dialogs got device 42.
    EXPECT_EQ(calls[0], qMakePair(SectorKind::FuncoesEspecificas, 42));
    EXPECT_EQ(calls[1], qMakePair(SectorKind::Feriados, 42));
    // A click marks a link used whether or not the send succeeded; done, the purple style and the
    // icon follow only a true result.
    EXPECT_TRUE(window.linkUsed(TfrmEnviaSetores::LinkFuncoes));
    EXPECT_TRUE(window.linkDone(TfrmEnviaSetores::LinkFuncoes));
    EXPECT_TRUE(window.linkUsed(TfrmEnviaSetores::LinkFeriados));
    EXPECT_FALSE(window.linkDone(TfrmEnviaSetores::LinkFeriados));
    EXPECT_TRUE(funcoes->styleSheet().contains(QStringLiteral("purple")));
    auto *imgFuncoes = window.findChild<QLabel *>(QStringLiteral("imgFuncoes"));
    auto *imgFeriados = window.findChild<QLabel *>(QStringLiteral("imgFeriados"));
    ASSERT_TRUE(imgFuncoes && imgFeriados);
    EXPECT_FALSE(imgFuncoes->pixmap().isNull());
    EXPECT_TRUE(imgFeriados->pixmap().isNull());
    // An enabled link that was never clicked stays unused.
    EXPECT_FALSE(window.linkUsed(TfrmEnviaSetores::LinkListaAcesso));
}

} // namespace

// Widgets, including offscreen ones, still need a QApplication before the tests run.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
