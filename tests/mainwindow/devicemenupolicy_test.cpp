/*
 * Tests DeviceMenuPolicy, which decides each device menu item's visibility, enabled state, caption
 * and image. It works from DeviceFacts about the device, SelectionFacts about the selection, the
 * set of commands that have a handler, and advanced mode, and it answers the same questions for
 * shortcuts, double-click, dragging and collecting. kOrder lists every command in menu order, and
 * everything() marks them all available. render() flattens a DeviceMenuState into visible captions
 * joined by "|", with "~" on disabled ones. device() builds facts with code 7 and priority 2. Each
 * test calls setAvailable, and setAdvancedMode where needed, before asking menu(), permite(),
 * duploClique(), permiteArrastar() or recusaColeta().
 */
#include "app/devicemenupolicy.h"
#include "kernel/records.h"

#include <gtest/gtest.h>

using namespace q9::app;
using namespace q9::kernel;

namespace {

// Every item, in menu order, so a rendered menu reads like the menu.
const DeviceCommand kOrder[] = {
    DeviceCommand::Prioridade, DeviceCommand::ReceberInformacoes, DeviceCommand::Bip, DeviceCommand::BipLiberado,
    DeviceCommand::BipNegado, DeviceCommand::MensagensPadrao, DeviceCommand::DataHora,
    DeviceCommand::DataHoraConfiguravel, DeviceCommand::DataHoraAtual, DeviceCommand::RecuperarRegistros,
    DeviceCommand::SalvarImagemUsb, DeviceCommand::CarregarImagemUsb, DeviceCommand::Velocidade,
    DeviceCommand::Digitais, DeviceCommand::SetoresDimensionaveis, DeviceCommand::Funcoes, DeviceCommand::Feriados,
    DeviceCommand::Acionamentos, DeviceCommand::ListaAcesso, DeviceCommand::MensagensEspecificas,
    DeviceCommand::ColetarRegistros, DeviceCommand::ListaUsuarios, DeviceCommand::LiberarCatraca,
    DeviceCommand::Conexao, DeviceCommand::Configuracao, DeviceCommand::Alterar, DeviceCommand::Formatacao,
    DeviceCommand::FormatarEquipamento, DeviceCommand::ReceberFormatacao, DeviceCommand::Controladores,
    DeviceCommand::AcionarRele, DeviceCommand::FacilityCode, DeviceCommand::ResultadoUltimaOperacao,
    DeviceCommand::Ativacao, DeviceCommand::Excluir, DeviceCommand::NovoEquipamento,
};

QSet<DeviceCommand> everything()
{
    // Built from kOrder, so every command listed there has a handler.
    return QSet<DeviceCommand>(std::begin(kOrder), std::end(kOrder));
}

// Visible items by caption; a disabled one is marked "~".
std::string render(const DeviceMenuState &m)
{
    QStringList out;
    // Walking kOrder rather than the state keeps the rendered text in menu order.
    for (const DeviceCommand c : kOrder) {
        const MenuItemState s = m.item(c);
        // Hidden items are left out entirely, while disabled ones still appear with their "~".
        if (s.visible)
            out << s.caption + (s.enabled ? QString() : QStringLiteral("~"));
    }
    return out.join(QLatin1Char('|')).toStdString();
}

// Only these fields vary. Turnstile, collecting and controller fields keep the DeviceFacts
// defaults.
DeviceFacts device(bool active, bool connected, bool confirmed, int model, int commType)
{
    DeviceFacts d;
    d.code = 7;
    d.active = active;
    d.connected = connected;
    d.confirmed = confirmed;
    d.model = model;
    d.commType = commType;
    d.priority = 2;
    return d;
}

} // namespace

