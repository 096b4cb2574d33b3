/*
 * Implements the device configuration window: eight tab pages of controls over an SConfiguracao, a
 * pair of biometric settings and the employer link, with Send, Receive, Export and Import. The
 * working copy lives in m_cfg and m_bio; each user edit goes through changed, which copies all
 * controls into it, may apply an interlock rule, then refills every control, and the refill
 * recomputes enablement and tab visibility. Device transfers run on workers through
 * DeviceDialog::run, and each ends in finish. At most one window is open at a time, tracked by
 * g_aberto.
 */
#include "devicesetup/ui/tfrmconfig.h"

#include "config/configcodec.h"
#include "core/notifier.h"
#include "core/paths.h"
#include "core/translate.h"
#include "db/ui/filedialog.h"
#include "device/devicemodels.h"
#include "device/deviceregistry.h"
#include "devicesetup/configform.h"
#include "devicesetup/configinterlocks.h"
#include "devicesetup/configsession.h"
#include "kernel/tkernel.h"
#include "masterdata/employeerules.h"
#include "masterdata/employerservice.h"
#include "masterdata/empregadorexchange.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace q9::devicesetup::ui {

using kernel::SConfiguracao;

namespace {

// Translates a UTF-8 literal; page captions, control texts and hints all go through it.
QString T(const char *text)
{
    return core::Translate(QString::fromUtf8(text));
}

QStringList Ts(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << T(t);
    return out;
}

// Sets the object name and returns the same widget, so a widget can be created, named and assigned
// in one expression.
template<typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QComboBox *combo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = named(new QComboBox(parent), name);
    c->addItems(items);
    return c;
}

QSpinBox *spin(QWidget *parent, const char *name, int min, int max)
{
    auto *s = named(new QSpinBox(parent), name);
    s->setRange(min, max);
    return s;
}

// Word-wrapped framed labels, used as the information panels of the first page.
QLabel *panel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = named(new QLabel(text, parent), name);
    l->setWordWrap(true);
    l->setFrameShape(QFrame::StyledPanel);
    return l;
}

void hint(QWidget *w, const char *text)
{
    w->setToolTip(T(text));
}

// Reader modes in index order: loadControls sets a combo's current index from the stored reader
// value and storeControls stores the index back, so this order is the stored encoding.
const QStringList &leitorItems()
{
    static const QStringList items = {QStringLiteral("Desativado"), QStringLiteral("Entrada / Saida"),
                                      QStringLiteral("Entrada"), QStringLiteral("Saida"),
                                      QStringLiteral("Saida / Entrada"), QStringLiteral("Automatico"),
                                      QStringLiteral("Pergunta E/S")};
    return items;
}

// Lists stay untranslated until here so they can be extended first, as Leitor 2 does with
// Sensitivo.
QStringList translated(const QStringList &items)
{
    QStringList out;
    for (const QString &i : items)
        out << core::Translate(i);
    return out;
}

// Maps the GPRS slider position to its caption; positions outside 0..5 are clamped, so 9 shows the
// last caption and -1 the first.
QString nomeGprs(int v)
{
    static const char *const names[] = {"10 minutos", "30 minutos", "1 hora", "6 horas", "12 horas", "24 horas"};
    return T(names[qBound(0, v, 5)]);
}

// Weak pointer to the open window: it becomes null when the window is deleted on close, which lets
// executa create a new one.
QPointer<TfrmConfig> g_aberto;

} // namespace

TfrmConfig::TfrmConfig(const DeviceAccess &access, int deviceCode, bool advancedMode, QWidget *parent)
    : DeviceDialog(access, deviceCode, QStringLiteral("TfrmConfig"), parent), m_advanced(advancedMode)
{
    // Initial values come from the registry copy; the device itself is asked only later, by abre,
    // once the window has been shown.
    const device::TThreadData d = device();
    m_confirmado = d.confirmed;
    m_cfg = configform::Carrega(d.configuration);
    m_bio = {d.configBio, d.configBioEx};
    m_nomeModelo = d.fncNomeModelo();
    // The caption fills the %s placeholder with the device description and serves both as window
    // title and as banner.
    const QString caption = core::TranslateFill(QStringLiteral("Configurações - [%s]"), {d.description});
    setWindowTitle(caption);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(named(new QLabel(caption, this), "lblBanner"));
    m_pages = named(new QTabWidget(this), "pgcConfig");
    // Each page carries a tag, which picks the transfer that Enviar and Receber run (TagConfig,
    // TagBio or TagEmpregador), and a builder that creates its controls.
    struct PageDef
    {
        const char *name;
        const char *caption;
        int tag;
        void (TfrmConfig::*build)(QWidget *);
    };
    // This order fixes the tab indexes used elsewhere: 0 to 3 are the plain configuration pages
    // that allow export and import, 4 and 5 the biometric ones, 6 GPRS and 7 employer, matching
    // the visible array in updatePages.
    const PageDef defs[] = {
        {"tshGeral", "Informações", TagConfig, &TfrmConfig::buildGeral},
        {"tshPerifericos", "Periféricos", TagConfig, &TfrmConfig::buildPerifericos},
        {"tshAcesso", "Acesso", TagConfig, &TfrmConfig::buildAcesso},
        {"tshAvancado", "Avançado", TagConfig, &TfrmConfig::buildAvancado},
        {"tshBiometriaF_FL", "Biometria F ou FL", TagBio, &TfrmConfig::buildBioFFL},
        {"tshBiometria_S", "Biometria S", TagBio, &TfrmConfig::buildBioS},
        {"tshGPRS", "GPRS", TagConfig, &TfrmConfig::buildGprs},
        {"tshMTE", "Empregador", TagEmpregador, &TfrmConfig::buildEmpregador},
    };
    for (const PageDef &def : defs) {
        auto *page = named(new QWidget(m_pages), def.name);
        // The tag is kept as a dynamic property so currentTag can read it back from whichever page
        // is current.
        page->setProperty("tag", def.tag);
        (this->*def.build)(page);
        m_pages->addTab(page, T(def.caption));
        m_pageWidgets << page;
    }
    layout->addWidget(m_pages);

    auto *buttons = new QHBoxLayout;
    addSendReceive(buttons, [this] { enviar(); }, [this] { receber(); });
    // These hints replace the tooltips that addSendReceive has just set.
    hint(m_btnEnviar, "F7 - Envia as configurações para o equipamento.");
    hint(m_btnReceber, "F8 - Recebe as configurações do equipamento.");
    m_btnExportar = named(new QPushButton(T("Exportar"), this), "btnExportar");
    hint(m_btnExportar, "Salva as configurações atuais em arquivo.\rEx: Utilizado para Backup ou envio por email.");
    m_btnImportar = named(new QPushButton(T("Importar"), this), "btnImportar");
    hint(m_btnImportar, "Carrega as configurações de um arquivo.\rObs: As configurações devem ser enviadas para ter efeito.");
    buttons->addWidget(m_btnExportar);
    buttons->addWidget(m_btnImportar);
    layout->addLayout(buttons);
    addStatus(layout);
    connect(m_btnExportar, &QPushButton::clicked, this, &TfrmConfig::exportar);
    connect(m_btnImportar, &QPushButton::clicked, this, &TfrmConfig::importar);
    // Export and import depend on the page index, so every page change recomputes the buttons.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { updateButtons(); });
    // Ctrl+Tab wraps forward: with 8 tabs, index 7 goes to (7 + 1) % 8 = 0.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this), &QShortcut::activated, this,
            [this] { m_pages->setCurrentIndex((m_pages->currentIndex() + 1) % m_pages->count()); });
    // Going back adds count before subtracting, so the modulo never gets a negative: from index 0
    // with 8 tabs, (0 + 8 - 1) % 8 = 7.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this), &QShortcut::activated, this,
            [this] { m_pages->setCurrentIndex((m_pages->currentIndex() + m_pages->count() - 1) % m_pages->count()); });

    // Filled before the device answers, so the window first shows the registry copy; the employer
    // list comes from the database, not the device.
    loadControls();
    loadEmployers();
    // Send and Receive stay off until the first probe's run finishes and setBusy(false) enables
    // them; updateButtons then also needs m_probed and a confirmed device before enabling Enviar.
    m_btnEnviar->setEnabled(false);
    m_btnReceber->setEnabled(false);
    updateButtons();
}

// A second request only raises the window already open and returns nullptr, so callers must handle
// a null result.
TfrmConfig *TfrmConfig::executa(const DeviceAccess &access, int deviceCode, bool advancedMode, QWidget *parent)
{
    if (g_aberto) {
        g_aberto->raise();
        g_aberto->activateWindow();
        return nullptr;
    }
    auto *window = new TfrmConfig(access, deviceCode, advancedMode, parent);
    // Deleted on close, which also makes g_aberto null again.
    window->setAttribute(Qt::WA_DeleteOnClose);
    g_aberto = window;
    window->show();
    return window;
}

void TfrmConfig::showEvent(QShowEvent *event)
{
    DeviceDialog::showEvent(event);
    // m_probed limits the probe to the first show; updateButtons also reads it before enabling
    // Enviar.
    if (!m_probed) {
        m_probed = true;
        // Painted first, then the device is asked.
        QTimer::singleShot(0, this, &TfrmConfig::abre);
    }
}

// The index is a tab index in the defs order of the constructor.
void TfrmConfig::openPage(int index)
{
    m_pages->setCurrentIndex(index);
}

// ---- Pages ------------------------------------------------------------------

