#include "app/ui/mainmenus.h"

#include "app/programcore.h"
#include "app/ui/deviceselection.h"
#include "device/deviceregistry.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace q9::app::ui {

namespace {

// The window behind this item comes later: hidden until it exists.
void addPending(QMenu *menu, const QString &caption)
{
    menu->addAction(caption)->setVisible(false);
}

} // namespace

MainMenus::MainMenus(QMainWindow &window, ProgramCore &core, const DeviceMenuPolicy &policy,
                     const DeviceSelection &selection)
    : QObject(&window), m_core(core), m_policy(policy), m_selection(selection)
{
    buildMenuBar(window);
    m_deviceMenu = new QMenu(&window);
    m_deviceMenu->setObjectName(QStringLiteral("ppRelogio"));
}

void MainMenus::buildMenuBar(QMainWindow &window)
{
    QMenu *arquivo = window.menuBar()->addMenu(QStringLiteral("Arquivo"));
    addPending(arquivo, QStringLiteral("Opções"));
    QAction *conexao = arquivo->addAction(QStringLiteral("Conexão com Banco"));
    conexao->setObjectName(QStringLiteral("mnConexaoBanco"));
    connect(conexao, &QAction::triggered, this, &MainMenus::conexaoBancoRequested);
    m_advancedOnly << conexao;
    QMenu *coletar = arquivo->addMenu(QStringLiteral("Coletar registros"));
    QAction *todos = coletar->addAction(QStringLiteral("Coletar todos agora"));
    todos->setObjectName(QStringLiteral("mnColetarTodos"));
    connect(todos, &QAction::triggered, this, &MainMenus::coletarTodosRequested);
    m_agendar = coletar->addAction(QStringLiteral("Agendar coletas..."));
    m_agendar->setObjectName(QStringLiteral("mnAgendarColetas"));
    connect(m_agendar, &QAction::triggered, this, &MainMenus::agendarColetasRequested);
    addPending(arquivo, QStringLiteral("Firmware Upgrade"));
    addPending(arquivo, QStringLiteral("Bloquear Acesso"));
    arquivo->addSeparator();
    m_fechar = arquivo->addAction(QStringLiteral("Fechar"));
    m_fechar->setObjectName(QStringLiteral("mnFechar"));
    m_fechar->setEnabled(false);
    connect(m_fechar, &QAction::triggered, this, &MainMenus::fecharRequested);

    QMenu *cadastros = window.menuBar()->addMenu(QStringLiteral("Cadastros"));
    QAction *empresas = cadastros->addAction(QStringLiteral("Empresas"));
    connect(empresas, &QAction::triggered, this, &MainMenus::empresasRequested);
    QAction *funcionarios = cadastros->addAction(QStringLiteral("Funcionários"));
    funcionarios->setObjectName(QStringLiteral("mnFuncionarios"));
    connect(funcionarios, &QAction::triggered, this, &MainMenus::funcionariosRequested);
}

void MainMenus::setAdvancedMode(bool on)
{
    for (QAction *a : std::as_const(m_advancedOnly))
        a->setVisible(on);
}

void MainMenus::setAgendarEnabled(bool on)
{
    m_agendar->setEnabled(on);
}

void MainMenus::setFecharEnabled(bool on)
{
    m_fechar->setEnabled(on);
}

QMenu *MainMenus::deviceMenu()
{
    m_deviceMenu->clear();
    const device::DeviceRegistry *registry = m_core.registry();
    const device::TThreadData *rec = registry ? registry->record(m_selection.focusedCode()) : nullptr;
    if (rec)
        buildDeviceMenu(m_policy.menu(DeviceFacts::from(*rec),
                                      SelectionFacts::from(*registry, m_selection.selectedCodes())));
    return m_deviceMenu;
}

void MainMenus::showDeviceMenu(const QPoint &globalPos)
{
    if (!m_devicesLoaded || m_selection.selectedCodes().isEmpty())
        return;
    deviceMenu()->popup(globalPos);
}

void MainMenus::addCommand(QMenu *menu, const DeviceMenuState &state, DeviceCommand command)
{
    const MenuItemState s = state.item(command);
    if (!s.visible)
        return;
    QAction *a = menu->addAction(s.caption);
    a->setEnabled(s.enabled);
    a->setObjectName(QStringLiteral("pp%1").arg(int(command)));
    connect(a, &QAction::triggered, this, [this, command] { Q_EMIT commandRequested(command, -1); });
}

QMenu *MainMenus::addSubmenu(const DeviceMenuState &state, DeviceCommand command)
{
    const MenuItemState s = state.item(command);
    if (!s.visible)
        return nullptr;
    QMenu *m = m_deviceMenu->addMenu(s.caption);
    m->setEnabled(s.enabled);
    m->menuAction()->setObjectName(QStringLiteral("pp%1").arg(int(command)));
    return m;
}

void MainMenus::buildDeviceMenu(const DeviceMenuState &state)
{
    if (state.reduced) {
        // A selected device is collecting: only a new device may be added.
        const MenuItemState s = state.item(DeviceCommand::NovoEquipamento);
        if (s.visible) {
            QAction *a = m_deviceMenu->addAction(s.caption);
            a->setEnabled(s.enabled);
            connect(a, &QAction::triggered, this, &MainMenus::novoEquipamentoRequested);
        }
        return;
    }
    if (QMenu *prioridade = addSubmenu(state, DeviceCommand::Prioridade)) {
        for (int p = 0; p < int(state.priorities.size()); ++p) {
            const MenuItemState &s = state.priorities[p];
            if (!s.visible)
                continue;
            QAction *a = prioridade->addAction(s.caption);
            a->setCheckable(true);
            a->setChecked(s.checked);
            a->setEnabled(s.enabled);
            connect(a, &QAction::triggered, this, [this, p] { Q_EMIT commandRequested(DeviceCommand::Prioridade, p); });
        }
    }
    addCommand(m_deviceMenu, state, DeviceCommand::ReceberInformacoes);
    if (QMenu *bip = addSubmenu(state, DeviceCommand::Bip)) {
        addCommand(bip, state, DeviceCommand::BipLiberado);
        addCommand(bip, state, DeviceCommand::BipNegado);
    }
    if (QMenu *dataHora = addSubmenu(state, DeviceCommand::DataHora))
        addCommand(dataHora, state, DeviceCommand::DataHoraAtual);
    addCommand(m_deviceMenu, state, DeviceCommand::RecuperarRegistros);
    addCommand(m_deviceMenu, state, DeviceCommand::ColetarRegistros);
    addCommand(m_deviceMenu, state, DeviceCommand::SalvarImagemUsb);
    addCommand(m_deviceMenu, state, DeviceCommand::CarregarImagemUsb);
    m_deviceMenu->addSeparator();
    addCommand(m_deviceMenu, state, DeviceCommand::Velocidade);
    addCommand(m_deviceMenu, state, DeviceCommand::Alterar);
    addCommand(m_deviceMenu, state, DeviceCommand::Conexao);
    addCommand(m_deviceMenu, state, DeviceCommand::ResultadoUltimaOperacao);
    addCommand(m_deviceMenu, state, DeviceCommand::Ativacao);
    addCommand(m_deviceMenu, state, DeviceCommand::Excluir);
}

} // namespace q9::app::ui
