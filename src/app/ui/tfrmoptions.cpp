/*
 * Options dialog that edits an OptionsForm copy of the stored options, spread over tabbed pages.
 * fill() writes the form into the widgets with m_filling set, so their change signals are ignored.
 * readControls() copies every widget back into the form and calls refresh(), which derives
 * visibility, enabled states and labels from the form alone. Click handlers may first confirm with
 * the user or adjust a widget, then call readControls(). salvar() and padrao() write through
 * OptionsEditor, set m_changed and accept. On failure they log, show "Falha ao salvar" and leave
 * the dialog open.
 */
#include "app/ui/tfrmoptions.h"

#include "app/accesslock.h"
#include "app/tstartq9.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tq9options.h"
#include "device/deviceregistry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace q9::app::ui {

using core::Translate;

namespace {

// How long each notice balloon stays up, passed as seconds to showBalloon.
constexpr int kBalloonSeconds = 10;

// Literals are UTF-8, so accented captions reach Translate intact.
QString T(const char *text)
{
    return Translate(QString::fromUtf8(text));
}

// Hints use "\r" as their line break.
QString hint(const char *text)
{
    return T(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const char *caption)
{
    auto *box = named(new QCheckBox(T(caption), parent), name);
    return box;
}

QSlider *trackBar(QWidget *parent, const char *name, int from, int to)
{
    auto *slider = named(new QSlider(Qt::Horizontal, parent), name);
    slider->setRange(from, to);
    return slider;
}

// Button ids follow the caption order from 0, and names are the group name plus the id: the third
// entry of "rbIdioma" is "rbIdioma2". These ids are the values that fill() and readControls()
// exchange with the form.
QButtonGroup *radioGroup(QWidget *page, QLayout *layout, const char *name, std::initializer_list<const char *> captions)
{
    auto *group = new QButtonGroup(page);
    group->setObjectName(QLatin1String(name));
    int id = 0;
    for (const char *caption : captions) {
        auto *button = new QRadioButton(T(caption), page);
        button->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(id));
        group->addButton(button, id++);
        layout->addWidget(button);
    }
    return group;
}

QComboBox *styleCombo(QWidget *parent, const char *name)
{
    auto *combo = named(new QComboBox(parent), name);
    // The item order is the stored style number: index 0 is "Acesso" and index 5 is
    // "Personalizada".
    for (const char *item : {"Acesso", "Nome", "Matrícula", "Saudação (Ex: \"Bom dia\")", "Data e Hora", "Personalizada"})
        combo->addItem(T(item));
    return combo;
}

// Index of "Personalizada" in styleCombo; only this style shows the free-text field beside the
// combo.
constexpr int kCustomStyle = 5;

} // namespace

TfrmOptions::TfrmOptions(db::TdmMain &dm, db::TQ9Options &options, const device::DeviceRegistry *registry,
                         bool oracle, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_options(options), m_registry(registry),
      m_writeStartMode([] { return proGravaInicializacao(0, QCoreApplication::applicationFilePath()); })
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(T("Opções do programa"));
    // Without a registry there are no range devices, so the "Faixas" list stays empty.
    m_form = OptionsEditor::open(options.data(), registry ? OptionsEditor::rangeDevices(*registry) : QList<RangeDevice>{},
                                 oracle);
    // Remembered so that salvar() can tell whether the language changed and warn that a restart is
    // needed.
    m_languageAtOpen = OptionsEditor::kLanguageFiles.value(m_form.language);

    auto *layout = new QVBoxLayout(this);
    m_tabs = named(new QTabWidget(this), "pgctrlOpcoes");
    m_tabs->addTab(registrosPage(), T("Registros"));
    m_tabs->addTab(onlinePage(), T("Online"));
    m_tabs->addTab(offlinePage(), T("Offline"));
    m_tabs->addTab(interfacePage(), T("Interface"));
    m_tabs->addTab(segurancaPage(), T("Segurança"));
    m_tabs->addTab(avancadoPage(), T("Avançado"));
    // The update check and the animated assistant are not part of this program.
    m_tabs->setTabEnabled(m_tabs->addTab(atualizacoesPage(), T("Atualizações")), false);
    m_tabs->setTabEnabled(m_tabs->addTab(assistentePage(), T("Assistente")), false);
    m_tabs->addTab(biometriaPage(), T("Biometria"));
    m_tabs->addTab(idiomasPage(), T("Idiomas"));
    layout->addWidget(m_tabs);

    auto *buttons = new QHBoxLayout;
    auto *padraoButton = named(new QPushButton(T("Padrão"), this), "btnPadrao");
    auto *cancelar = named(new QPushButton(T("Cancelar"), this), "btnCancelar");
    m_btnSalvar = named(new QPushButton(T("Salvar"), this), "btnSalvar");
    m_btnSalvar->setDefault(true);
    buttons->addWidget(padraoButton);
    buttons->addStretch();
    buttons->addWidget(cancelar);
    buttons->addWidget(m_btnSalvar);
    layout->addLayout(buttons);
    m_status = named(new QLabel(this), "stbrOpcoes");
    layout->addWidget(m_status);
    connect(m_btnSalvar, &QPushButton::clicked, this, &TfrmOptions::salvar);
    // Cancelling discards m_form, and the stored options stay as they were.
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(padraoButton, &QPushButton::clicked, this, &TfrmOptions::padrao);

    // Runs last because it touches a widget on every page.
    fill();
}