void TfrmConfig::buildGeral(QWidget *page)
{
    auto *l = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    m_lblModelo = named(new QLabel(page), "lblModelo");
    m_lblFirmware = named(new QLabel(page), "lblFirmware");
    m_lblModo = named(new QLabel(page), "lblModo");
    m_lblBiometria = named(new QLabel(page), "lblBiometria");
    form->addRow(T("Modelo:"), m_lblModelo);
    form->addRow(T("Firmware:"), m_lblFirmware);
    form->addRow(T("Modo:"), m_lblModo);
    form->addRow(T("Biometria:"), m_lblBiometria);
    l->addLayout(form);
    m_pnlReceber = panel(page, "pnlReceber",
                         T("Para ter acesso a dados deste equipamento é necessário receber as configurações. Após receber "
                           "as configurações você terá certeza que seu equipamento esta comunicando e pronto para "
                           "personalização."));
    m_pnlRegistros = panel(page, "pnlRegistros",
                           T("Existem registros") + QLatin1Char('\n')
                               + T("Encontrados registros no seu equipamento para executar alterações em todas as "
                                   "configurações colete os registros."));
    m_pnlBioDesativado = panel(page, "pnlBioDesativado",
                               T("Módulo biométrico esta desativado") + QLatin1Char('\n')
                                   + T("Seu equipamento não está utilizando a verificação biométrica"));
    m_pnlFirmware = panel(page, "pnlFirmware",
                          T("Novo firmware disponível.") + QLatin1Char('\n')
                              + T("Através da atualização seu equipamento ganha novos recursos. Entre em contato com a velmar."));
    m_pnlBloqueio = panel(page, "pnlBloqueio",
                          T("Período de bloqueio ativo") + QLatin1Char('\n')
                              + T("Este recurso utiliza quase o dobro de memória para lista de acesso."));
    // The texts of the controllers and GPRS panels depend on the record and are set in
    // applyAvailability.
    m_pnlCtrls = panel(page, "pnlCtrls", QString());
    m_pnlGprs = panel(page, "pnlGprs", QString());
    m_pnlExpansao = panel(page, "pnlExpansao",
                          T("Detectada expansão de memória") + QLatin1Char('\n')
                              + T("Seu equipamento possui capacidade de armazenamento ampliada"));
    for (QLabel *p : {m_pnlReceber, m_pnlRegistros, m_pnlBioDesativado, m_pnlFirmware, m_pnlBloqueio, m_pnlCtrls,
                      m_pnlGprs, m_pnlExpansao})
        l->addWidget(p);
    // The records panel stays hidden until the probe or a send reports records on the device;
    // applyAvailability only ever shows it, never hides it.
    m_pnlRegistros->setVisible(false);
    // Clicking the disabled-module panel turns the module on.
    m_pnlBioDesativado->setText(QStringLiteral("<a href=\"leitor3\">%1</a>")
                                    .arg(m_pnlBioDesativado->text().toHtmlEscaped().replace(QLatin1Char('\n'),
                                                                                            QStringLiteral("<br>"))));
    connect(m_pnlBioDesativado, &QLabel::linkActivated, this, [this] {
        m_cfg.Leitor3 = 1;
        changed();
    });
    l->addStretch();
}

void TfrmConfig::buildPerifericos(QWidget *page)
{
    auto *l = new QVBoxLayout(page);
    auto *entrada = named(new QGroupBox(T("Entrada de dados"), page), "gbEntrada");
    m_grpEntrada = entrada;
    auto *ef = new QFormLayout(entrada);
    // The keyboard items depend on the model and are filled anew in loadControls.
    m_cbTeclado = combo(entrada, "cbTeclado", {});
    m_cbLeitor1 = combo(entrada, "cbLeitor1", translated(leitorItems()));
    // Only Leitor 2 has the extra Sensitivo mode, at index 7 after the seven shared modes.
    m_cbLeitor2 = combo(entrada, "cbLeitor2", translated(leitorItems() + QStringList{QStringLiteral("Sensitivo")}));
    m_cbLeitor3 = combo(entrada, "cbLeitor3", translated(leitorItems()));
    ef->addRow(T("Teclado"), m_cbTeclado);
    ef->addRow(T("Leitor 1"), m_cbLeitor1);
    ef->addRow(T("Leitor 2"), m_cbLeitor2);
    ef->addRow(T("Módulo Biométrico"), m_cbLeitor3);
    l->addWidget(entrada);
    for (QComboBox *c : {m_cbTeclado, m_cbLeitor1, m_cbLeitor2, m_cbLeitor3}) {
        // activated fires only on a user choice, not on setCurrentIndex, so loadControls never
        // triggers this interlock; the rule is told the same condition that shows the biometric
        // reader combo.
        connect(c, &QComboBox::activated, this, [this] {
            changed([this](ConfigInterlocks &i) { return i.leitorAlterado(m_cfg.Biometria != 5); });
        });
    }

    const QStringList base = Ts({"Desativado", "Sirene", "Somente Entrada", "Somente Saída", "Ambos"});
    auto *reles = new QHBoxLayout;
    // Relay item lists differ: relays 1 to 3 add Lista de Acesso, relay 2 also Pictograma, relay 4
    // Cofre. So on relay 1 index 5 is Lista de Acesso, on relay 4 it is Cofre, and the combo index
    // is not the stored status; configform::IndiceRele and StatusDoIndice translate between them.
    for (int r = 0; r < 5; ++r) {
        auto *g = new QGroupBox(QStringLiteral("Rele%1").arg(r + 1), page);
        g->setObjectName(QStringLiteral("gbRele%1").arg(r + 1));
        m_grpRele[r] = g;
        auto *gl = new QVBoxLayout(g);
        QStringList items = base;
        if (r <= 2)
            items << T("Lista de Acesso");
        if (r == 1)
            items << T("Pictograma");
        if (r == 3)
            items << T("Cofre");
        m_cbRele[r] = new QComboBox(g);
        m_cbRele[r]->setObjectName(QStringLiteral("cbRele%1").arg(r + 1));
        m_cbRele[r]->addItems(items);
        m_rbNa[r] = new QRadioButton(T("Modo NA"), g);
        m_rbNa[r]->setObjectName(QStringLiteral("rbNa%1").arg(r + 1));
        hint(m_rbNa[r], "Modo NA significa que o rele fica normalmente aberto");
        m_rbNf[r] = new QRadioButton(T("Modo NF"), g);
        m_rbNf[r]->setObjectName(QStringLiteral("rbNf%1").arg(r + 1));
        hint(m_rbNf[r], "Modo NF significa que o rele fica normalmente fechado");
        // The button group keeps NA and NF exclusive inside each relay box, as the five boxes
        // share one parent page.
        auto *group = new QButtonGroup(g);
        group->addButton(m_rbNa[r]);
        group->addButton(m_rbNf[r]);
        m_spTempo[r] = new QSpinBox(g);
        m_spTempo[r]->setObjectName(QStringLiteral("spTempo%1").arg(r + 1));
        m_spTempo[r]->setRange(1, 255);
        gl->addWidget(m_cbRele[r]);
        gl->addWidget(m_rbNa[r]);
        gl->addWidget(m_rbNf[r]);
        gl->addWidget(new QLabel(T("Tempo:"), g));
        gl->addWidget(m_spTempo[r]);
        reles->addWidget(g);
        // Capturing r lets the interlock know which relay changed.
        connect(m_cbRele[r], &QComboBox::activated, this,
                [this, r] { changed([r](ConfigInterlocks &i) { return i.releAlterado(r); }); });
        connect(m_rbNa[r], &QRadioButton::clicked, this, [this] { changed(); });
        connect(m_rbNf[r], &QRadioButton::clicked, this, [this] { changed(); });
        // valueChanged also fires while loadControls sets values; changed ignores those calls
        // through m_loading.
        connect(m_spTempo[r], &QSpinBox::valueChanged, this, [this] { changed(); });
    }
    l->addLayout(reles);

    auto *sensores = new QHBoxLayout;
    // Both sensors have the same layout: an enable check, a door or button choice and one check
    // per relay, stored into Sensor1 and Sensor2.
    for (int s = 0; s < 2; ++s) {
        auto *g = new QGroupBox(QStringLiteral("Sensor%1").arg(s + 1), page);
        g->setObjectName(QStringLiteral("gbSensor%1").arg(s + 1));
        m_grpSensor[s] = g;
        auto *gl = new QVBoxLayout(g);
        m_chkSensor[s] = new QCheckBox(s == 0 ? T("Sensor 1 Ativado") : T("Sensor 2 Ativado"), g);
        m_chkSensor[s]->setObjectName(QStringLiteral("chkSensor%1").arg(s + 1));
        m_rbPorta[s] = new QRadioButton(T("Porta"), g);
        m_rbBotao[s] = new QRadioButton(T("Botao"), g);
        auto *group = new QButtonGroup(g);
        group->addButton(m_rbPorta[s]);
        group->addButton(m_rbBotao[s]);
        gl->addWidget(m_chkSensor[s]);
        gl->addWidget(m_rbPorta[s]);
        gl->addWidget(m_rbBotao[s]);
        for (int r = 0; r < 5; ++r) {
            m_chkSensorRele[s][r] = new QCheckBox(QStringLiteral("Rele%1").arg(r + 1), g);
            hint(m_chkSensorRele[s][r], "O tempo de acionamento será o mesmo na mensagem padrão.");
            gl->addWidget(m_chkSensorRele[s][r]);
            connect(m_chkSensorRele[s][r], &QCheckBox::clicked, this, [this] { changed(); });
        }
        connect(m_chkSensor[s], &QCheckBox::clicked, this, [this] { changed(); });
        connect(m_rbPorta[s], &QRadioButton::clicked, this, [this] { changed(); });
        connect(m_rbBotao[s], &QRadioButton::clicked, this, [this] { changed(); });
        sensores->addWidget(g);
    }
    l->addLayout(sensores);

    auto *hib = named(new QGroupBox(T("Hibernação"), page), "gbHibernacao");
    m_grpHibernacao = hib;
    auto *hl = new QHBoxLayout(hib);
    m_chkAutoOff = named(new QCheckBox(T("Habilitado"), hib), "chkAutoOff");
    m_spAutoOff = spin(hib, "spAutoOff", 1, 255);
    hint(m_spAutoOff, "Segundos de inatividade do equipamento para desligamento.");
    hl->addWidget(m_chkAutoOff);
    hl->addWidget(m_spAutoOff);
    l->addWidget(hib);
    connect(m_chkAutoOff, &QCheckBox::clicked, this, [this] { changed(); });
    connect(m_spAutoOff, &QSpinBox::valueChanged, this, [this] { changed(); });
}