TEST(DeviceMenuPolicy, ItemsFollowTheDeviceAndTheSelection)
{
    struct Case
    {
        const char *name;
        DeviceFacts d;
        SelectionFacts sel;
        bool advanced;
        // The whole rendered menu is compared, so any change in order, caption, visibility or
        // enabled state fails the case.
        const char *expected;
    };
    // Same facts as the plain TCP clock but flagged as a turnstile, which adds "Liberar Catraca".
    DeviceFacts turnstile = device(true, true, true, ModeloVornII, ComTcpIp);
    turnstile.turnstile = true;
    // Captions follow state: Ativacao reads "Ativar" for an inactive device and "Desativar" for an
    // active one. Conexao reads "Desconectar" when connected and "Conectar" when not.
    const Case cases[] = {
        {"inactive: only what reactivates or deletes it", device(false, true, true, ModeloVornII, ComTcpIp),
         {1, false, false}, true, "Ativar|Excluir"},
        {"clock over TCP, alone, advanced", device(true, true, true, ModeloVornII, ComTcpIp), {1, false, false}, true,
         "Prioridade|Receber Informações|Bip|Liberado|Negado|Mensagens Padrão|Data e Hora|Configurável|Atual|"
         "Recuperar registros|Salvar imagem do cartucho USB ...|Carregar imagem para o cartucho USB ...~|Digitais|"
         "Setores dimensionáveis|Funções|Feriados|Acionamentos|Lista Acesso|Mensagens Específicas|"
         "Coletar Registros|Lista de usuários~|Desconectar|Configuração|Alterar|Formatação|Formatar equipamento|"
         "Receber formatação|Facility Code~|Resultado da última operação|Desativar|Excluir"},
        {"two selected, normal mode: no single-device dialogs", device(true, true, true, ModeloVornII, ComTcpIp),
         {2, false, false}, false,
         "Receber Informações|Bip|Liberado|Negado|Mensagens Padrão~|Data e Hora|Atual|Recuperar registros|"
         "Salvar imagem do cartucho USB ...|Carregar imagem para o cartucho USB ...~|Digitais~|"
         "Coletar Registros|Lista de usuários~|Formatação~|Formatar equipamento~|Receber formatação~|"
         "Facility Code~|Resultado da última operação|Desativar|Excluir"},
        {"disconnected, unconfirmed", device(true, false, false, ModeloVornII, ComSerial), {1, false, false}, true,
         "Mensagens Padrão~|Carregar imagem para o cartucho USB ...~|Digitais~|Coletar Registros~|"
         "Lista de usuários~|Conectar|Formatação~|Formatar equipamento~|Receber formatação~|Facility Code~|"
         "Resultado da última operação|Desativar|Excluir"},
        {"USB cartridge of an AFD device", device(true, true, true, ModeloAfd, ComUsb), {1, true, false}, true,
         "Prioridade|Receber Informações|Mensagens Padrão~|Carregar imagem para o cartucho USB ...|Digitais|"
         "Setores dimensionáveis~|Funções~|Feriados~|Acionamentos~|Lista Acesso~|Mensagens Específicas~|"
         "Coletar Registros|Lista de usuários|Configuração|Alterar|Formatação~|Formatar equipamento~|"
         "Receber formatação~|Facility Code~|Resultado da última operação|Desativar|Excluir"},
        {"access device over serial", device(true, true, true, ModeloPravo, ComSerial), {1, false, false}, false,
         "Receber Informações|Bip|Liberado|Negado|Mensagens Padrão~|Data e Hora|Configurável|Atual|"
         "Recuperar registros|Carregar imagem para o cartucho USB ...~|Velocidade|Digitais|"
         "Setores dimensionáveis|Funções~|Feriados|Acionamentos~|Lista Acesso|Mensagens Específicas~|"
         "Coletar Registros|Lista de usuários~|Configuração|Alterar|Formatação~|Formatar equipamento~|"
         "Receber formatação~|Facility Code|Resultado da última operação|Desativar|Excluir"},
        {"turnstile alone offers its release", turnstile, {1, false, false}, false,
         "Receber Informações|Bip|Liberado|Negado|Mensagens Padrão|Data e Hora|Configurável|Atual|"
         "Recuperar registros|Salvar imagem do cartucho USB ...|Carregar imagem para o cartucho USB ...~|Digitais|"
         "Setores dimensionáveis|Funções|Feriados|Acionamentos|Lista Acesso|Mensagens Específicas|"
         "Coletar Registros|Lista de usuários~|Liberar Catraca|Configuração|Alterar|Formatação|"
         "Formatar equipamento|Receber formatação|Facility Code~|Resultado da última operação|Desativar|Excluir"},
        {"a collecting device in the selection: the reduced menu", device(true, true, true, ModeloVornII, ComTcpIp),
         {2, false, true}, true, "Novo Equipamento"},
    };
    // A fresh policy per case with every command available, so only the facts, selection and mode
    // differ between rows.
    for (const Case &c : cases) {
        DeviceMenuPolicy policy;
        policy.setAvailable(everything());
        policy.setAdvancedMode(c.advanced);
        const DeviceMenuState m = policy.menu(c.d, c.sel);
        EXPECT_EQ(render(m), c.expected) << c.name;
    }
}