QString TfrmOptions::statusText() const
{
    return m_status->text();
}

QWidget *TfrmOptions::registrosPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_chkBanco = checkBox(page, "chkGravaBanco", "Gravar em Banco de Dados");
    m_chkTxt = checkBox(page, "chkGravaTxt", "Gravar em Arquivo Texto (.txt)");
    layout->addWidget(m_chkBanco);
    layout->addWidget(m_chkTxt);
    layout->addStretch();
    // clicked, unlike toggled, is not emitted by fill()'s setChecked, so the "no storage"
    // confirmation only follows a user's click.
    connect(m_chkBanco, &QCheckBox::clicked, this, [this] { storageClicked(m_chkBanco); });
    connect(m_chkTxt, &QCheckBox::clicked, this, [this] { storageClicked(m_chkTxt); });
    return page;
}

QWidget *TfrmOptions::onlinePage()
{
    auto *tabs = named(new QTabWidget, "pgctrlOnline");

    auto *resposta = new QWidget;
    auto *rl = new QVBoxLayout(resposta);
    auto *tempo = new QFormLayout;
    m_tempoDisplay = named(new QSpinBox(resposta), "speTempoDisplay");
    // The display time is kept within 1–255 seconds.
    m_tempoDisplay->setRange(1, 255);
    m_tempoDisplay->setToolTip(hint("Tempo que a resposta online aparece no display\rEsse tempo também vale para liberação do giro da catraca"));
    tempo->addRow(T("Segundos de mensagem no display"), m_tempoDisplay);
    rl->addLayout(tempo);
    auto *liberacao = named(new QGroupBox(T("Opções de liberação de acesso"), resposta), "rgrpLiberacao");
    auto *ll = new QVBoxLayout(liberacao);
    m_rbStatus = named(new QRadioButton(T("Liberar acesso de acordo com status no banco"), liberacao), "rbLiberaStatus");
    m_rbPedido = named(new QRadioButton(T("Liberar acesso de acordo com pedido"), liberacao), "rbLiberaPedido");
    ll->addWidget(m_rbStatus);
    ll->addWidget(m_rbPedido);
    rl->addWidget(liberacao);
    auto *catraca = named(new QGroupBox(T("Opções de liberação para catraca"), resposta), "grpCatraca");
    auto *cl = new QVBoxLayout(catraca);
    m_chkAmbos = checkBox(catraca, "chkAmbosLados", "Utilizar liberação em ambos os lados");
    cl->addWidget(m_chkAmbos);
    rl->addWidget(catraca);
    auto *linhas = new QFormLayout;
    m_cbxUp = styleCombo(resposta, "cbxPrimeiraLinha");
    m_edtUp = named(new QLineEdit(resposta), "edtPrimeiraLinha");
    m_cbxDown = styleCombo(resposta, "cbxSegundaLinha");
    m_edtDown = named(new QLineEdit(resposta), "edtSegundaLinha");
    for (QLineEdit *e : {m_edtUp, m_edtDown})
        e->setMaxLength(db::TQ9Options::kMaxDisplayText);
    auto *up = new QHBoxLayout;
    up->addWidget(m_cbxUp);
    up->addWidget(m_edtUp);
    auto *down = new QHBoxLayout;
    down->addWidget(m_cbxDown);
    down->addWidget(m_edtDown);
    linhas->addRow(T("Primeira linha"), up);
    linhas->addRow(T("Segunda linha"), down);
    rl->addLayout(linhas);
    rl->addStretch();
    tabs->addTab(resposta, T("Resposta Online"));

    auto *acesso = new QWidget;
    auto *al = new QVBoxLayout(acesso);
    m_chkAutoCadastro = checkBox(acesso, "chkAutoCadastro", "Cadastrar matrículas automaticamente. Cadastra as matrículas apartir dos registros quando não encontradas.");
    m_chkAutoCadastro->setToolTip(hint("Esta opção é muito importante para evitar \"Acessos Negados\"\rEm contra partida oferece baixa segurança"));
    m_chkServerDateTime = checkBox(acesso, "chkServerDateTime", "Data e Hora do Servidor. Utiliza Data e Hora do servidor no registro da Marcação.");
    m_chkServerDateTime->setToolTip(hint("É uma opção muito eficiente em modo Online\rGarante o horário do registro baseado no computador"));
    m_chkSincronizar = checkBox(acesso, "chkSincronizar", "Sincronizar equipamentos. A data e hora dos equipamentos é mantida atualizada em modo online.");
    m_chkSincronizar->setToolTip(hint("Esta opção requer bastante processamento\rUtilize somente em caso de perda constante de data e hora em modo offline"));
    for (QCheckBox *c : {m_chkAutoCadastro, m_chkServerDateTime, m_chkSincronizar})
        al->addWidget(c);
    al->addStretch();
    tabs->addTab(acesso, T("Acesso e Horário"));

    auto *reentrada = new QWidget;
    auto *el = new QVBoxLayout(reentrada);
    m_chkReentrada = checkBox(reentrada, "chkReentrada", "Controle de reentrada");
    // The user cannot change it; refresh() checks it from f.reentryOn().
    m_chkReentrada->setEnabled(false);
    m_chkEntradaSaida = checkBox(reentrada, "chkEntradaSaida", "Modo Entrada/Saída");
    m_chkEntradaSaida->setToolTip(hint("Esta opção libera o acesso se o pedido for o oposto à liberação anterior."));
    m_chkBloqueioTempo = checkBox(reentrada, "chkBloqueioTempo", "Bloqueio por tempo");
    m_apbTime = named(new QTimeEdit(reentrada), "dtpApbTime");
    m_apbTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_apbTime->setToolTip(hint("Determina bloqueio de registros ou acesso em horas, minutos e segundos"));
    for (QWidget *w : {static_cast<QWidget *>(m_chkReentrada), static_cast<QWidget *>(m_chkEntradaSaida),
                       static_cast<QWidget *>(m_chkBloqueioTempo), static_cast<QWidget *>(m_apbTime)})
        el->addWidget(w);
    el->addStretch();
    tabs->addTab(reentrada, T("Controle de reentrada"));

    // The two release radios are auto-exclusive in one group box, so m_rbStatus toggles whenever
    // either one changes, and one connection covers both.
    connect(m_rbStatus, &QRadioButton::toggled, this, [this] { readControls(); });
    connect(m_chkAmbos, &QCheckBox::clicked, this, &TfrmOptions::bothSidesClicked);
    // currentIndexChanged also fires while fill() sets the index; m_filling makes readControls
    // ignore that.
    connect(m_cbxUp, &QComboBox::currentIndexChanged, this, [this] { readControls(); });
    connect(m_cbxDown, &QComboBox::currentIndexChanged, this, [this] { readControls(); });
    connect(m_chkAutoCadastro, &QCheckBox::clicked, this, &TfrmOptions::autoCadastroClicked);
    connect(m_chkEntradaSaida, &QCheckBox::clicked, this, &TfrmOptions::reentryClicked);
    connect(m_chkBloqueioTempo, &QCheckBox::clicked, this, &TfrmOptions::reentryClicked);
    return tabs;
}