void TfrmConfig::buildAcesso(QWidget *page)
{
    auto *l = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    m_cbLiberacao = combo(page, "cbLiberacao",
                          Ts({"Livre para Todos", "Livre para não cadastrados", "Bloquear não Cadastrados"}));
    form->addRow(T("Liberação dos usuários"), m_cbLiberacao);
    auto *grav = named(new QGroupBox(T("Gravação dos registros"), page), "gbGravacao");
    m_grpGravacao = grav;
    auto *gl = new QVBoxLayout(grav);
    m_cbGravacao = combo(grav, "cbGravacao",
                         Ts({"Gravar Todos", "Gravar Somente Bloqueados", "Gravar Somente Liberados", "Nao Gravar"}));
    gl->addWidget(m_cbGravacao);
    l->addLayout(form);
    l->addWidget(grav);

    auto *apb = named(new QGroupBox(T("Anti-PassBack"), page), "gbApb");
    m_grpApb = apb;
    auto *al = new QVBoxLayout(apb);
    m_chkApb = named(new QCheckBox(T("Habilitado"), apb), "chkApb");
    hint(m_chkApb, "Sistema de controle anti-reentrada em modo offline.");
    m_chkApbEntSai = named(new QCheckBox(T("Modo Entrada/Saída"), apb), "chkApbEntSai");
    hint(m_chkApbEntSai, "Opera revesando liberação de entrada e saída.");
    m_chkApbTempo = named(new QCheckBox(T("Tempo de bloqueio"), apb), "chkApbTempo");
    hint(m_chkApbTempo, "Minutos de bloqueio de reentrada offline.");
    m_spApbTempo = spin(apb, "spApbTempo", 0, 127);
    for (QWidget *w : std::initializer_list<QWidget *>{m_chkApb, m_chkApbEntSai, m_chkApbTempo, m_spApbTempo})
        al->addWidget(w);
    l->addWidget(apb);

    auto *rev = named(new QGroupBox(T("Opções de revista"), page), "gbRevista");
    m_grpRevista = rev;
    auto *rl = new QHBoxLayout(rev);
    m_cbRevista = combo(rev, "cbRevista", Ts({"Desativada", "Percentagem", "Aleatória"}));
    m_spRevista = spin(rev, "spRevista", 5, 100);
    rl->addWidget(m_cbRevista);
    rl->addWidget(m_spRevista);
    l->addWidget(rev);
    l->addStretch();

    connect(m_cbLiberacao, &QComboBox::activated, this, [this] { changed(); });
    connect(m_cbGravacao, &QComboBox::activated, this, [this] { changed(); });
    connect(m_cbRevista, &QComboBox::activated, this, [this] { changed(); });
    connect(m_spRevista, &QSpinBox::valueChanged, this, [this] { changed(); });
    connect(m_chkApb, &QCheckBox::clicked, this, [this] { changed(); });
    connect(m_chkApbEntSai, &QCheckBox::clicked, this, [this] { changed(); });
    // The time check is held in m_apbTempo rather than in m_cfg, which keeps only the spin value;
    // when the check is off, enviarConfiguracao sends ApbTempo as 0.
    connect(m_chkApbTempo, &QCheckBox::clicked, this, [this](bool on) {
        m_apbTempo = on;
        changed();
    });
    connect(m_spApbTempo, &QSpinBox::valueChanged, this, [this] { changed(); });
}

void TfrmConfig::buildAvancado(QWidget *page)
{
    auto *l = new QVBoxLayout(page);
    auto *livre = named(new QGroupBox(T("Padrão Livre"), page), "gbPadraoLivre");
    auto *pl = new QVBoxLayout(livre);
    m_chkLetras = named(new QCheckBox(T("Letras"), livre), "chkLetras");
    m_chkPadraoD = named(new QCheckBox(T("Padrão D"), livre), "chkPadraoD");
    m_chkPadraoT = named(new QCheckBox(T("Padrão T"), livre), "chkPadraoT");
    // The hint ends with the user data directory, where storeControls points the Padrão T file.
    m_chkPadraoT->setToolTip(
        core::Translate(QStringLiteral("Para utilizar este recurso entre em contato com sua revenda Velmar\rCaso você já "
                                       "possuo o arquivo, insira no diretório:\r"))
        + core::Paths::userDataDir());
    m_rbDigitosAuto = named(new QRadioButton(T("Dígitos automáticos"), livre), "rbDigitosAuto");
    m_rbDigitosConfig = named(new QRadioButton(T("Configurar número de dígitos"), livre), "rbDigitosConfig");
    m_cbDigitos = combo(livre, "cbDigitos", {});
    m_lstDigitos = named(new QListWidget(livre), "lstDigitos");
    // Multi-selection toggles each digit on click; the selected positions become m_cfg.Digitos in
    // storeControls.
    m_lstDigitos->setSelectionMode(QAbstractItemView::MultiSelection);
    m_lstDigitos->setFlow(QListView::LeftToRight);
    m_btnLimpaDigitos = named(new QPushButton(T("Limpar"), livre), "btnLimpaDigitos");
    hint(m_btnLimpaDigitos, "Limpar seleção de dígitos.");
    for (QWidget *w : std::initializer_list<QWidget *>{m_chkLetras, m_chkPadraoD, m_chkPadraoT, m_rbDigitosAuto,
                                                         m_rbDigitosConfig, m_cbDigitos})
        pl->addWidget(w);
    pl->addWidget(new QLabel(T("Selecione os dígitos não válidos do cartão"), livre));
    pl->addWidget(m_lstDigitos);
    pl->addWidget(m_btnLimpaDigitos);
    l->addWidget(livre);
    for (QCheckBox *c : {m_chkLetras, m_chkPadraoD, m_chkPadraoT})
        connect(c, &QCheckBox::clicked, this, [this] { changed(); });
    connect(m_rbDigitosAuto, &QRadioButton::clicked, this, [this] { changed(); });
    connect(m_rbDigitosConfig, &QRadioButton::clicked, this, [this] { changed(); });
    connect(m_cbDigitos, &QComboBox::activated, this, [this] { changed(); });
    connect(m_lstDigitos, &QListWidget::itemSelectionChanged, this, [this] { changed(); });
    connect(m_btnLimpaDigitos, &QPushButton::clicked, this, [this] {
        m_cfg.Digitos.clear();
        changed();
    });

    auto *seg = named(new QGroupBox(T("Segurança"), page), "gbSeguranca");
    m_grpSeguranca = seg;
    auto *sl = new QVBoxLayout(seg);
    m_chkSenha = named(new QCheckBox(T("Solicitar senha para ajustes"), seg), "chkSenha");
    m_edtSenha = named(new QLineEdit(seg), "edtSenha");
    // Five characters, the same length the editingFinished check below waits for.
    m_edtSenha->setMaxLength(5);
    m_chkMaster = named(new QCheckBox(T("Ativar Master"), seg), "chkMaster");
    hint(m_chkMaster, "Habilita o acesso ao menu para usuários master.");
    m_chkHideSel = named(new QCheckBox(T("Ocultar dígitos teclados"), seg), "chkHideSel");
    hint(m_chkHideSel, "A posição referente ao dígito não será considerada.");
    for (QWidget *w : std::initializer_list<QWidget *>{m_chkSenha, m_edtSenha, m_chkMaster, m_chkHideSel})
        sl->addWidget(w);
    l->addWidget(seg);
    connect(m_chkSenha, &QCheckBox::clicked, this, [this] { changed(); });
    connect(m_edtSenha, &QLineEdit::textEdited, this, [this] { changed(); });
    // A password is checked only once five characters are typed; a bad one is reported, cleared
    // and stored. A shorter text is left for updateButtons, which keeps Enviar off while
    // VerificaSenha returns an error.
    connect(m_edtSenha, &QLineEdit::editingFinished, this, [this] {
        const QString erro = configform::VerificaSenha(m_edtSenha->text());
        if (m_edtSenha->text().size() == 5 && !erro.isEmpty()) {
            core::fncMensagem(erro, core::BoxKind::InfoOk);
            m_edtSenha->clear();
            changed();
        }
    });

    auto *div = named(new QGroupBox(T("Diversas"), page), "gbDiversas");
    auto *dl = new QVBoxLayout(div);
    m_chkCatInv = named(new QCheckBox(T("Modo catraca Invertida"), div), "chkCatInv");
    m_chkCatDupla = named(new QCheckBox(T("Catraca com duplo acionamento"), div), "chkCatDupla");
    m_chkTouch = named(new QCheckBox(T("Som ao digitar"), div), "chkTouch");
    hint(m_chkTouch, "Ativa som ao pressionar teclas.");
    m_chkSinaliza = named(new QCheckBox(T("Sinalizar 50% da memória ocupada"), div), "chkSinaliza");
    m_chkVisitante = named(new QCheckBox(T("Habilitar visitantes"), div), "chkVisitante");
    hint(m_chkVisitante, "Configura o uso de visitantes na lista de acesso\rUsar este recurso impede o uso do rele 1 na lista.");
    m_chkTrataBloqueio = named(new QCheckBox(T("Tratar período de bloqueio"), div), "chkTrataBloqueio");
    hint(m_chkTrataBloqueio, "Permite informar um período para o bloqueio do colaborador na Lista de Acesso.\rRecurso "
                             "bastante útil em caso de férias\rEsta funcionalidade ocupa quase o dobro de espaço em memória.");
    m_chkFuncsEspec = named(new QCheckBox(T("Habilitar funções específicas"), div), "chkFuncsEspec");
    for (QCheckBox *c : {m_chkCatInv, m_chkCatDupla, m_chkTouch, m_chkSinaliza, m_chkVisitante, m_chkTrataBloqueio,
                         m_chkFuncsEspec}) {
        dl->addWidget(c);
        // Visitante is connected separately below, so its change runs the visitor interlock
        // instead of a plain change.
        if (c != m_chkVisitante)
            connect(c, &QCheckBox::clicked, this, [this] { changed(); });
    }
    connect(m_chkVisitante, &QCheckBox::clicked, this,
            [this] { changed([](ConfigInterlocks &i) { return i.visitantesAlterado(); }); });
    l->addWidget(div);

    auto *bio = named(new QGroupBox(T("Biometria"), page), "gbBiometria");
    auto *bl = new QVBoxLayout(bio);
    m_chkCatBioLib = named(new QCheckBox(T("Biometria Libera ambos os lados"), bio), "chkCatBioLib");
    hint(m_chkCatBioLib, "Ativa liberação da catraca para ambos os lados quando em offline.");
    m_chkServerMatch = named(new QCheckBox(T("Verificar digitais em Online"), bio), "chkServerMatch");
    hint(m_chkServerMatch, "Realiza a verificação da digital em modo Online.");
    m_chkLeitorNotVerif = named(new QCheckBox(T("Leitoras não verificam digital"), bio), "chkLeitorNotVerif");
    m_chkDigitais11 = named(new QCheckBox(T("Bloquear verificação 1 para N"), bio), "chkDigitais11");
    auto *autoOn = named(new QGroupBox(T("AutoOn"), bio), "gbAutoOn");
    hint(autoOn, "Este recurso mantém seu leitor biométrico sempre ligado.");
    m_grpAutoOn = autoOn;
    auto *aol = new QHBoxLayout(autoOn);
    const char *const autoOnNames[3] = {"Desativado", "OffBoard", "OnBoard"};
    for (int i = 0; i < 3; ++i) {
        m_rbAutoOn[i] = new QRadioButton(T(autoOnNames[i]), autoOn);
        m_rbAutoOn[i]->setObjectName(QStringLiteral("rbAutoOn%1").arg(i));
        aol->addWidget(m_rbAutoOn[i]);
        // Every AutoOn choice runs the AutoOn interlock.
        connect(m_rbAutoOn[i], &QRadioButton::clicked, this,
                [this] { changed([](ConfigInterlocks &c) { return c.autoOnAlterado(); }); });
    }
    hint(m_rbAutoOn[2], "Entre em contato com a Velmar para verificar se seu equipamento suporta essa opção.");
    for (QCheckBox *c : {m_chkCatBioLib, m_chkServerMatch, m_chkLeitorNotVerif, m_chkDigitais11}) {
        bl->addWidget(c);
        connect(c, &QCheckBox::clicked, this, [this] { changed(); });
    }
    bl->addWidget(autoOn);
    l->addWidget(bio);

    auto *online = named(new QGroupBox(T("Online"), page), "gbOnline");
    m_grpOnline = online;
    auto *ol = new QFormLayout(online);
    m_spTimeout = spin(online, "spTimeout", 2, 15);
    m_spTimeout->setSuffix(QLatin1Char(' ') + T("segundos"));
    hint(m_spTimeout, "Tempo em segundos que equipamento aguardará por resposta de bilhete online.");
    m_spLatencia = spin(online, "spLatencia", 1, 15);
    m_spLatencia->setSuffix(QLatin1Char(' ') + T("minutos"));
    hint(m_spLatencia, "Tempo em minutos que o equipamento aguardará antes de tentar reconectar ao servidor.");
    ol->addRow(T("Timeout processamento"), m_spTimeout);
    ol->addRow(T("Latência offline"), m_spLatencia);
    l->addWidget(online);
    connect(m_spTimeout, &QSpinBox::valueChanged, this, [this] { changed(); });
    connect(m_spLatencia, &QSpinBox::valueChanged, this, [this] { changed(); });
}