TEST(DeviceMenuPolicy, ConcentratorOffersItsControllersAndRelays)
{
    DeviceFacts d = device(true, true, true, ModeloConcentrador, ComTcpIp);
    // arg(i + 1, 2, 10, '0') pads to two digits, so i = 0 gives "Controlador 01".
    for (int i = 0; i < 8; ++i)
        d.controllerDescription[i] = QStringLiteral("Controlador %1").arg(i + 1, 2, 10, QLatin1Char('0'));
    // Controller 3 is flagged as a turnstile, so its image is 27 while controller 0 keeps 25.
    d.controllerTurnstile[3] = true;
    DeviceMenuPolicy policy;
    policy.setAvailable(everything());
    const DeviceMenuState m = policy.menu(d, {1, false, false});
    EXPECT_TRUE(m.item(DeviceCommand::Controladores).visible);
    EXPECT_TRUE(m.item(DeviceCommand::AcionarRele).visible);
    EXPECT_FALSE(m.item(DeviceCommand::MensagensPadrao).enabled);
    EXPECT_EQ(m.controllers[0].caption, QStringLiteral("Controlador 01"));
    EXPECT_EQ(m.controllers[0].image, 25);
    EXPECT_EQ(m.controllers[3].image, 27);

    d.commType = ComUsb; // no relay over a cartridge
    // Over USB the relay item disappears even with one device selected.
    EXPECT_FALSE(policy.menu(d, {1, true, false}).item(DeviceCommand::AcionarRele).visible);
    // With two devices selected the controllers submenu is hidden.
    EXPECT_FALSE(policy.menu(d, {2, false, false}).item(DeviceCommand::Controladores).visible);
}

TEST(DeviceMenuPolicy, PriorityItemsCheckTheDevicesPriorityAndHideTheTopThree)
{
    DeviceFacts d = device(true, true, true, ModeloVornII, ComTcpIp);
    // Priority 3 should check item 3 only. Items 0 to 3 stay visible and items 4 to 6 are hidden.
    d.priority = 3;
    DeviceMenuPolicy policy;
    policy.setAvailable(everything());
    policy.setAdvancedMode(true);
    const DeviceMenuState m = policy.menu(d, {1, false, false});
    for (int p = 0; p < 7; ++p) {
        EXPECT_EQ(m.priorities[p].checked, p == 3) << p;
        EXPECT_EQ(m.priorities[p].visible, p <= 3) << p;
    }
    EXPECT_EQ(m.priorities[2].caption, QStringLiteral("Baixa (recomendado)"));
    // With the device connected and active, Conexao shows image 22 and Ativacao shows image 31.
    EXPECT_EQ(m.item(DeviceCommand::Conexao).image, 22);
    EXPECT_EQ(m.item(DeviceCommand::Ativacao).image, 31);
}

TEST(DeviceMenuPolicy, CommandsWithoutAHandlerAreHiddenAndSubmenusWithoutChildrenToo)
{
    // Dropping Digitais and all five commands that follow SetoresDimensionaveis in kOrder should
    // hide Digitais and that now empty submenu. Dropping only BipNegado leaves Bip with
    // BipLiberado.
    QSet<DeviceCommand> available = everything();
    available.remove(DeviceCommand::Digitais);
    for (const DeviceCommand c : {DeviceCommand::Funcoes, DeviceCommand::Feriados, DeviceCommand::Acionamentos,
                                  DeviceCommand::ListaAcesso, DeviceCommand::MensagensEspecificas})
        available.remove(c);
    available.remove(DeviceCommand::BipNegado);
    DeviceMenuPolicy policy;
    policy.setAvailable(available);
    const DeviceFacts d = device(true, true, true, ModeloVornII, ComTcpIp);
    const SelectionFacts one{1, false, false};
    const DeviceMenuState m = policy.menu(d, one);
    EXPECT_FALSE(m.item(DeviceCommand::Digitais).visible);
    // SetoresDimensionaveis is still in the available set, so it is hidden only because all of its
    // children are gone.
    EXPECT_FALSE(m.item(DeviceCommand::SetoresDimensionaveis).visible);
    EXPECT_TRUE(m.item(DeviceCommand::Bip).visible);
    EXPECT_FALSE(m.item(DeviceCommand::BipNegado).visible);
    // permite applies the same availability rule as the menu.
    EXPECT_FALSE(policy.permite(DeviceCommand::Digitais, d, one));
    EXPECT_TRUE(policy.permite(DeviceCommand::BipLiberado, d, one));
}