QWidget *TfrmOptions::offlinePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *group = named(new QGroupBox(T("Operação ao detectar registros"), page), "rgrpOnDetectOff");
    group->setToolTip(hint("Configurações de detecção não funcionam em offline."));
    auto *gl = new QVBoxLayout(group);
    m_onDetect = radioGroup(group, gl, "rbOnDetectOff",
                            {"Nenhuma ação ao detectar", "Somente comunicar existência", "Automática", "Agendada"});
    m_btnAgendar = named(new QPushButton(T("Agendar..."), group), "btnAgendar");
    gl->addWidget(m_btnAgendar);
    layout->addWidget(group);
    layout->addStretch();
    // idClicked comes only from the user, not from fill()'s setChecked.
    connect(m_onDetect, &QButtonGroup::idClicked, this, [this] { readControls(); });
    connect(m_btnAgendar, &QPushButton::clicked, this, &TfrmOptions::agendarRequested);
    return page;
}

QWidget *TfrmOptions::interfacePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // Four icon sizes, 0 to 3, stored as the slider value.
    m_iconSize = trackBar(page, "tbIconSize", 0, 3);
    layout->addWidget(m_iconSize);
    auto *lista = named(new QGroupBox(T("Listas de usuários"), page), "rgrpViewLista");
    auto *ll = new QVBoxLayout(lista);
    m_rbNome = named(new QRadioButton(T("Ordenar pelo nome"), lista), "rbOrdenarNome");
    m_rbMatricula = named(new QRadioButton(T("Ordenar pela matrícula"), lista), "rbOrdenarMatricula");
    ll->addWidget(m_rbNome);
    ll->addWidget(m_rbMatricula);
    layout->addWidget(lista);
    layout->addStretch();
    return page;
}

