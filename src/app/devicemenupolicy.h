#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <map>

namespace q9::device {
class DeviceRegistry;
class TThreadData;
}

namespace q9::app {

// Every entry of the device menu, its submenus and the list's own gestures.
// Values of the items that carry a tag are that tag.
enum class DeviceCommand : int {
    Configuracao = 1,
    Formatacao = 2,            // submenu
    Velocidade = 3,
    Excluir = 4,
    BipLiberado = 5,
    BipNegado = 6,
    DataHoraConfiguravel = 7,
    DataHoraAtual = 8,
    MensagensPadrao = 9,
    Digitais = 10,
    Funcoes = 11,
    Feriados = 12,
    Acionamentos = 13,
    ListaAcesso = 14,
    ColetarRegistros = 15,
    RecuperarRegistros = 16,
    LiberarCatraca = 17,
    Alterar = 18,
    Conexao = 19,              // "Desconectar" / "Conectar"
    AcionarRele = 20,
    MensagensEspecificas = 22,
    SalvarImagemUsb = 23,
    CarregarImagemUsb = 24,
    FormatarEquipamento = 26,
    ReceberFormatacao = 27,
    Ativacao = 28,             // "Desativar" / "Ativar"

    Prioridade = 100,          // submenu of priorities 0-6
    ReceberInformacoes,
    Bip,                       // submenu
    DataHora,                  // submenu
    SetoresDimensionaveis,     // submenu
    FacilityCode,
    Controladores,             // submenu of controllers 0-7
    ListaUsuarios,
    ResultadoUltimaOperacao,
    NovoEquipamento,           // the only item of the reduced menu

    // Gestures of the list that are not menu items.
    Renomear = 200,            // F2 / in-place edit
    SelecionarTodos,           // Ctrl+A
};

inline size_t qHash(DeviceCommand c, size_t seed = 0) { return ::qHash(int(c), seed); }

// What the policy needs of the focused device.
struct DeviceFacts
{
    int code = 0;
    bool connected = false;
    bool active = false;
    bool confirmed = false;
    int model = 0;
    int commType = 0;
    bool turnstile = false;
    int priority = 0;
    bool specificFunctions = false;
    bool collecting = false;
    std::array<QString, 8> controllerDescription{};
    std::array<bool, 8> controllerTurnstile{};

    static DeviceFacts from(const device::TThreadData &rec);
};

// What the policy needs of the selection (the focused device included).
struct SelectionFacts
{
    int count = 0;
    bool anyUsb = false;
    bool anyCollecting = false;

    static SelectionFacts from(const device::DeviceRegistry &registry, const QList<int> &codes);
};

struct MenuItemState
{
    bool visible = false;
    bool enabled = false;
    QString caption;   // translated
    int image = -1;    // index in the menu image set; -1 = none
    bool checked = false;
};

// The device menu for one focused device and selection.
struct DeviceMenuState
{
    bool reduced = false; // a selected device is collecting: only "Novo Equipamento"
    std::map<DeviceCommand, MenuItemState> items;
    std::array<MenuItemState, 7> priorities{};
    std::array<MenuItemState, 8> controllers{};

    // An item absent from the map is hidden and disabled.
    MenuItemState item(DeviceCommand c) const;
};

// The one place that decides what the device menu offers and whether a
// command may run now, for the menu, the shortcuts, double-click and drops
// alike, so no gesture can bypass the "collecting" guard.
class DeviceMenuPolicy
{
public:
    // Commands the program has a window or handler for; the others are hidden.
    void setAvailable(const QSet<DeviceCommand> &commands) { m_available = commands; }
    void setAdvancedMode(bool on) { m_advanced = on; }
    bool advancedMode() const { return m_advanced; }

    DeviceMenuState menu(const DeviceFacts &focused, const SelectionFacts &selection) const;

    // The command's item is visible and enabled (and so is its submenu),
    // and commands that need a connected device have one.
    bool permite(DeviceCommand command, const DeviceFacts &focused, const SelectionFacts &selection) const;

    enum class DoubleClick { Nothing, Disconnected, OpenConfiguracao };
    // Disconnected: the caller shows "O equipamento está desconectado." (kind 5).
    DoubleClick duploClique(const DeviceFacts &focused, const SelectionFacts &selection) const;

    // A drag from the details panel may start (the menu is not reduced and
    // the source can still be read).
    bool permiteArrastar(const DeviceFacts &source, const SelectionFacts &selection) const;

    // Commands that do nothing when the focused device is disconnected.
    static bool exigeConexao(DeviceCommand command);

    // Why one device alone may not be collected now ("Coletar Registros"
    // judged for that device), for the commands that sweep the whole list.
    enum class CollectRefusal { None, Collecting, Inactive, Disconnected, Unavailable };
    CollectRefusal recusaColeta(const DeviceFacts &device) const;

private:
    bool available(DeviceCommand c) const { return m_available.contains(c); }

    QSet<DeviceCommand> m_available;
    bool m_advanced = false;
};

} // namespace q9::app
