/*
 * Decides, from snapshots of one focused device and of the selection, which device-menu items are
 * visible and enabled, with what caption and image, and whether a command may run.
 * DeviceFacts::from and SelectionFacts::from copy what is needed from the registry's records; menu
 * builds the whole state from those facts, and permite, recusaColeta and duploClique all go
 * through menu, so every gesture is judged by the same rules. The kEntries table gives each item's
 * caption and submenu and the order in which the menu map is filled. Until setAvailable is given
 * commands, every leaf item stays hidden.
 */
#include "app/devicemenupolicy.h"

#include "core/translate.h"
#include "device/deviceregistry.h"
#include "device/devicemodels.h"
#include "device/tthreaddata.h"
#include "kernel/records.h"

namespace q9::app {

using namespace kernel;

namespace {

// One row of the menu table; an item becomes a submenu only when some other row names it as
// parent.
struct Entry
{
    DeviceCommand command;
    const char *caption;
    DeviceCommand parent; // == command for top-level items
};

// Captions as the menu shows them; the two toggles get theirs by state.
constexpr Entry kEntries[] = {
    {DeviceCommand::Prioridade, "Prioridade", DeviceCommand::Prioridade},
    {DeviceCommand::ReceberInformacoes, "Receber Informações", DeviceCommand::ReceberInformacoes},
    {DeviceCommand::Bip, "Bip", DeviceCommand::Bip},
    {DeviceCommand::BipLiberado, "Liberado", DeviceCommand::Bip},
    {DeviceCommand::BipNegado, "Negado", DeviceCommand::Bip},
    {DeviceCommand::MensagensPadrao, "Mensagens Padrão", DeviceCommand::MensagensPadrao},
    {DeviceCommand::DataHora, "Data e Hora", DeviceCommand::DataHora},
    {DeviceCommand::DataHoraConfiguravel, "Configurável", DeviceCommand::DataHora},
    {DeviceCommand::DataHoraAtual, "Atual", DeviceCommand::DataHora},
    {DeviceCommand::RecuperarRegistros, "Recuperar registros", DeviceCommand::RecuperarRegistros},
    {DeviceCommand::SalvarImagemUsb, "Salvar imagem do cartucho USB ...", DeviceCommand::SalvarImagemUsb},
    {DeviceCommand::CarregarImagemUsb, "Carregar imagem para o cartucho USB ...", DeviceCommand::CarregarImagemUsb},
    {DeviceCommand::Velocidade, "Velocidade", DeviceCommand::Velocidade},
    {DeviceCommand::Digitais, "Digitais", DeviceCommand::Digitais},
    {DeviceCommand::SetoresDimensionaveis, "Setores dimensionáveis", DeviceCommand::SetoresDimensionaveis},
    {DeviceCommand::Funcoes, "Funções", DeviceCommand::SetoresDimensionaveis},
    {DeviceCommand::Feriados, "Feriados", DeviceCommand::SetoresDimensionaveis},
    {DeviceCommand::Acionamentos, "Acionamentos", DeviceCommand::SetoresDimensionaveis},
    {DeviceCommand::ListaAcesso, "Lista Acesso", DeviceCommand::SetoresDimensionaveis},
    {DeviceCommand::MensagensEspecificas, "Mensagens Específicas", DeviceCommand::SetoresDimensionaveis},
    {DeviceCommand::ColetarRegistros, "Coletar Registros", DeviceCommand::ColetarRegistros},
    {DeviceCommand::ListaUsuarios, "Lista de usuários", DeviceCommand::ListaUsuarios},
    {DeviceCommand::LiberarCatraca, "Liberar Catraca", DeviceCommand::LiberarCatraca},
    {DeviceCommand::Conexao, "", DeviceCommand::Conexao},
    {DeviceCommand::Configuracao, "Configuração", DeviceCommand::Configuracao},
    {DeviceCommand::Alterar, "Alterar", DeviceCommand::Alterar},
    {DeviceCommand::Formatacao, "Formatação", DeviceCommand::Formatacao},
    {DeviceCommand::FormatarEquipamento, "Formatar equipamento", DeviceCommand::Formatacao},
    {DeviceCommand::ReceberFormatacao, "Receber formatação", DeviceCommand::Formatacao},
    {DeviceCommand::Controladores, "Controladores", DeviceCommand::Controladores},
    {DeviceCommand::AcionarRele, "Acionar Rele", DeviceCommand::AcionarRele},
    {DeviceCommand::FacilityCode, "Facility Code", DeviceCommand::FacilityCode},
    {DeviceCommand::ResultadoUltimaOperacao, "Resultado da última operação", DeviceCommand::ResultadoUltimaOperacao},
    {DeviceCommand::Ativacao, "", DeviceCommand::Ativacao},
    {DeviceCommand::Excluir, "Excluir", DeviceCommand::Excluir},
};

// Linear scan of kEntries: true when another entry names c as its parent, e.g. Bip with
// BipLiberado and BipNegado; a command with no children, or absent from the table, is not a
// submenu.
bool isSubmenu(DeviceCommand c)
{
    for (const Entry &e : kEntries) {
        if (e.parent == c && e.command != c)
            return true;
    }
    return false;
}

// A command absent from kEntries, such as NovoEquipamento or Renomear, is treated as its own
// parent, i.e. top-level.
DeviceCommand parentOf(DeviceCommand c)
{
    for (const Entry &e : kEntries) {
        if (e.command == c)
            return e.parent;
    }
    return c;
}

bool accessDevice(int model) { return model >= ModeloSenvia && model <= ModeloPravo; } // 6-8

} // namespace

DeviceFacts DeviceFacts::from(const device::TThreadData &rec)
{
    DeviceFacts f;
    f.code = rec.code;
    f.connected = rec.connected;
    f.active = rec.active;
    f.confirmed = rec.confirmed;
    f.model = rec.configuration.Modelo;
    f.commType = rec.commType;
    f.turnstile = rec.fncCatraca();
    f.priority = rec.priority;
    f.specificFunctions = rec.fncFuncoesEspecificas();
    // collecting is read once from the shared atomic flag, so the facts are a snapshot; a
    // collection that starts afterwards is seen only when the facts are rebuilt.
    f.collecting = rec.flags->collecting.load();
    f.controllerDescription = rec.controllerDescription;
    for (int i = 0; i < 8; ++i)
        f.controllerTurnstile[i] = rec.controllers[i].Catraca;
    return f;
}

SelectionFacts SelectionFacts::from(const device::DeviceRegistry &registry, const QList<int> &codes)
{
    SelectionFacts s;
    for (const int code : codes) {
        const device::TThreadData *rec = registry.record(code);
        // Codes without a record are skipped and not counted, so count can be lower than
        // codes.size().
        if (!rec)
            continue;
        ++s.count;
        s.anyUsb = s.anyUsb || rec->commType == ComUsb;
        s.anyCollecting = s.anyCollecting || rec->flags->collecting.load();
    }
    return s;
}

MenuItemState DeviceMenuState::item(DeviceCommand c) const
{
    const auto it = items.find(c);
    return it == items.end() ? MenuItemState{} : it->second;
}

bool DeviceMenuPolicy::exigeConexao(DeviceCommand command)
{
    switch (command) {
    case DeviceCommand::Configuracao:
    case DeviceCommand::FormatarEquipamento:
    case DeviceCommand::ReceberFormatacao:
    case DeviceCommand::Velocidade:
    case DeviceCommand::Alterar:
    case DeviceCommand::MensagensPadrao:
    case DeviceCommand::Digitais:
    case DeviceCommand::AcionarRele:
        return true;
    default:
        return false;
    }
}

DeviceMenuState DeviceMenuPolicy::menu(const DeviceFacts &d, const SelectionFacts &sel) const
{
    DeviceMenuState m;
    // A collecting device in the selection, or the focused one, reduces the menu to a single item;
    // everything else reads as hidden and disabled through DeviceMenuState::item's default.
    if (sel.anyCollecting || d.collecting) {
        m.reduced = true;
        const bool novo = available(DeviceCommand::NovoEquipamento);
        m.items[DeviceCommand::NovoEquipamento] = {novo, novo, core::Translate(QStringLiteral("Novo Equipamento")),
                                                   -1, false};
        return m;
    }

    const bool A = d.active, C = d.connected, F = d.confirmed;
    const int M = d.model, T = d.commType;
    const bool one = sel.count == 1;

    // Visibility and enabling, row by row; later rows refer to earlier ones.
    std::map<DeviceCommand, std::pair<bool, bool>> r;
    // enabled defaults to true, so a row given only visibility is enabled whenever visible.
    auto set = [&r](DeviceCommand c, bool visible, bool enabled = true) { r[c] = {visible, enabled}; };
    // operator[] inserts {false,false} for a command not yet set, so reading a row that comes
    // later gives hidden; rows must stay after the rows they depend on.
    auto vis = [&r](DeviceCommand c) { return r[c].first; };

    set(DeviceCommand::Configuracao, C && one && A);
    set(DeviceCommand::Prioridade, m_advanced && vis(DeviceCommand::Configuracao));
    set(DeviceCommand::ReceberInformacoes, C && A);
    set(DeviceCommand::Bip, C && T != ComUsb && A);
    set(DeviceCommand::BipLiberado, vis(DeviceCommand::Bip));
    set(DeviceCommand::BipNegado, vis(DeviceCommand::Bip));
    set(DeviceCommand::MensagensPadrao, A, C && F && one && !accessDevice(M) && M != ModeloAfd);
    set(DeviceCommand::DataHora, vis(DeviceCommand::Bip));
    set(DeviceCommand::DataHoraConfiguravel, one && vis(DeviceCommand::Bip));
    set(DeviceCommand::DataHoraAtual, vis(DeviceCommand::Bip));
    set(DeviceCommand::RecuperarRegistros, C && F && M != ModeloAfd && A);
    set(DeviceCommand::SalvarImagemUsb, C && !accessDevice(M) && M != ModeloAfd && A);
    set(DeviceCommand::CarregarImagemUsb, A, C && T == ComUsb);
    set(DeviceCommand::Velocidade, C && T == ComSerial && one && A);
    set(DeviceCommand::Digitais, A, one && C && F);
    set(DeviceCommand::Funcoes, A, !accessDevice(M));
    set(DeviceCommand::MensagensEspecificas, A, !accessDevice(M));
    set(DeviceCommand::Acionamentos, A, !accessDevice(M));
    set(DeviceCommand::Feriados, A);
    set(DeviceCommand::ListaAcesso, A);
    set(DeviceCommand::ColetarRegistros, A, C);
    set(DeviceCommand::ListaUsuarios, A, F && M == ModeloAfd && sel.count >= 1);
    set(DeviceCommand::SetoresDimensionaveis, vis(DeviceCommand::Configuracao), F && M != ModeloAfd);
    set(DeviceCommand::LiberarCatraca, one && vis(DeviceCommand::Bip) && d.turnstile && A);
    set(DeviceCommand::Conexao, m_advanced && !sel.anyUsb && A);
    set(DeviceCommand::Alterar, vis(DeviceCommand::Configuracao));
    set(DeviceCommand::Formatacao, A,
        F && vis(DeviceCommand::Configuracao) && M != ModeloSenvia && M != ModeloPravo && M != ModeloAfd);
    set(DeviceCommand::FormatarEquipamento, true);
    set(DeviceCommand::ReceberFormatacao, true);
    set(DeviceCommand::Controladores, one && M == ModeloConcentrador && C && A);
    set(DeviceCommand::AcionarRele, vis(DeviceCommand::Controladores) && T != ComUsb);
    set(DeviceCommand::FacilityCode, A, C && (M == ModeloSenvia || M == ModeloPravo));
    set(DeviceCommand::ResultadoUltimaOperacao, A);
    set(DeviceCommand::Ativacao, true);
    set(DeviceCommand::Excluir, true);

    for (const Entry &e : kEntries) {
        MenuItemState s;
        const auto [visible, enabled] = r[e.command];
        // Submenus are offered by their children; leaves by their handler.
        s.visible = visible && (isSubmenu(e.command) || available(e.command));
        s.enabled = s.visible && enabled;
        s.caption = core::Translate(QString::fromUtf8(e.caption));
        m.items[e.command] = s;
    }
    // A child shows with its submenu and is unreachable when the submenu is
    // disabled; a submenu without a child left is hidden.
    for (const Entry &e : kEntries) {
        // A single pass suffices because every parent named in kEntries is itself top-level.
        if (e.parent == e.command)
            continue;
        MenuItemState &child = m.items[e.command];
        const MenuItemState &parent = m.items[e.parent];
        child.visible = child.visible && parent.visible;
        // E.g. with Formatacao visible but disabled (an unconfirmed device), its two children stay
        // visible but disabled, although their own rows were set to true.
        child.enabled = child.visible && child.enabled && parent.enabled;
    }
    for (const Entry &e : kEntries) {
        if (!isSubmenu(e.command))
            continue;
        bool anyChild = false;
        for (const Entry &c : kEntries)
            anyChild = anyChild || (c.parent == e.command && c.command != e.command && m.items[c.command].visible);
        // A submenu whose children were all hidden is hidden and disabled too; Prioridade and
        // Controladores have no children in kEntries, so they are judged as plain items needing a
        // handler.
        if (!anyChild)
            m.items[e.command].visible = m.items[e.command].enabled = false;
    }

    MenuItemState &conexao = m.items[DeviceCommand::Conexao];
    // Caption and image follow the connection state; Ativacao below does the same with the active
    // flag.
    conexao.caption = core::Translate(C ? QStringLiteral("Desconectar") : QStringLiteral("Conectar"));
    conexao.image = C ? 22 : 23;
    MenuItemState &ativacao = m.items[DeviceCommand::Ativacao];
    ativacao.caption = core::Translate(A ? QStringLiteral("Desativar") : QStringLiteral("Ativar"));
    ativacao.image = A ? 31 : 30;

    // Priority entries follow the Prioridade item; the device's current priority is checked even
    // when its entry is not offered.
    const bool prioridade = m.items[DeviceCommand::Prioridade].visible;
    for (int p = 0; p < 7; ++p) {
        MenuItemState &s = m.priorities[p];
        // The three highest priorities exist but are never offered.
        s.visible = s.enabled = prioridade && p <= 3;
        s.caption = core::Translate(device::NomePrioridade(p));
        s.checked = p == d.priority;
    }
    // All eight controller entries follow the Controladores item, each taking its controller's
    // description and an image chosen by whether that controller is a turnstile.
    const bool controladores = m.items[DeviceCommand::Controladores].visible;
    for (int i = 0; i < 8; ++i) {
        MenuItemState &s = m.controllers[i];
        s.visible = s.enabled = controladores;
        s.caption = d.controllerDescription[i];
        s.image = d.controllerTurnstile[i] ? 27 : 25;
    }
    return m;
}

// The two list gestures are decided first, then an empty selection refuses everything except "Novo
// Equipamento", and only then is the full menu built and consulted.
bool DeviceMenuPolicy::permite(DeviceCommand command, const DeviceFacts &d, const SelectionFacts &sel) const
{
    if (command == DeviceCommand::SelecionarTodos)
        return true;
    if (command == DeviceCommand::Renomear)
        return sel.count >= 1 && !sel.anyCollecting && !d.collecting;
    if (sel.count < 1 && command != DeviceCommand::NovoEquipamento)
        return false;
    const DeviceMenuState m = menu(d, sel);
    const MenuItemState s = m.item(command);
    if (!s.visible || !s.enabled)
        return false;
    const DeviceCommand parent = parentOf(command);
    if (parent != command && !m.item(parent).enabled)
        return false;
    // Last, commands listed in exigeConexao also need the focused device connected.
    return !exigeConexao(command) || d.connected;
}

DeviceMenuPolicy::CollectRefusal DeviceMenuPolicy::recusaColeta(const DeviceFacts &d) const
{
    // The device is judged as if selected alone: count 1, with its own USB and collecting flags
    // standing for the selection's.
    SelectionFacts alone;
    alone.count = 1;
    alone.anyUsb = d.commType == ComUsb;
    alone.anyCollecting = d.collecting;
    if (permite(DeviceCommand::ColetarRegistros, d, alone))
        return CollectRefusal::None;
    // When permite refuses, the first matching reason in this order wins, so a collecting device
    // that is also inactive reports Collecting; Unavailable covers the rest, such as no handler
    // for "Coletar Registros".
    if (d.collecting)
        return CollectRefusal::Collecting;
    if (!d.active)
        return CollectRefusal::Inactive;
    if (!d.connected)
        return CollectRefusal::Disconnected;
    return CollectRefusal::Unavailable;
}

DeviceMenuPolicy::DoubleClick DeviceMenuPolicy::duploClique(const DeviceFacts &d, const SelectionFacts &sel) const
{
    // With nothing selected or a collection under way the double-click does nothing, not even the
    // disconnected notice.
    if (sel.count < 1 || sel.anyCollecting || d.collecting)
        return DoubleClick::Nothing;
    // Disconnection is reported before permite is asked, since permite would only answer false for
    // it.
    if (!d.connected)
        return DoubleClick::Disconnected;
    return permite(DeviceCommand::Configuracao, d, sel) ? DoubleClick::OpenConfiguracao : DoubleClick::Nothing;
}

bool DeviceMenuPolicy::permiteArrastar(const DeviceFacts &source, const SelectionFacts &selection) const
{
    // Same guard as the reduced menu plus an active source; the drop target is judged separately
    // by DropPolicy::recusa.
    return selection.count >= 1 && !selection.anyCollecting && !source.collecting && source.active;
}

} // namespace q9::app