QWidget *TfrmOptions::segurancaPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_chkSenha = checkBox(page, "chkSenha", "A senha de acesso impede que pessoas não autorizadas utilizem este programa. Para ativar este recurso selecione esta caixa.");
    layout->addWidget(m_chkSenha);
    auto *group = named(new QGroupBox(T("Acesso ao programa"), page), "grpAcesso");
    auto *form = new QFormLayout(group);
    m_edtSenha = named(new QLineEdit(group), "edtSenha");
    m_edtSenha->setEchoMode(QLineEdit::Password);
    m_edtSenha->setMaxLength(db::TQ9Options::kMaxPassword);
    m_edtPergunta = named(new QLineEdit(group), "edtPergunta");
    m_edtPergunta->setMaxLength(db::TQ9Options::kMaxSecret);
    m_edtResposta = named(new QLineEdit(group), "edtResposta");
    m_edtResposta->setEchoMode(QLineEdit::Password);
    m_edtResposta->setMaxLength(db::TQ9Options::kMaxSecret);
    form->addRow(T("Senha de acesso"), m_edtSenha);
    form->addRow(T("Pergunta para lembrete"), m_edtPergunta);
    form->addRow(T("Resposta secreta"), m_edtResposta);
    layout->addWidget(group);
    layout->addStretch();
    m_grpAcesso = group;
    connect(m_chkSenha, &QCheckBox::clicked, this, [this] { readControls(); });
    // textEdited is not emitted by setText, so secretEdited can rewrite the field without calling
    // itself again.
    for (QLineEdit *field : {m_edtSenha, m_edtPergunta, m_edtResposta})
        connect(field, &QLineEdit::textEdited, this, [this, field] { secretEdited(field); });
    return page;
}