void TfrmConfig::buildBioFFL(QWidget *page)
{
    auto *l = new QFormLayout(page);
    struct Bar
    {
        const char *caption;
        int min, max;
    };
    // Ranges for each bar; the order matches bioValues in loadControls and the SConfigBio fields
    // written in storeControls: verification, identification, enrolment quality, verification
    // quality, brightness, gain.
    const Bar bars[6] = {{"Nível de verificação", 0, 9}, {"Nível de identificação", 0, 9},
                         {"Qualidade de cadastro", 30, 100}, {"Qualidade de verificação", 10, 100},
                         {"Brilho", 16, 1000}, {"Detalhes", 0, 63}};
    for (int i = 0; i < 6; ++i) {
        m_bioBar[i] = new QSlider(Qt::Horizontal, page);
        m_bioBar[i]->setObjectName(QStringLiteral("tbBio%1").arg(i));
        m_bioBar[i]->setRange(bars[i].min, bars[i].max);
        m_bioLabel[i] = new QLabel(page);
        auto *row = new QHBoxLayout;
        row->addWidget(m_bioBar[i]);
        row->addWidget(m_bioLabel[i]);
        l->addRow(T(bars[i].caption), row);
        // The label follows the bar live; these bars are not wired to changed, so their values
        // reach m_bio only the next time storeControls runs.
        connect(m_bioBar[i], &QSlider::valueChanged, m_bioLabel[i], qOverload<int>(&QLabel::setNum));
    }
    m_chkHighSec = named(new QCheckBox(T("Alta segurança"), page), "chkHighSec");
    m_chkSmartCap = named(new QCheckBox(T("Captura inteligente"), page), "chkSmartCap");
    l->addRow(m_chkHighSec);
    l->addRow(m_chkSmartCap);
    auto *padroes = named(new QPushButton(T("Padrões"), page), "btnPadroes");
    auto *menu = new QMenu(padroes);
    const char *const presets[5] = {"Controle de Ponto", "Controle de Acesso", "Smart Card", "Dedo Seco",
                                    "Alta Temperatura"};
    for (int i = 0; i < 5; ++i)
        menu->addAction(T(presets[i]), this, [this, i] { aplicaPadrao(i); });
    padroes->setMenu(menu);
    l->addRow(padroes);
}

void TfrmConfig::buildBioS(QWidget *page)
{
    auto *l = new QFormLayout(page);
    m_rbInterno = named(new QRadioButton(T("Ambiente interno"), page), "rbInterno");
    hint(m_rbInterno, "Permite ajustar seu sensor para luminosidade artificial.");
    m_rbExterno = named(new QRadioButton(T("Ambiente externo"), page), "rbExterno");
    hint(m_rbExterno, "Permite ajustar seu sensor para luminosidade natural.");
    l->addRow(m_rbInterno);
    l->addRow(m_rbExterno);
    const char *const captions[4] = {"Nível de verificação", "Modo rápido", "Qualidade de cadastro", "Sensibilidade"};
    // Lower and upper bound for each of the four bars, in caption order; setValue clamps stored
    // values into them.
    const int ranges[4][2] = {{48, 82}, {48, 54}, {48, 51}, {48, 55}};
    for (int i = 0; i < 4; ++i) {
        m_bioExBar[i] = new QSlider(Qt::Horizontal, page);
        m_bioExBar[i]->setObjectName(QStringLiteral("tbBioEx%1").arg(i));
        m_bioExBar[i]->setRange(ranges[i][0], ranges[i][1]);
        m_bioExLabel[i] = new QLabel(page);
        auto *row = new QHBoxLayout;
        row->addWidget(m_bioExBar[i]);
        row->addWidget(m_bioExLabel[i]);
        l->addRow(T(captions[i]), row);
        connect(m_bioExBar[i], &QSlider::valueChanged, m_bioExLabel[i], qOverload<int>(&QLabel::setNum));
    }
    auto *padrao = named(new QPushButton(T("Mostrar Padrão"), page), "btnMostrarPadrao");
    l->addRow(padrao);
    // Only bioEx goes back to its defaults: storeControls first keeps every other unsaved control
    // value, then loadControls shows the default bars.
    connect(padrao, &QPushButton::clicked, this, [this] {
        storeControls();
        m_bio.bioEx = kernel::SConfigBioEx{};
        loadControls();
    });
}

void TfrmConfig::buildGprs(QWidget *page)
{
    auto *l = new QHBoxLayout(page);
    m_gprs = named(new QSlider(Qt::Horizontal, page), "tbGprs");
    m_gprs->setRange(0, 5);
    m_lblGprs = named(new QLabel(page), "lblGprs");
    l->addWidget(new QLabel(T("Tempo para reconexão"), page));
    l->addWidget(m_gprs);
    l->addWidget(m_lblGprs);
    // The caption follows the slider live; the slider value itself is not stored in m_cfg but read
    // directly by enviarConfiguracao.
    connect(m_gprs, &QSlider::valueChanged, this, [this](int v) { m_lblGprs->setText(nomeGprs(v)); });
}