// Shortcuts, double-click and drags ask the same policy as the menu, so a
// collecting device cannot be deleted or re-queried by a key.
TEST(DeviceMenuPolicy, GesturesObeyTheSameRules)
{
    DeviceMenuPolicy policy;
    policy.setAvailable(everything());
    const DeviceFacts ok = device(true, true, true, ModeloVornII, ComTcpIp);
    DeviceFacts collecting = ok;
    collecting.collecting = true;
    const DeviceFacts offline = device(true, false, true, ModeloVornII, ComTcpIp);
    // "busy" is two devices with the third selection flag set, as in the reduced-menu case above.
    // "none" selects nothing.
    const SelectionFacts one{1, false, false}, busy{2, false, true}, none{0, false, false};

    struct Case
    {
        DeviceCommand command;
        DeviceFacts d;
        SelectionFacts sel;
        bool allowed;
    } cases[] = {
        {DeviceCommand::ReceberInformacoes, ok, one, true},          // F5
        {DeviceCommand::ReceberInformacoes, offline, one, false},
        {DeviceCommand::ReceberInformacoes, collecting, one, false},
        {DeviceCommand::Excluir, ok, one, true},                     // Delete
        {DeviceCommand::Excluir, ok, busy, false},
        {DeviceCommand::Excluir, ok, none, false},
        {DeviceCommand::Renomear, ok, one, true},                    // F2
        {DeviceCommand::Renomear, collecting, one, false},
        {DeviceCommand::SelecionarTodos, ok, busy, true},            // Ctrl+A
        {DeviceCommand::Configuracao, offline, one, false},
        {DeviceCommand::NovoEquipamento, ok, busy, true},
        {DeviceCommand::FormatarEquipamento, ok, one, true},
        {DeviceCommand::FormatarEquipamento, device(true, true, false, ModeloVornII, ComTcpIp), one, false},
        // "Digitais": one selected, connected and confirmed.
        {DeviceCommand::Digitais, ok, one, true},
        {DeviceCommand::Digitais, ok, SelectionFacts{2, false, false}, false},
        {DeviceCommand::Digitais, offline, one, false},
        {DeviceCommand::Digitais, device(true, true, false, ModeloVornII, ComTcpIp), one, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(policy.permite(c.command, c.d, c.sel), c.allowed) << int(c.command);

    using DC = DeviceMenuPolicy::DoubleClick;
    // A connected device opens its configuration, and a disconnected one reports Disconnected. A
    // collecting device, or a busy selection, does nothing.
    EXPECT_EQ(policy.duploClique(ok, one), DC::OpenConfiguracao);
    EXPECT_EQ(policy.duploClique(offline, one), DC::Disconnected);
    EXPECT_EQ(policy.duploClique(collecting, one), DC::Nothing);
    EXPECT_EQ(policy.duploClique(ok, busy), DC::Nothing);

    // Dragging is refused for a collecting device.
    EXPECT_TRUE(policy.permiteArrastar(ok, one));
    EXPECT_FALSE(policy.permiteArrastar(collecting, one));
}

TEST(DeviceMenuPolicy, CollectingEveryDeviceJudgesEachDeviceOnItsOwn)
{
    // Unlike the menu, recusaColeta looks at one device's facts alone, so the selection plays no
    // part.
    DeviceMenuPolicy policy;
    policy.setAvailable(everything());
    using R = DeviceMenuPolicy::CollectRefusal;
    struct Case
    {
        const char *name;
        DeviceFacts facts;
        bool collecting;
        R expected;
    };
    const Case cases[] = {
        {"idle and connected", device(true, true, true, ModeloVornV, ComTcpIp), false, R::None},
        {"an unconfirmed device can be collected", device(true, true, false, ModeloVornV, ComTcpIp), false, R::None},
        {"a cartridge", device(true, true, true, ModeloVornV, ComUsb), false, R::None},
        {"collecting", device(true, true, true, ModeloVornV, ComTcpIp), true, R::Collecting},
        {"inactive", device(false, true, true, ModeloVornV, ComTcpIp), false, R::Inactive},
        {"disconnected", device(true, false, true, ModeloVornV, ComTcpIp), false, R::Disconnected},
    };
    // Cases are copied by value so collecting can be set on the copy, since device() has no
    // parameter for it.
    for (Case c : cases) {
        c.facts.collecting = c.collecting;
        EXPECT_EQ(policy.recusaColeta(c.facts), c.expected) << c.name;
    }
    // Without the collection window the command is not offered at all.
    DeviceMenuPolicy without;
    // The device passed below is active, connected and idle, so Unavailable comes from the
    // available set alone.
    without.setAvailable({DeviceCommand::ReceberInformacoes});
    EXPECT_EQ(without.recusaColeta(device(true, true, true, ModeloVornV, ComTcpIp)), R::Unavailable);
}