QWidget *TfrmOptions::avancadoPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_chkAvancado = checkBox(page, "chkAvancado", "Se você compreende que existem riscos porém deseja ativar mesmo assim selecione esta caixa.");
    m_chkShowId = checkBox(page, "chkShowId", "Permitir seleção do número do equipamento sempre");
    m_chkFaixas = checkBox(page, "chkFaixas", "Utilizar faixas de acesso nos equipamentos");
    m_lstFaixas = named(new QListWidget(page), "lstFaixas");
    // Items follow m_form.devices, and the device code goes in Qt::UserRole. fill() and
    // readControls() pair items with devices by position and rely on this order.
    for (const RangeDevice &d : std::as_const(m_form.devices)) {
        auto *item = new QListWidgetItem(d.description, m_lstFaixas);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setData(Qt::UserRole, d.code);
    }
    for (QWidget *w : {static_cast<QWidget *>(m_chkAvancado), static_cast<QWidget *>(m_chkShowId),
                       static_cast<QWidget *>(m_chkFaixas), static_cast<QWidget *>(m_lstFaixas)})
        layout->addWidget(w);
    connect(m_chkFaixas, &QCheckBox::clicked, this, &TfrmOptions::rangesClicked);
    // Also fires for each item that rangesClicked unchecks, and for check states set in fill(),
    // where m_filling stops it.
    connect(m_lstFaixas, &QListWidget::itemChanged, this, [this] { readControls(); });
    return page;
}

QWidget *TfrmOptions::atualizacoesPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *group = named(new QGroupBox(T("Modo de atualização"), page), "rgrpUpdateMode");
    auto *gl = new QVBoxLayout(group);
    m_updateMode = radioGroup(group, gl, "rbUpdateMode",
                              {"Automática (padrão). Procura, baixa e instala automaticamente",
                               "Manual. Permite que eu escolha o melhor momento de buscar atualizações"});
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget *TfrmOptions::assistentePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_chkHelp = checkBox(page, "chkHelp", "Sistema de ajuda interativa animada");
    layout->addWidget(m_chkHelp);
    layout->addStretch();
    return page;
}

QWidget *TfrmOptions::biometriaPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(T("Nível de segurança para verificação online"), page));
    // Level runs 1–7. The timeout runs 0–20, where 0 means no limit (see refresh()).
    m_nivelBio = trackBar(page, "tbNivelBio", 1, 7);
    m_lblNivel = named(new QLabel(page), "lblNivel");
    layout->addWidget(m_nivelBio);
    layout->addWidget(m_lblNivel);
    layout->addWidget(new QLabel(T("Tempo limite de verificação"), page));
    m_timeout = trackBar(page, "tbTimeout", 0, 20);
    m_lblTimeout = named(new QLabel(page), "lblTimeout");
    layout->addWidget(m_timeout);
    layout->addWidget(m_lblTimeout);
    // The reader-model choice keeps its value; its group is not shown.
    m_cbxHamster = named(new QComboBox(page), "cbxHamster");
    // The item data, 0 or 2, is the stored value. fill() maps 2 to the second item and any other
    // value to the first.
    m_cbxHamster->addItem(T("Modelo 1 ou 2 (Compatível com Vorn III e IV)"), 0);
    m_cbxHamster->addItem(T("Modelo 3 (Compatível com Vorn V)"), 2);
    m_cbxHamster->setVisible(false);
    layout->addWidget(m_cbxHamster);
    layout->addStretch();
    connect(m_nivelBio, &QSlider::valueChanged, this, [this] { readControls(); });
    connect(m_timeout, &QSlider::valueChanged, this, [this] { readControls(); });
    return page;
}

QWidget *TfrmOptions::idiomasPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_idioma = radioGroup(page, layout, "rbIdioma", {"Português (Brasil)", "Espanhol", "Inglês"});
    layout->addStretch();
    // The restart notice shows on every click, even when the same language is clicked again.
    connect(m_idioma, &QButtonGroup::idClicked, this, [this] {
        readControls();
        core::fncMensagem(QStringLiteral("Reinicie o software para que estas alterações tenham efeito."),
                          core::BoxKind::InfoOk);
    });
    return page;
}