void TfrmConfig::buildEmpregador(QWidget *page)
{
    auto *l = new QVBoxLayout(page);
    m_lblEmpresa = named(new QLabel(page), "lblEmpresa");
    m_lvEmpresas = named(new QTreeWidget(page), "lvEmpresas");
    m_lvEmpresas->setHeaderLabels({T("Número"), T("Razão Social")});
    m_lvEmpresas->setRootIsDecorated(false);
    m_edtLocal = named(new QLineEdit(page), "edtLocal");
    m_edtLocal->setMaxLength(100);
    l->addWidget(m_lblEmpresa);
    l->addWidget(m_lvEmpresas);
    l->addWidget(new QLabel(T("Local"), page));
    l->addWidget(m_edtLocal);
    // The label shows the name column of the selected company; clearing the selection leaves the
    // previous text.
    connect(m_lvEmpresas, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> sel = m_lvEmpresas->selectedItems();
        if (!sel.isEmpty())
            m_lblEmpresa->setText(sel.first()->text(1));
    });
    // Typed text is filtered by FiltraTextoNome with a limit of 100; setText is called only when
    // filtering changed something.
    connect(m_edtLocal, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString clean = masterdata::FiltraTextoNome(text, 100, true);
        if (clean != text)
            m_edtLocal->setText(clean);
    });
}

// ---- Controls ---------------------------------------------------------------

ConfigFacts TfrmConfig::facts() const
{
    // Collects the inputs of the availability and page rules that are not part of the
    // configuration: the comm type from the live record, and the window's own confirmed, advanced
    // and records-lock flags.
    ConfigFacts f;
    const device::TThreadData d = device();
    f.tipoCom = d.commType;
    f.confirmado = m_confirmado;
    f.advancedMode = m_advanced;
    f.recordsLock = m_recordsLock;
    return f;
}

void TfrmConfig::takeRecord()
{
    // Refreshes the window's state from the current registry record; m_bio is not touched, so
    // callers that need new biometric values set them themselves.
    const device::TThreadData d = device();
    m_confirmado = d.confirmed;
    m_cfg = configform::Carrega(d.configuration);
    // The time check is inferred from the record: any nonzero stored ApbTempo turns it on.
    m_apbTempo = m_cfg.ApbTempo != 0;
    if (m_gprs)
        m_gprs->setValue(qBound(0, d.gprsTime, 5));
    m_nomeModelo = d.fncNomeModelo();
}

void TfrmConfig::loadControls()
{
    // Filling the controls fires their signals; `changed` ignores them meanwhile.
    m_loading = true;
    const SConfiguracao &c = m_cfg;
    // AFD models use a three-item keyboard list, which changes how Teclado maps to a combo index.
    const bool afd = c.Modelo == kernel::ModeloAfd;

    m_lblModelo->setText(m_nomeModelo);
    m_lblFirmware->setText(c.Firmware);
    // Modo 0, 1 and 2 have their own names; any other value shows as OnOff access control.
    m_lblModo->setText(T(c.Modo == 0 ? "Offline" : c.Modo == 1 ? "Online" : c.Modo == 2 ? "OnOff" : "OnOff Ctrl. Acesso"));
    static const char *const bios[] = {"Tipo F", "Tipo FL", "Tipo I", "Tipo S", "Tipo FH"};
    // Biometria 0 to 4 has a name; any other value hides the label, and value 5 also hides the
    // biometric reader combo further down.
    const bool bioNomeada = c.Biometria >= 0 && c.Biometria <= 4;
    m_lblBiometria->setText(bioNomeada ? T(bios[c.Biometria]) : QString());
    m_lblBiometria->setVisible(bioNomeada);

    // The keyboard combo is rebuilt on every load because its items depend on the model.
    m_cbTeclado->clear();
    if (afd) {
        m_cbTeclado->addItems({QStringLiteral("Leitor1"), QStringLiteral("Leitor2"), QStringLiteral("Leitor3")});
        // On AFD the three rows stand for stored values 2, 3 and 4, as storeControls writes them;
        // IndiceTecladoAfd maps the stored value back to a row.
        m_cbTeclado->setCurrentIndex(configform::IndiceTecladoAfd(c.Teclado));
    } else {
        m_cbTeclado->addItems(Ts({"Desativado", "PerguntaES", "Leitor1", "Leitor2", "Leitor3 (somente biometria)",
                                  "Atalho para funções"}));
        m_cbTeclado->setCurrentIndex(c.Teclado);
    }
    // Reader values are used directly as combo indexes, in leitorItems order.
    m_cbLeitor1->setCurrentIndex(c.Leitor1);
    m_cbLeitor2->setCurrentIndex(c.Leitor2);
    m_cbLeitor3->setCurrentIndex(c.Leitor3);
    m_cbLeitor3->setVisible(c.Biometria != 5);
    // Relay combo indexes come from IndiceRele because each relay has its own item list.
    for (int r = 0; r < 5; ++r) {
        m_cbRele[r]->setCurrentIndex(configform::IndiceRele(r, c.Rele[size_t(r)].Status));
        (c.Rele[size_t(r)].NaNf ? m_rbNf[r] : m_rbNa[r])->setChecked(true);
        m_spTempo[r]->setValue(c.Rele[size_t(r)].Tempo);
    }
    const kernel::SSensor *sensores[2] = {&c.Sensor1, &c.Sensor2};
    for (int s = 0; s < 2; ++s) {
        m_chkSensor[s]->setChecked(sensores[s]->Ativo);
        (sensores[s]->Porta ? m_rbPorta[s] : m_rbBotao[s])->setChecked(true);
        for (int r = 0; r < 5; ++r)
            m_chkSensorRele[s][r]->setChecked(sensores[s]->Rele[size_t(r)]);
    }
    m_chkAutoOff->setChecked(c.AutoOff);
    m_spAutoOff->setValue(c.AutoOffTempo);
    // The time spin follows the stored AutoOff flag; a click on the check enables it only after
    // changed has stored the check and reloaded.
    m_spAutoOff->setEnabled(c.AutoOff);

    m_cbLiberacao->setCurrentIndex(c.CtrlAcesso);
    m_cbGravacao->setCurrentIndex(c.CtrlGravacao);
    m_chkApb->setChecked(c.Apb);
    m_chkApbEntSai->setChecked(c.ApbModoEntSai);
    m_chkApbTempo->setChecked(m_apbTempo);
    m_spApbTempo->setValue(c.ApbTempo);
    m_cbRevista->setCurrentIndex(c.RevistaTipo);
    m_spRevista->setValue(c.RevistaPerc);
    // The percentage spin shows only for RevistaTipo 1, Percentagem.
    m_spRevista->setVisible(c.RevistaTipo == 1);

    m_chkLetras->setChecked(c.BarCode.Letras);
    m_chkPadraoD->setChecked(c.BarCode.PadraoD);
    m_chkPadraoT->setChecked(c.BarCode.PadraoT);
    (c.BarCode.DigitosAuto ? m_rbDigitosAuto : m_rbDigitosConfig)->setChecked(true);
    // The digit-count items depend on Padrão T, so the combo is rebuilt before its index is set.
    m_cbDigitos->clear();
    m_cbDigitos->addItems(translated(configform::ItensDigitos(c.BarCode.PadraoT)));
    m_cbDigitos->setCurrentIndex(configform::IndiceDigitos(c));
    m_cbDigitos->setVisible(!c.BarCode.DigitosAuto);
    m_lstDigitos->clear();
    // With automatic digits the list stays empty; otherwise it gets one item per digit, labelled
    // (i + 1) % 10, so a count of 12 shows 1 to 9, 0, 1, 2.
    const int numDigitos = c.BarCode.DigitosAuto ? 0 : configform::DigitosDoIndice(c.BarCode.PadraoT, m_cbDigitos->currentIndex());
    // DigitosSelecionados turns the stored Digitos text into zero-based positions below
    // numDigitos, which select the matching items.
    const QList<int> selecionados = config::DigitosSelecionados(c.Digitos, numDigitos);
    for (int i = 0; i < numDigitos; ++i) {
        auto *item = new QListWidgetItem(QString::number((i + 1) % 10), m_lstDigitos);
        item->setSelected(selecionados.contains(i));
    }
    // The digit list is hidden when Padrão T is on.
    m_lstDigitos->setVisible(!c.BarCode.PadraoT);
    m_chkSenha->setChecked(c.SenhaAtiva);
    // With the option off, text already in the box is kept; otherwise the box shows the stored
    // password, or stays empty when the option is off.
    if (m_edtSenha->text().isEmpty() || c.SenhaAtiva)
        m_edtSenha->setText(c.SenhaAtiva ? c.Senha : QString());
    m_edtSenha->setEnabled(c.SenhaAtiva);
    m_chkMaster->setChecked(c.AtivaMaster);
    m_chkHideSel->setChecked(c.BarCode.HideSel);
    m_chkCatInv->setChecked(c.CatracaInv);
    m_chkCatDupla->setChecked(c.CatracaDupla);
    m_chkTouch->setChecked(c.Touch);
    m_chkSinaliza->setChecked(c.Sinaliza50Per);
    m_chkVisitante->setChecked(c.Visitante);
    m_chkTrataBloqueio->setChecked(c.TrataBloqueio);
    m_chkFuncsEspec->setChecked(c.FuncsEspec);
    m_chkCatBioLib->setChecked(c.CatBioLibAmbos);
    m_chkServerMatch->setChecked(c.ServerMatch);
    m_chkLeitorNotVerif->setChecked(c.LeitorNotVerifDig);
    m_chkDigitais11->setChecked(c.Digitais11);
    // AutoOn is clamped to 0..2 so any stored value still checks one button.
    m_rbAutoOn[qBound(0, c.AutoOn, 2)]->setChecked(true);
    m_spTimeout->setValue(c.ProcOnlineTimeout);
    m_spLatencia->setValue(c.LatenciaOffline);

    const kernel::SConfigBio &b = m_bio.bio;
    const int bioValues[6] = {b.NivelVerif, b.NivelIdent, b.QualCad, b.QualVerif, b.Brightness, b.Gain};
    for (int i = 0; i < 6; ++i) {
        m_bioBar[i]->setValue(bioValues[i]);
        // The label reads the bar back, so a value outside the bar's range shows clamped; a stored
        // Brightness of 5 shows as 16.
        m_bioLabel[i]->setNum(m_bioBar[i]->value());
    }
    m_chkHighSec->setChecked(b.HighSecurity != 0);
    m_chkSmartCap->setChecked(b.SmartCapture != 0);
    const kernel::SConfigBioEx &x = m_bio.bioEx;
    (x.InDoor ? m_rbInterno : m_rbExterno)->setChecked(true);
    const int exValues[4] = {x.NivelVerif, x.FastMode, x.QualCadastro, x.Sensitivity};
    for (int i = 0; i < 4; ++i) {
        m_bioExBar[i]->setValue(exValues[i]);
        m_bioExLabel[i]->setNum(m_bioExBar[i]->value());
    }
    // The GPRS caption comes from the slider, which takeRecord fills from the record.
    m_lblGprs->setText(nomeGprs(m_gprs->value()));
    // m_loading is dropped before applyAvailability, which changes only enablement, visibility and
    // panel texts, not control values.
    m_loading = false;
    applyAvailability();
}

void TfrmConfig::storeControls()
{
    // Copies every control into m_cfg and m_bio, the inverse of loadControls; a field added to one
    // needs the same in the other.
    SConfiguracao &c = m_cfg;
    if (c.Modelo == kernel::ModeloAfd) {
        // The three AFD keyboard rows store 2, 3 and 4; an index of -1 from an empty combo clamps
        // to the first row and stores 2.
        static const int afdTeclado[3] = {2, 3, 4};
        c.Teclado = afdTeclado[qBound(0, m_cbTeclado->currentIndex(), 2)];
    } else {
        c.Teclado = m_cbTeclado->currentIndex();
    }
    c.Leitor1 = m_cbLeitor1->currentIndex();
    c.Leitor2 = m_cbLeitor2->currentIndex();
    c.Leitor3 = m_cbLeitor3->currentIndex();
    // Relay status goes through StatusDoIndice because the item lists differ per relay.
    for (int r = 0; r < 5; ++r) {
        c.Rele[size_t(r)].Status = configform::StatusDoIndice(r, m_cbRele[r]->currentIndex());
        c.Rele[size_t(r)].NaNf = m_rbNf[r]->isChecked() ? 1 : 0;
        c.Rele[size_t(r)].Tempo = m_spTempo[r]->value();
    }
    kernel::SSensor *sensores[2] = {&c.Sensor1, &c.Sensor2};
    for (int s = 0; s < 2; ++s) {
        sensores[s]->Ativo = m_chkSensor[s]->isChecked();
        sensores[s]->Porta = m_rbPorta[s]->isChecked();
        // Botao is always stored as the opposite of Porta.
        sensores[s]->Botao = !sensores[s]->Porta;
        for (int r = 0; r < 5; ++r)
            sensores[s]->Rele[size_t(r)] = m_chkSensorRele[s][r]->isChecked();
    }
    c.AutoOff = m_chkAutoOff->isChecked();
    c.AutoOffTempo = m_spAutoOff->value();
    c.CtrlAcesso = m_cbLiberacao->currentIndex();
    c.CtrlGravacao = m_cbGravacao->currentIndex();
    c.Apb = m_chkApb->isChecked();
    c.ApbModoEntSai = m_chkApbEntSai->isChecked();
    c.ApbTempo = m_spApbTempo->value();
    c.RevistaTipo = m_cbRevista->currentIndex();
    c.RevistaPerc = m_spRevista->value();
    c.BarCode.Letras = m_chkLetras->isChecked();
    c.BarCode.PadraoD = m_chkPadraoD->isChecked();
    // Example: checking Padrão T while the stored value is off ignores the combo, whose items
    // still belong to the old mode, and stores the count of item 0 of the Padrão T list.
    const bool padraoT = m_chkPadraoT->isChecked();
    // Switching "Padrão T" changes the digit items; the count is chosen anew.
    c.NumDigitos = padraoT == c.BarCode.PadraoT ? configform::DigitosDoIndice(padraoT, m_cbDigitos->currentIndex())
                                                : configform::DigitosDoIndice(padraoT, 0);
    c.BarCode.PadraoT = padraoT;
    // The Padrão T file path is a fixed name in the user data directory; without Padrão T it is
    // emptied.
    c.BarCode.ArquivoPadraoT = padraoT ? core::Paths::userDataDir() + QStringLiteral("Vodazed.dat") : QString();
    c.BarCode.DigitosAuto = m_rbDigitosAuto->isChecked();
    QList<int> selecionados;
    for (int i = 0; i < m_lstDigitos->count(); ++i) {
        if (m_lstDigitos->item(i)->isSelected())
            selecionados << i;
    }
    // An empty stored Digitos is replaced only when some digit is selected.
    if (!m_cfg.Digitos.isEmpty() || !selecionados.isEmpty())
        c.Digitos = config::TextoDigitosSelecionados(selecionados);
    c.SenhaAtiva = m_chkSenha->isChecked();
    // With the password option off, a fixed five-zero value is stored instead of the box text.
    c.Senha = c.SenhaAtiva ? m_edtSenha->text() : QStringLiteral("00000");
    c.AtivaMaster = m_chkMaster->isChecked();
    c.BarCode.HideSel = m_chkHideSel->isChecked();
    c.CatracaInv = m_chkCatInv->isChecked();
    c.CatracaDupla = m_chkCatDupla->isChecked();
    c.Touch = m_chkTouch->isChecked();
    c.Sinaliza50Per = m_chkSinaliza->isChecked();
    c.Visitante = m_chkVisitante->isChecked();
    c.TrataBloqueio = m_chkTrataBloqueio->isChecked();
    c.FuncsEspec = m_chkFuncsEspec->isChecked();
    c.CatBioLibAmbos = m_chkCatBioLib->isChecked();
    c.ServerMatch = m_chkServerMatch->isChecked();
    c.LeitorNotVerifDig = m_chkLeitorNotVerif->isChecked();
    c.Digitais11 = m_chkDigitais11->isChecked();
    for (int i = 0; i < 3; ++i) {
        // If no AutoOn button is checked, the previous value stays.
        if (m_rbAutoOn[i]->isChecked())
            c.AutoOn = i;
    }
    c.ProcOnlineTimeout = m_spTimeout->value();
    c.LatenciaOffline = m_spLatencia->value();

    kernel::SConfigBio &b = m_bio.bio;
    b.NivelVerif = m_bioBar[0]->value();
    b.NivelIdent = m_bioBar[1]->value();
    b.QualCad = m_bioBar[2]->value();
    b.QualVerif = m_bioBar[3]->value();
    b.Brightness = m_bioBar[4]->value();
    b.Gain = m_bioBar[5]->value();
    b.HighSecurity = m_chkHighSec->isChecked() ? 1 : 0;
    b.SmartCapture = m_chkSmartCap->isChecked() ? 1 : 0;
    kernel::SConfigBioEx &x = m_bio.bioEx;
    x.InDoor = m_rbInterno->isChecked();
    x.NivelVerif = m_bioExBar[0]->value();
    x.FastMode = m_bioExBar[1]->value();
    x.QualCadastro = m_bioExBar[2]->value();
    x.Sensitivity = m_bioExBar[3]->value();
}

void TfrmConfig::changed(const std::function<InterlockNotice(ConfigInterlocks &)> &interlock)
{
    // Ignores the signals that loadControls causes while it sets values.
    if (m_loading)
        return;
    storeControls();
    if (interlock) {
        // The rule is built over m_cfg as just stored, and its notice is shown before the controls
        // are refilled.
        ConfigInterlocks rules(m_cfg);
        showNotice(interlock(rules));
    }
    // Refilling every control after each edit keeps item lists, visibility and enablement in step
    // with m_cfg.
    loadControls();
}

void TfrmConfig::showNotice(const InterlockNotice &n)
{
    // Warnings and information go out as separate balloons titled with the device description; an
    // empty text skips its balloon.
    const QString title = device().description;
    if (!n.avisos.isEmpty())
        core::Notifier::instance().showBalloon(title, n.avisos, core::BalloonKind::Warning, 10);
    if (!n.informacao.isEmpty())
        core::Notifier::instance().showBalloon(title, n.informacao, core::BalloonKind::Info, 10);
}