void TfrmOptions::fill()
{
    m_filling = true;
    const OptionsForm &f = m_form;
    m_chkBanco->setChecked(f.gravaBanco);
    m_chkTxt->setChecked(f.gravaTxt);
    m_tempoDisplay->setValue(f.tempoDisplay);
    (f.release == OptionsForm::ByDatabaseStatus ? m_rbStatus : m_rbPedido)->setChecked(true);
    m_chkAmbos->setChecked(f.bothSides);
    m_cbxUp->setCurrentIndex(f.msgUpStyle);
    m_edtUp->setText(f.msgUp);
    m_cbxDown->setCurrentIndex(f.msgDownStyle);
    m_edtDown->setText(f.msgDown);
    m_chkAutoCadastro->setChecked(f.autoCadastro);
    m_chkServerDateTime->setChecked(f.serverDateTime);
    m_chkSincronizar->setChecked(f.sincronizar);
    m_chkEntradaSaida->setChecked(f.apbEntrySaida);
    m_chkBloqueioTempo->setChecked(f.apbTimeChecked);
    m_apbTime->setTime(f.apbTime);
    // button() returns null for an unknown id. Nothing is then checked, and readControls() later
    // stores 0 through the clamp.
    if (QAbstractButton *b = m_onDetect->button(f.onDetectOff))
        b->setChecked(true);
    m_iconSize->setValue(f.iconSize);
    (f.viewLista == 1 ? m_rbMatricula : m_rbNome)->setChecked(true);
    m_chkSenha->setChecked(f.passRequired);
    // Secrets are never shown: the fields take new ones.
    m_edtSenha->clear();
    m_edtPergunta->setText(f.question);
    m_edtResposta->clear();
    m_chkAvancado->setChecked(f.advancedMode);
    m_chkShowId->setChecked(f.showId);
    m_chkFaixas->setChecked(f.rangesOn);
    m_chkFaixas->setEnabled(f.rangesEnabled);
    // Bounded by both counts, so a list shorter or longer than the form's devices does not index
    // past either.
    for (int i = 0; i < m_lstFaixas->count() && i < f.devices.size(); ++i)
        m_lstFaixas->item(i)->setCheckState(f.devices[i].checked ? Qt::Checked : Qt::Unchecked);
    if (QAbstractButton *b = m_updateMode->button(f.updateMode))
        b->setChecked(true);
    m_chkHelp->setChecked(f.help);
    m_nivelBio->setValue(f.nivelSecBio);
    m_timeout->setValue(f.searchTimeout);
    m_cbxHamster->setCurrentIndex(f.hamster == 2 ? 1 : 0);
    if (QAbstractButton *b = m_idioma->button(f.language))
        b->setChecked(true);
    m_filling = false;
    // m_filling is already cleared, and refresh() sets the derived states from the freshly filled
    // form.
    refresh();
}

void TfrmOptions::readControls()
{
    // Without this guard, each signal raised during fill() would copy half-filled widgets back
    // into the form.
    if (m_filling)
        return;
    OptionsForm &f = m_form;
    f.gravaBanco = m_chkBanco->isChecked();
    f.gravaTxt = m_chkTxt->isChecked();
    f.tempoDisplay = m_tempoDisplay->value();
    f.release = m_rbStatus->isChecked() ? OptionsForm::ByDatabaseStatus : OptionsForm::ByRequest;
    f.bothSides = m_chkAmbos->isChecked();
    f.msgUpStyle = m_cbxUp->currentIndex();
    f.msgUp = m_edtUp->text();
    f.msgDownStyle = m_cbxDown->currentIndex();
    f.msgDown = m_edtDown->text();
    f.autoCadastro = m_chkAutoCadastro->isChecked();
    f.serverDateTime = m_chkServerDateTime->isChecked();
    f.sincronizar = m_chkSincronizar->isChecked();
    f.apbEntrySaida = m_chkEntradaSaida->isChecked();
    f.apbTimeChecked = m_chkBloqueioTempo->isChecked();
    f.apbTime = m_apbTime->time();
    // checkedId() is -1 when no button is checked; the clamp stores 0 instead.
    f.onDetectOff = std::max(0, m_onDetect->checkedId());
    f.iconSize = m_iconSize->value();
    f.viewLista = m_rbMatricula->isChecked() ? 1 : 0;
    f.passRequired = m_chkSenha->isChecked();
    f.newPassword = m_edtSenha->text();
    f.question = m_edtPergunta->text();
    f.newAnswer = m_edtResposta->text();
    f.advancedMode = m_chkAvancado->isChecked();
    f.showId = m_chkShowId->isChecked();
    f.rangesOn = m_chkFaixas->isChecked();
    for (int i = 0; i < m_lstFaixas->count() && i < f.devices.size(); ++i)
        f.devices[i].checked = m_lstFaixas->item(i)->checkState() == Qt::Checked;
    f.updateMode = std::max(0, m_updateMode->checkedId());
    f.help = m_chkHelp->isChecked();
    f.nivelSecBio = m_nivelBio->value();
    f.searchTimeout = m_timeout->value();
    f.hamster = m_cbxHamster->currentData().toInt();
    f.language = std::max(0, m_idioma->checkedId());
    refresh();
}