void TfrmConfig::applyAvailability()
{
    const ConfigFacts f = facts();
    // Disponibilidade derives each control's enabled state from the configuration and the facts;
    // this method applies the results and sets the panels.
    const ConfigAvailability a = Disponibilidade(m_cfg, f);
    const SConfiguracao &c = m_cfg;
    const int fw = NumeroFirmware(c.Firmware);

    m_pnlReceber->setVisible(!m_confirmado);
    m_pnlBioDesativado->setVisible(c.Modelo == kernel::ModeloVornIII && c.Leitor3 == 0);
    QString minimo;
    // The firmware panel shows only on a confirmed device whose firmware number is below the
    // minimum the kernel returns; VersaoMinimaFirmware fills minimo, and the comparison runs only
    // when it returns true.
    m_pnlFirmware->setVisible(m_confirmado && m_access.kernel.VersaoMinimaFirmware(c, minimo)
                              && fw < NumeroFirmware(minimo));
    m_pnlBloqueio->setVisible(c.TrataBloqueio);
    const device::TThreadData d = device();
    QStringList ctrls;
    // Each controller index 0 to 7 that Ctrls contains as text adds that controller's description
    // to the panel.
    for (int i = 0; i < 8; ++i) {
        if (c.Ctrls.contains(QString::number(i)))
            ctrls << d.controllerDescription[size_t(i)];
    }
    m_pnlCtrls->setText(T("Controladores conectados") + QLatin1Char('\n') + ctrls.join(QLatin1Char('\n')));
    m_pnlCtrls->setVisible(c.Modelo == kernel::ModeloConcentrador);
    m_pnlGprs->setText(T("Equipamento GPRS") + QLatin1Char('\n')
                       + (d.flags->alive ? T("Software e equipamento sincronizados.")
                                         : T("Aguarde a sincronização entre o software e o equipamento.")));
    m_pnlGprs->setVisible(d.commType == kernel::ComGprs);
    m_pnlExpansao->setVisible(c.Expansion);
    // Once shown, the records panel stays visible; it is also shown here when records lock the
    // configuration on a model other than AFD.
    m_pnlRegistros->setVisible(m_pnlRegistros->isVisible() || (m_recordsLock && c.Modelo != kernel::ModeloAfd));

    m_grpEntrada->setEnabled(a.entradaDados);
    m_cbTeclado->setEnabled(a.teclado);
    m_cbLeitor1->setEnabled(a.leitor1);
    m_cbLeitor2->setEnabled(a.leitor2);
    m_cbLeitor3->setEnabled(a.leitor3);
    const bool releAtivo[5] = {a.rele1, a.rele2, a.rele3, a.rele4, a.rele5};
    for (int r = 0; r < 5; ++r) {
        m_cbRele[r]->setEnabled(releAtivo[r]);
        m_rbNa[r]->setEnabled(a.naNf[size_t(r)]);
        m_rbNf[r]->setEnabled(a.naNf[size_t(r)]);
        m_spTempo[r]->setEnabled(a.tempo[size_t(r)]);
    }
    const bool sensorOn[2] = {a.sensor1, a.sensor2};
    const bool detalhe[2] = {a.sensor1Detalhe, a.sensor2Detalhe};
    // Both sensor boxes share one visibility flag; the door, button and relay choices follow each
    // sensor's detail flag.
    for (int s = 0; s < 2; ++s) {
        m_grpSensor[s]->setVisible(a.sensores);
        m_chkSensor[s]->setEnabled(sensorOn[s]);
        m_rbPorta[s]->setEnabled(detalhe[s]);
        m_rbBotao[s]->setEnabled(detalhe[s]);
        for (int r = 0; r < 5; ++r)
            m_chkSensorRele[s][r]->setEnabled(detalhe[s]);
    }
    m_grpHibernacao->setEnabled(a.hibernacao);
    // Both branches share the first sentence; when Tarvik is false a second line is appended.
    m_chkAutoOff->setToolTip(c.Tarvik ? T("Ativa o desligamento automático no tempo determinado.")
                                      : T("Ativa o desligamento automático no tempo determinado.")
                                            + T("\rEntre em contato com a Velmar para verificar se seu equipamento suporta essa opção."));
    m_cbLiberacao->setEnabled(a.liberacao);
    m_grpGravacao->setEnabled(a.gravacao);
    m_cbGravacao->setEnabled(a.gravacaoEscolha);
    m_grpApb->setEnabled(a.antiPassBack);
    m_chkApb->setEnabled(a.apbHabilitado);
    // The time spin follows the window's m_apbTempo flag rather than the availability rules.
    m_spApbTempo->setEnabled(m_apbTempo);
    m_grpRevista->setEnabled(a.revista);
    for (QWidget *w : std::initializer_list<QWidget *>{m_chkLetras, m_chkPadraoD, m_chkPadraoT, m_cbDigitos,
                                                         m_lstDigitos, m_btnLimpaDigitos})
        w->setEnabled(a.formatoCartao);
    m_chkPadraoT->setVisible(a.padraoTVisivel);
    m_rbDigitosAuto->setEnabled(a.digitosAuto);
    m_grpSeguranca->setEnabled(a.seguranca);
    m_chkSenha->setEnabled(a.senhaAjustes);
    m_chkMaster->setEnabled(a.ativaMaster);
    m_chkHideSel->setEnabled(a.hideSel);
    m_chkCatInv->setEnabled(a.catracaInv);
    m_chkCatDupla->setEnabled(a.catracaDupla);
    m_chkTouch->setEnabled(a.touch);
    m_chkSinaliza->setEnabled(a.sinaliza50);
    m_chkVisitante->setEnabled(a.visitante);
    m_chkTrataBloqueio->setEnabled(a.trataBloqueio);
    m_chkFuncsEspec->setEnabled(a.funcsEspec);
    m_chkCatBioLib->setEnabled(a.catBioLibAmbos);
    m_chkServerMatch->setEnabled(a.serverMatch);
    m_chkLeitorNotVerif->setEnabled(a.leitorNotVerifDig);
    m_chkDigitais11->setEnabled(a.digitais11);
    m_grpAutoOn->setEnabled(a.autoOn);
    m_rbAutoOn[0]->setEnabled(a.autoOnDesativado);
    m_rbAutoOn[1]->setEnabled(a.autoOnOffBoard);
    m_rbAutoOn[2]->setEnabled(a.autoOnOnBoard);
    m_grpOnline->setEnabled(a.online);
    m_spTimeout->setEnabled(a.onlineTempos);
    m_spLatencia->setEnabled(a.onlineTempos);
    // Pages and buttons come last because both read the state applied above.
    updatePages();
    updateButtons();
}

void TfrmConfig::updatePages()
{
    const ConfigPages p = PaginasConfiguracao(m_cfg, facts());
    // The order must match the defs array of the constructor, since tabs are addressed by index.
    const bool visible[8] = {p.geral, p.perifericos, p.acesso, p.avancado, p.biometriaFFL, p.biometriaS, p.gprs,
                             p.empregador};
    for (int i = 0; i < 8; ++i)
        m_pages->setTabVisible(i, visible[i]);
}

int TfrmConfig::currentTag() const
{
    const QWidget *page = m_pages->currentWidget();
    // With no current page the tag falls back to TagConfig, so Enviar and Receber run the
    // configuration transfer.
    return page ? page->property("tag").toInt() : TagConfig;
}

void TfrmConfig::updateButtons()
{
    // While a transfer runs setBusy controls the buttons; enabling them here would let a second
    // transfer start.
    if (busy())
        return;
    const bool senhaOk = !m_cfg.SenhaAtiva || configform::VerificaSenha(m_edtSenha->text()).isEmpty();
    // Enviar needs the first probe done, a confirmed device, a valid password when one is active,
    // and Receber enabled, so it never comes on while the base class has Receber disabled.
    m_btnEnviar->setEnabled(m_probed && m_confirmado && senhaOk && m_btnReceber->isEnabled());
    // Export and import apply only to the four plain configuration pages, tab indexes 0 to 3.
    const bool primeiras = m_pages->currentIndex() <= 3;
    m_btnExportar->setEnabled(m_confirmado && primeiras);
    m_btnImportar->setEnabled(m_confirmado && primeiras);
}

// ---- Device work ------------------------------------------------------------

void TfrmConfig::finish()
{
    // Every transfer and file action ends here, recomputing the buttons and telling listeners
    // through finished.
    updateButtons();
    emit finished();
}

void TfrmConfig::abre()
{
    // The worker gets its own copy of the record and the kernel by reference; the dialog's fields
    // are touched only in the completion callback.
    device::TThreadData d = device();
    setStatus(QStringLiteral("Verificando informações..."));
    setBusy(true);
    // The probe works on a copy; a detected speed is stored by it and taken
    // back into the registry afterwards.
    run<ConfigProbe>([&kernel = m_access.kernel, d](db::TdmMain &dm) mutable { return ProbeConfiguracao(kernel, dm, d); },
                     [this](const ConfigProbe &p) {
                         // A detected speed means the stored record changed, so the registry is
                         // reloaded before takeRecord reads it.
                         if (p.velocidadeDetectada >= 0)
                             m_access.registry.reload(m_code);
                         // The records lock from the probe reaches the availability rules through
                         // facts when loadControls runs below.
                         m_recordsLock = p.recordsLock;
                         m_pnlRegistros->setVisible(p.painelRegistros);
                         setStatus(p.texto);
                         takeRecord();
                         loadControls();
                         // opened is emitted only after the controls show the probed record.
                         emit opened();
                     });
}

void TfrmConfig::enviar()
{
    // Returns when Enviar is disabled, so a call from outside the button follows the same rules as
    // a click.
    if (!m_btnEnviar->isEnabled())
        return;
    // The current page's tag picks the transfer: the biometric pages send biometrics, the employer
    // page sends the employer link, every other page the configuration.
    switch (currentTag()) {
    case TagBio: enviarBiometria(); break;
    case TagEmpregador: enviarEmpregador(); break;
    default: enviarConfiguracao(); break;
    }
}

void TfrmConfig::receber()
{
    if (!m_btnReceber->isEnabled())
        return;
    switch (currentTag()) {
    case TagBio: receberBiometria(); break;
    case TagEmpregador: receberEmpregador(); break;
    default: receberConfiguracao(); break;
    }
}