void TfrmOptions::refresh()
{
    const OptionsForm &f = m_form;
    // Only the "Personalizada" style (5) shows its text field; the typed text is still kept in the
    // form for other styles.
    m_edtUp->setVisible(f.msgUpStyle == kCustomStyle);
    m_edtDown->setVisible(f.msgDownStyle == kCustomStyle);
    m_chkReentrada->setChecked(f.reentryOn());
    m_apbTime->setVisible(f.apbTimeChecked);
    m_rbStatus->setEnabled(!f.releaseFixed());
    m_rbPedido->setEnabled(!f.releaseFixed());
    // Id 3 is "Agendada", the only detection mode that has a schedule.
    m_btnAgendar->setEnabled(f.onDetectOff == 3);
    m_grpAcesso->setVisible(f.passRequired);
    m_lstFaixas->setVisible(f.rangesOn);
    m_lblNivel->setText(core::TranslateFill(QStringLiteral("Seu nível está em: %d"), {QString::number(f.nivelSecBio)}));
    m_lblTimeout->setText(f.searchTimeout == 0
                              ? T("Sem tempo limite")
                              : core::TranslateFill(QStringLiteral("Seu tempo limite para busca é: %d segundos"),
                                                    {QString::number(f.searchTimeout)}));
    // Saving is offered only while OptionsEditor accepts the whole form; salvar() checks again.
    m_btnSalvar->setEnabled(OptionsEditor::canSave(f));
}

void TfrmOptions::balloon(const QString &text)
{
    core::Notifier::instance().showBalloon(windowTitle(), text, core::BalloonKind::Info, kBalloonSeconds);
}

void TfrmOptions::storageClicked(QCheckBox *clicked)
{
    // If this click left both storage boxes unchecked and the user does not answer Yes, the
    // clicked box is checked again. The other box is left as it is.
    if (!m_chkBanco->isChecked() && !m_chkTxt->isChecked()
        && core::fncMensagem(QStringLiteral("Não selecionar nenhuma forma de gravação impede consulta aos registros\rDeseja continuar assim mesmo?"),
                             core::BoxKind::WarningYesNoDefaultNo)
               != core::BoxButton::Yes)
        clicked->setChecked(true);
    readControls();
}

void TfrmOptions::autoCadastroClicked()
{
    // Unchecking needs a Yes; any other answer rechecks the box before the form is read.
    if (!m_chkAutoCadastro->isChecked()
        && core::fncMensagem(QStringLiteral("Deseja realmente desativar o auto-cadastro?"),
                             core::BoxKind::WarningYesNoDefaultNo)
               != core::BoxButton::Yes)
        m_chkAutoCadastro->setChecked(true);
    readControls();
}

void TfrmOptions::bothSidesClicked()
{
    // Read first, so bothSides and reentryOn() already reflect this click.
    readControls();
    if (!m_form.bothSides)
        return;
    QString text = T("Catraca liberando ambos os lados.");
    if (m_form.reentryOn())
        text = T("Controle de reentrada desativado para catraca.\r") + text;
    balloon(text.replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void TfrmOptions::reentryClicked()
{
    // Unchecking "Bloqueio por tempo" zeroes the time before the read, so the form stores
    // 00:00:00.
    if (!m_chkBloqueioTempo->isChecked())
        m_apbTime->setTime(QTime(0, 0));
    // Taken before the read, so the balloon only shows when this click makes the release fixed,
    // not on each later click.
    const bool wasFixed = m_form.releaseFixed();
    readControls();
    if (m_form.releaseFixed() && !wasFixed)
        balloon(T("Opção de liberação de acesso fixada em \"Liberação de acordo com o pedido\". Para alterar liberação de acesso desative este recurso."));
}

void TfrmOptions::secretEdited(QLineEdit *field)
{
    QString text = field->text();
    // Checked before cleaning, since cleanSecretField can remove the character. The field is
    // rewritten only when cleaning changed the text, because setText moves the cursor to the end.
    const bool hadRefused = text.contains(AccessLock::kRefused);
    if (OptionsEditor::cleanSecretField(text))
        field->setText(text);
    if (hadRefused)
        core::fncMensagem(QStringLiteral("O caracter ' não é permitido."), core::BoxKind::WarningOk);
    readControls();
}

void TfrmOptions::rangesClicked()
{
    // Unchecking clears every item. Each change reaches readControls through itemChanged, and once
    // more below.
    if (m_chkFaixas->isChecked())
        balloon(T("Recurso de faixas de acesso ativado. Caso algum equipamento não esteja aparecendo na lista verifique se o firmware está atualizado."));
    else
        for (int i = 0; i < m_lstFaixas->count(); ++i)
            m_lstFaixas->item(i)->setCheckState(Qt::Unchecked);
    readControls();
}

bool TfrmOptions::salvar()
{
    // Read first, so the last edits are in the form before it is checked and saved.
    readControls();
    if (!OptionsEditor::canSave(m_form))
        return false;
    // The password is only checked when one is required and new text was typed; an empty field
    // leaves the stored password alone.
    if (m_form.passRequired && !m_form.newPassword.isEmpty()) {
        const AccessLock::NewPassword check = AccessLock::checkPassword(m_form.newPassword);
        if (check != AccessLock::NewPassword::Saved) {
            core::fncMensagem(AccessLock::refusalText(check), core::BoxKind::WarningOk);
            return false;
        }
    }
    // Languages are compared by their file names, so only a real change triggers the restart
    // notice.
    if (OptionsEditor::kLanguageFiles.value(m_form.language) != m_languageAtOpen)
        core::fncMensagem(QStringLiteral("Suas configurações serão alteradas após reiniciar o software."),
                          core::BoxKind::InfoOk);
    const db::ExecResult saved = OptionsEditor::save(m_dm, m_options, m_form);
    if (!saved) {
        core::LogError(QStringLiteral("EDatabaseError"), saved.error, QStringLiteral("Opções do programa"));
        m_status->setText(T("Falha ao salvar"));
        core::fncMensagem(QStringLiteral("Falha ao salvar"), core::BoxKind::ErrorOk);
        return false;
    }
    // Set only after a successful save, so it tells the caller that stored options changed.
    m_changed = true;
    if (m_registry) {
        // The GPRS notice depends on the saved form and the registry's devices; an empty text
        // shows nothing.
        const QString gprs = OptionsEditor::gprsNotice(m_form, *m_registry);
        if (!gprs.isEmpty())
            balloon(Translate(gprs));
    }
    accept();
    return true;
}

void TfrmOptions::padrao()
{
    if (core::fncMensagem(QStringLiteral("Deseja restaurar a configuração padrão?"), core::BoxKind::WarningYesNoDefaultNo)
        != core::BoxButton::Yes)
        return;
    // The start-mode writer is passed along for OptionsEditor to use during the reset. A failure
    // leaves the dialog open, as in salvar().
    const db::ExecResult restored = OptionsEditor::restoreDefaults(m_dm, m_options, m_writeStartMode);
    if (!restored) {
        core::LogError(QStringLiteral("EDatabaseError"), restored.error, QStringLiteral("Padrão"));
        m_status->setText(T("Falha ao salvar"));
        core::fncMensagem(QStringLiteral("Falha ao salvar"), core::BoxKind::ErrorOk);
        return;
    }
    m_changed = true;
    accept();
}

} // namespace q9::app::ui