void TfrmConfig::enviarConfiguracao()
{
    // Controls are stored first so the send carries every visible value.
    storeControls();
    SConfiguracao nova = configform::ParaEnvio(m_cfg);
    // ApbTempo is zeroed only in the copy sent, when the time check is off; m_cfg keeps the spin
    // value.
    if (!m_apbTempo)
        nova.ApbTempo = 0;
    // A non-empty text from VerificaDigitos is shown as a warning and stops the send before any
    // worker starts.
    const QString digitos = VerificaDigitos(m_access.kernel, nova, m_nomeModelo);
    if (!digitos.isEmpty()) {
        core::showMessage(digitos, core::BoxKind::WarningOk);
        setStatus(QStringLiteral("Falha ao enviar configurações."));
        finish();
        return;
    }
    // The GPRS time is read from the slider and travels apart from the configuration.
    const int tempoGprs = m_gprs->value();
    const device::TThreadData d = device();
    run<ConfigSend>(
        [&kernel = m_access.kernel, window = m_access.window, d, nova, tempoGprs](db::TdmMain &dm) {
            return EnviaConfiguracaoEquipamento(kernel, dm, d, nova, tempoGprs, window);
        },
        [this](const ConfigSend &s) {
            // Only a successful send reloads the record from the registry.
            if (s.outcome.ok)
                m_access.registry.reload(m_code);
            // A refused send leaves the record as it was: the controls show it again.
            takeRecord();
            // A records lock reported by the send is kept and shows the records panel; nothing
            // here clears it again.
            if (s.recordsLock) {
                m_recordsLock = true;
                m_pnlRegistros->setVisible(true);
            }
            loadControls();
            setStatus(s.outcome.texto);
            if (!s.aviso.isEmpty())
                core::Notifier::instance().showBalloon(device().description, s.aviso, core::BalloonKind::Warning, 10);
            if (s.onlineVerificationOn)
                Q_EMIT onlineVerificationEnabled();
            const device::TThreadData now = device();
            // After a failed send to a GPRS device that is not alive, AvisoGprs is called with the
            // current record.
            if (!s.outcome.ok && now.commType == kernel::ComGprs && !now.flags->alive)
                AvisoGprs(now);
            finish();
        });
}

void TfrmConfig::receberConfiguracao()
{
    const device::TThreadData d = device();
    run<config::ConfigOutcome>(
        [&kernel = m_access.kernel, window = m_access.window, d](db::TdmMain &dm) {
            return RecebeConfiguracaoEquipamento(kernel, dm, d, window);
        },
        [this](const config::ConfigOutcome &out) {
            raise();
            activateWindow();
            // Only a successful receive refreshes the record; takeRecord leaves m_bio alone, so it
            // is set from the reloaded record here.
            if (out.ok) {
                setStatus(QStringLiteral("Atualizando configurações..."));
                m_access.registry.reload(m_code);
                takeRecord();
                const device::TThreadData now = device();
                m_bio = {now.configBio, now.configBioEx};
                loadControls();
            }
            // A cancelled receive keeps the previous status text.
            if (!out.cancelled)
                setStatus(out.texto);
            finish();
        });
}

void TfrmConfig::receberBiometria()
{
    setStatus(QStringLiteral("Recebendo configuração de biometria..."));
    // Biometric Enviar stays refused until a receive succeeds; the flag is reset first so a failed
    // receive refuses it again.
    m_bioRecebida = false;
    storeControls();
    const device::TThreadData d = device();
    // The worker starts from the current values and RecebeBiometria fills its copy, which comes
    // back with the outcome.
    const config::ConfigBio atual = m_bio;
    using Result = std::pair<config::ConfigOutcome, config::ConfigBio>;
    run<Result>(
        [&kernel = m_access.kernel, window = m_access.window, d, atual](db::TdmMain &dm) {
            config::ConfigBio values = atual;
            const config::ConfigOutcome out = RecebeBiometria(kernel, dm, d, window, values);
            return Result{out, values};
        },
        [this](const Result &r) {
            if (r.first.ok) {
                // On success the received values replace m_bio and are shown; on failure m_bio
                // keeps what was stored from the controls.
                m_bio = r.second;
                m_bioRecebida = true;
                m_access.registry.reload(m_code);
                loadControls();
            }
            setStatus(r.first.texto);
            finish();
        });
}

void TfrmConfig::enviarBiometria()
{
    setStatus(QStringLiteral("Enviando configurações de biometria..."));
    // Sending is refused until a receive has succeeded in this window.
    if (!m_bioRecebida) {
        core::fncMensagem(QStringLiteral("Este recurso estará disponível após recepção"), core::BoxKind::InfoOk);
        finish();
        return;
    }
    // The warning defaults to No; any answer other than Yes ends without sending.
    if (core::fncMensagem(QStringLiteral("O envio desta configuração pode danificar a verificação e cadastro!\rDeseja "
                                         "continuar assim mesmo?"),
                          core::BoxKind::WarningYesNoDefaultNo)
        != core::BoxButton::Yes) {
        finish();
        return;
    }
    storeControls();
    const device::TThreadData d = device();
    const config::ConfigBio values = m_bio;
    run<config::ConfigOutcome>(
        [&kernel = m_access.kernel, window = m_access.window, d, values](db::TdmMain &dm) {
            return EnviaBiometria(kernel, dm, d, window, values);
        },
        [this](const config::ConfigOutcome &out) {
            if (out.ok)
                m_access.registry.reload(m_code);
            setStatus(out.texto);
            finish();
        });
}

void TfrmConfig::aplicaPadrao(int preset)
{
    kernel::SConfigBio values;
    // When the kernel has no values for the preset, nothing changes.
    if (!m_access.kernel.ValoresConfigBio(preset, values))
        return;
    // Only the F/FL block is replaced; loadControls shows it, and the next storeControls copies it
    // back from the bars.
    m_bio.bio = values;
    loadControls();
}

void TfrmConfig::loadEmployers()
{
    m_lvEmpresas->clear();
    m_lblEmpresa->clear();
    const db::ReadResult<QList<masterdata::TEmpresa>> list = masterdata::EmployerService(m_access.dm).Carrega();
    const db::ReadResult<int> linked = masterdata::EmpresaVinculada(m_access.dm, m_code);
    // A failed or empty lookup counts as no linked company, code 0.
    const int code = linked.ok && linked.found ? linked.value : 0;
    for (const masterdata::TEmpresa &e : list.value) {
        auto *item = new QTreeWidgetItem(m_lvEmpresas, {e.Numero, e.Name});
        item->setData(0, Qt::UserRole, e.Code);
        // The linked company is preselected and shaded dark cyan in both columns.
        if (e.Code == code) {
            item->setSelected(true);
            for (int col = 0; col < 2; ++col)
                item->setBackground(col, QColor(Qt::darkCyan));
        }
    }
    // With no linked company but companies on file, the label asks for a choice.
    if (code == 0 && !list.value.isEmpty())
        m_lblEmpresa->setText(T("Selecione uma empresa na lista abaixo..."));
    // Local comes from the employer data of the current record.
    m_edtLocal->setText(device().employer.Local);
}

void TfrmConfig::enviarEmpregador()
{
    const QList<QTreeWidgetItem *> sel = m_lvEmpresas->selectedItems();
    std::optional<masterdata::TEmpresa> empresa;
    // The selected row's Code is looked up again in a freshly loaded list; with no selection or no
    // match, the worker gets nullptr.
    if (!sel.isEmpty()) {
        const int code = sel.first()->data(0, Qt::UserRole).toInt();
        for (const masterdata::TEmpresa &e : masterdata::EmployerService(m_access.dm).Carrega().value) {
            if (e.Code == code)
                empresa = e;
        }
    }
    const QString local = m_edtLocal->text();
    const device::TThreadData d = device();
    run<operations::TransferResult>(
        [&kernel = m_access.kernel, window = m_access.window, d, empresa, local](db::TdmMain &dm) {
            return masterdata::EnviaEmpregador(kernel, dm, d, empresa ? &*empresa : nullptr, local, window);
        },
        [this](const operations::TransferResult &r) {
            // The record is reloaded and the list rebuilt whatever the result.
            m_access.registry.reload(m_code);
            loadEmployers();
            setStatusShown(r.mostrado());
            finish();
        });
}

void TfrmConfig::receberEmpregador()
{
    const device::TThreadData d = device();
    run<operations::TransferResult>(
        [&kernel = m_access.kernel, window = m_access.window, d](db::TdmMain &dm) {
            return masterdata::RecebeEmpregador(kernel, dm, d, window);
        },
        [this](const operations::TransferResult &r) {
            if (r.ok)
                m_access.registry.reload(m_code);
            // The list is rebuilt even after a failure, so it always matches the database.
            loadEmployers();
            setStatusShown(r.mostrado());
            finish();
        });
}

void TfrmConfig::exportar()
{
    const QString file = db::ui::FileDialog::getSaveFileName(this, db::FileDialogs::DeviceConfiguration, QString());
    // An empty file name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    setStatus(QStringLiteral("Exportando configuração..."));
    storeControls();
    // Exports the same ParaEnvio form a send would carry, without any device transfer; the
    // ApbTempo zeroing of enviarConfiguracao does not happen here.
    const bool ok = m_access.kernel.ExportaConfiguracao(file, configform::ParaEnvio(m_cfg));
    setStatus(ok ? QStringLiteral("Configuração exportada com sucesso") : QStringLiteral("Falha ao salvar"));
    finish();
}

void TfrmConfig::importar()
{
    // The button is off while the dialog is open; updateButtons at the end enables it again, also
    // after a cancel.
    m_btnImportar->setEnabled(false);
    const QString file = db::ui::FileDialog::getOpenFileName(this, db::FileDialogs::DeviceConfiguration,
                                                             T("Importando configuração..."));
    if (!file.isEmpty()) {
        storeControls();
        // The current m_cfg is passed along with the file; an empty result is reported as a
        // different model.
        const std::optional<SConfiguracao> lida = ImportaConfiguracao(m_access.kernel, file, m_cfg);
        if (lida) {
            // Neither stored nor sent until "Enviar".
            m_cfg = configform::Carrega(*lida);
            // The time check is derived again from the imported ApbTempo, as takeRecord does.
            m_apbTempo = m_cfg.ApbTempo != 0;
            loadControls();
            setStatus(QStringLiteral("Configuração importada com sucesso"));
        } else {
            setStatus(QStringLiteral("Falha: Modelo do equipamento diferente!"));
        }
        finish();
    }
    updateButtons();
}

} // namespace q9::devicesetup::ui
