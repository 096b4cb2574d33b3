/*
 * Registers new devices through a seven-page wizard over NovoEquipamentoModel. The pages sit in a
 * QStackedWidget whose index is the model's page number, and the model decides the page, whether
 * Back and Next are enabled, the Next text and any balloon. Widgets push each value into the model
 * and call atualiza; avancar and voltar move the model, then mostraPagina brings the shown page's
 * widgets in line with it. executa keeps a single wizard open at a time through s_aberto and, once
 * it finishes, reloads every created device into the registry and returns the first code.
 */
#include "device/ui/tfrmwiznovoequip.h"

#include "core/paths.h"
#include "core/translate.h"
#include "db/tq9options.h"
#include "device/deviceregistry.h"
#include "kernel/records.h"
#include "kernel/tkernel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace q9::device::ui {

namespace {
using core::Translate;

// Translates a UTF-8 literal through core::Translate.
QString T(const char *text)
{
    return Translate(QString::fromUtf8(text));
}

// Unchecks every button of an exclusive group.
void limpa(QButtonGroup *group)
{
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
    // unchecking and restored afterwards.
    group->setExclusive(false);
    for (QAbstractButton *b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

void marca(QButtonGroup *group, int id)
{
    // An id with no button leaves the group with nothing checked instead of keeping the previous
    // choice.
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
    else
        limpa(group);
}

void adicionaMarcavel(QListWidget *list, const QString &text, int value)
{
    // The item is owned by the list, keeps its value under Qt::UserRole and starts unchecked.
    auto *item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, value);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

// Values of the checked items in list order; empty when none are checked.
QList<int> marcados(const QListWidget *list)
{
    QList<int> values;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        if (item->checkState() == Qt::Checked)
            values << item->data(Qt::UserRole).toInt();
    }
    return values;
}

// The open wizard; QPointer clears itself if the wizard is destroyed.
QPointer<TfrmWizNovoEquip> s_aberto;
} // namespace

TfrmWizNovoEquip::TfrmWizNovoEquip(NovoEquipamentoModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("TfrmWizNovoEquip"));
    setWindowTitle(T("Novo equipamento Q9"));
    auto *layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    // mostraPagina uses m_model.pagina() directly as the stack index, so the order of these pages
    // must match the model's page numbering.
    m_pages->addWidget(paginaBoasVindas());
    m_pages->addWidget(paginaModelo());
    m_pages->addWidget(paginaTipoCom());
    m_pages->addWidget(paginaDetalhes());
    m_pages->addWidget(paginaModo());
    m_pages->addWidget(paginaArqSaida());
    m_pages->addWidget(paginaNome());
    layout->addWidget(m_pages);

    m_balao = new QLabel(this);
    m_balao->setObjectName(QStringLiteral("balao"));
    m_balao->setWordWrap(true);
    m_balao->hide();
    // Any link in the balloon, whatever its href, opens the shipped GPRS explainer PDF.
    connect(m_balao, &QLabel::linkActivated, this, [] {
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(core::Paths::shippedFile(QStringLiteral("Explicativos/Conhecendo a Comunicação GPRS.pdf"))));
    });
    m_balaoTimer = new QTimer(this);
    m_balaoTimer->setSingleShot(true);
    connect(m_balaoTimer, &QTimer::timeout, m_balao, &QLabel::hide);
    layout->addWidget(m_balao);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnVoltar = new QPushButton(T("Voltar"), this);
    m_btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
    m_btnAvancar = new QPushButton(this);
    m_btnAvancar->setObjectName(QStringLiteral("btnAvancar"));
    auto *cancelar = new QPushButton(T("Cancelar"), this);
    // With autoDefault off no button takes Enter; keyPressEvent handles it instead.
    for (QPushButton *b : {m_btnVoltar, m_btnAvancar, cancelar}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_btnVoltar, &QPushButton::clicked, this, &TfrmWizNovoEquip::voltar);
    connect(m_btnAvancar, &QPushButton::clicked, this, &TfrmWizNovoEquip::avancar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    // m_chkProxima is created by paginaBoasVindas, so the pages must be built before this line.
    // Toggling it stores the preference at once through the static setter, even if the wizard is
    // then cancelled.
    m_chkProxima->setChecked(m_model.pagina() != NovoEquipamentoModel::Welcome);
    connect(m_chkProxima, &QCheckBox::toggled, this, [](bool on) { NovoEquipamentoModel::setIniciarNaProximaPagina(on); });
    mostraPagina();
}

QWidget *TfrmWizNovoEquip::paginaBotoes(const QList<QPair<QString, int>> &botoes, const QString &name,
                                        QButtonGroup *&group, const std::function<void(int)> &escolhe)
{
    // The group is parented to the page and handed back through the group reference; QButtonGroup
    // is exclusive by default, so one button stays checked.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    group = new QButtonGroup(page);
    auto *row = new QHBoxLayout;
    for (const auto &[text, id] : botoes) {
        auto *b = new QPushButton(Translate(text), page);
        // Object names are the prefix plus the id, such as "btnModo2" for mode 2.
        b->setObjectName(name + QString::number(id));
        b->setCheckable(true);
        b->setAutoDefault(false);
        group->addButton(b, id);
        row->addWidget(b);
    }
    layout->addLayout(row);
    layout->addStretch();
    // escolhe is copied into the handler, so the temporary lambdas the callers pass stay valid;
    // the model changes first, then Back and Next are refreshed.
    connect(group, &QButtonGroup::idClicked, this, [this, escolhe](int id) {
        escolhe(id);
        atualiza();
    });
    return page;
}

QWidget *TfrmWizNovoEquip::paginaBoasVindas()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *text = new QLabel(T("Este assistente cadastra um novo equipamento."), page);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch();
    m_chkProxima = new QCheckBox(T("Iniciar na próxima página"), page);
    layout->addWidget(m_chkProxima);
    return page;
}

QWidget *TfrmWizNovoEquip::paginaModelo()
{
    // The button ids are TipoNovoEquip values cast to int and cast back in the handler.
    return paginaBotoes({{QStringLiteral("Relógio Q9"), int(TipoNovoEquip::Relogio)},
                         {QStringLiteral("Catraca Q9"), int(TipoNovoEquip::Catraca)},
                         {QStringLiteral("Concentrador Q9"), int(TipoNovoEquip::Concentrador)},
                         {QStringLiteral("Família IP"), int(TipoNovoEquip::FamiliaIp)}},
                        QStringLiteral("btnTipo"), m_tipos, [this](int id) { m_model.setTipo(TipoNovoEquip(id)); });
}

QWidget *TfrmWizNovoEquip::paginaTipoCom()
{
    QList<QPair<QString, int>> tipos;
    // Six communication types, each button id being its type code; mostraPagina enables each one
    // as the model allows.
    for (const int t : {kernel::ComTcpIp, kernel::ComSerial, kernel::ComSerial485, kernel::ComUsb, kernel::ComModem,
                        kernel::ComGprs})
        tipos.append({RotuloTipoCom(t), t});
    return paginaBotoes(tipos, QStringLiteral("btnTipoCom"), m_tiposCom, [this](int id) { m_model.setTipoCom(id); });
}

QWidget *TfrmWizNovoEquip::paginaDetalhes()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    m_grpTcp = new QGroupBox(T("Detalhes da comunicação TcpIP"), page);
    auto *tcp = new QFormLayout(m_grpTcp);
    m_edIp = criaCampo(m_grpTcp, "edIp", "[0-9. ]{0,15}", 15);
    m_edPortaTcp = criaCampo(m_grpTcp, "edPortaTcp", "[0-9]{0,5}", 5);
    // The default port is set before the textChanged handler is connected, so the edit does not
    // report this default to the model.
    m_edPortaTcp->setText(QString::number(kPortaTcpPadrao));
    m_lbPortaTcp = new QLabel(T("Porta"), m_grpTcp);
    m_chkIcmp = new QCheckBox(T("Desativar verificação ICMP neste equipamento"), m_grpTcp);
    m_chkIcmp->setObjectName(QStringLiteral("chkIcmp"));
    m_btnBusca = criaBotaoBusca(m_grpTcp);
    connect(m_btnBusca, &QPushButton::clicked, this, [this] {
        const std::optional<discovery::TAddFields> found = m_busca ? m_busca(this) : std::nullopt;
        if (!found)
            return;
        // The model takes IP, port and MAC together; the edits are then updated with signals
        // blocked so setIp and setPortaTcp do not run again, and the port balloon is not shown.
        m_model.setDaBusca(found->IP, found->Port, found->MAC);
        const QSignalBlocker blockIp(m_edIp);
        const QSignalBlocker blockPort(m_edPortaTcp);
        m_edIp->setText(found->IP);
        m_edPortaTcp->setText(QString::number(found->Port));
        atualiza();
    });
    auto *ipRow = new QHBoxLayout;
    ipRow->addWidget(m_edIp, 1);
    ipRow->addWidget(m_btnBusca);
    tcp->addRow(T("IP"), ipRow);
    tcp->addRow(m_lbPortaTcp, m_edPortaTcp);
    tcp->addRow(m_chkIcmp);
    // Read once at construction: port and ICMP option show only when the model allows them.
    const bool advanced = m_model.portaTcpVisivel();
    m_lbPortaTcp->setVisible(advanced);
    m_edPortaTcp->setVisible(advanced);
    m_chkIcmp->setVisible(advanced);
    connect(m_edIp, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_model.setIp(t);
        atualiza();
    });
    connect(m_edPortaTcp, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_model.setPortaTcp(t);
        // mostraBalao ignores empty text, so a balloon appears only when the model returns a
        // message for the port.
        mostraBalao(m_model.balaoPortaTcp(), false);
        atualiza();
    });
    connect(m_chkIcmp, &QCheckBox::toggled, this, [this](bool on) { m_model.setIcmpDesativado(on); });

    m_grpSerial = new QGroupBox(T("Detalhes da comunicação Serial"), page);
    auto *serial = new QFormLayout(m_grpSerial);
    m_cbPorta = new QComboBox(m_grpSerial);
    m_cbPorta->setObjectName(QStringLiteral("cbPorta"));
    m_cbPorta->addItems(m_model.portasSeriais());
    m_cbVelocidade = new QComboBox(m_grpSerial);
    m_cbVelocidade->setObjectName(QStringLiteral("cbVelocidade"));
    // The index equals the speed code 0..3 and is passed to the model as the speed.
    for (int code = 0; code < 4; ++code)
        m_cbVelocidade->addItem(TextoVelocidade(code), code);
    serial->addRow(T("Porta"), m_cbPorta);
    serial->addRow(T("Velocidade"), m_cbVelocidade);
    connect(m_cbVelocidade, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_model.setVelocidade(i);
        atualiza();
    });

    m_grpModem = new QGroupBox(T("Detalhes da comunicação via modem"), page);
    auto *modem = new QFormLayout(m_grpModem);
    m_cbPortaModem = new QComboBox(m_grpModem);
    m_cbPortaModem->setObjectName(QStringLiteral("cbPortaModem"));
    m_cbPortaModem->addItems(m_model.portasSeriais());
    m_edFone = criaCampo(m_grpModem, "edFone", "[0-9,]{0,30}", 30);
    modem->addRow(T("Porta Modem"), m_cbPortaModem);
    modem->addRow(T("Fone"), m_edFone);
    connect(m_edFone, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_model.setFone(t);
        atualiza();
    });

    m_grpGprs = new QGroupBox(T("Detalhes da comunicação GPRS"), page);
    auto *gprs = new QFormLayout(m_grpGprs);
    m_edPortaGprs = criaCampo(m_grpGprs, "edPortaGprs", "[0-9]{0,5}", 5);
    gprs->addRow(T("Porta"), m_edPortaGprs);
    connect(m_edPortaGprs, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_model.setPortaGprs(t);
        mostraBalao(m_model.balaoPortaGprs(), false);
        atualiza();
    });

    // The port of a serial or modem device: whichever list its type shows.
    auto lerPorta = [this] {
        // One handler serves both combos and reads the one matching the current type, so a change
        // in the other combo stores the matching combo's port.
        m_model.setPorta(m_model.tipoCom() == kernel::ComModem ? m_cbPortaModem->currentText() : m_cbPorta->currentText());
        atualiza();
    };
    connect(m_cbPorta, &QComboBox::currentTextChanged, this, lerPorta);
    connect(m_cbPortaModem, &QComboBox::currentTextChanged, this, lerPorta);

    m_lbNumero = new QLabel(T("Número"), page);
    m_cbNumero = new QComboBox(page);
    m_cbNumero->setObjectName(QStringLiteral("cbNumero"));
    // Serial RS-485 takes several numbers as checkable items; every other type uses the single
    // combo.
    m_lstNumeros485 = new QListWidget(page);
    m_lstNumeros485->setObjectName(QStringLiteral("lstNumeros485"));
    connect(m_cbNumero, &QComboBox::currentIndexChanged, this, [this] {
        m_model.setNumero(m_cbNumero->currentData().toInt());
        atualiza();
    });
    // itemChanged also fires for check changes; mostraDetalhes refills the list with signals
    // blocked so filling does not reach the model.
    connect(m_lstNumeros485, &QListWidget::itemChanged, this, &TfrmWizNovoEquip::lerNumeros485);

    for (QGroupBox *g : {m_grpTcp, m_grpSerial, m_grpModem, m_grpGprs})
        layout->addWidget(g);
    auto *numero = new QHBoxLayout;
    numero->addWidget(m_lbNumero);
    numero->addWidget(m_cbNumero, 1);
    layout->addLayout(numero);
    layout->addWidget(m_lstNumeros485);
    layout->addStretch();
    return page;
}

QWidget *TfrmWizNovoEquip::paginaModo()
{
    QList<QPair<QString, int>> modos;
    // Four modes 0..3, each button id being the mode.
    for (int m = 0; m < 4; ++m)
        modos.append({RotuloModo(m), m});
    return paginaBotoes(modos, QStringLiteral("btnModo"), m_modos, [this](int id) { m_model.setModo(id); });
}

QWidget *TfrmWizNovoEquip::paginaArqSaida()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_rbAutomatico = new QRadioButton(T("Configurar automaticamente."), page);
    m_rbAutomatico->setObjectName(QStringLiteral("rbAutomatico"));
    // Automatic starts checked and the list stays disabled until manual configuration is chosen.
    m_rbAutomatico->setChecked(true);
    m_rbManual = new QRadioButton(T("Sou um usuário que possue domínio deste recurso e desejo configurar agora."), page);
    m_rbManual->setObjectName(QStringLiteral("rbManual"));
    m_lstConfiguracoes = new QListWidget(page);
    m_lstConfiguracoes->setObjectName(QStringLiteral("lstConfiguracoes"));
    for (const NovoEquipamentoModel::Configuracao &c : m_model.configuracoes())
        adicionaMarcavel(m_lstConfiguracoes, c.descricao, c.codigo);
    const bool manual = m_model.escolhaManualHabilitada();
    m_rbManual->setEnabled(manual);
    m_lstConfiguracoes->setEnabled(false);
    if (!manual)
        m_rbAutomatico->setToolTip(T("A configuração é habilitada quando existirem configurações de saída\r"
                                     "Para criar acesse Arquivos de Saída > Configurações"));
    // The two radios are auto-exclusive, so checking either toggles rbManual; automatic is stored
    // as its negation and the list follows it.
    connect(m_rbManual, &QRadioButton::toggled, this, [this](bool on) {
        m_model.setAutomatico(!on);
        m_lstConfiguracoes->setEnabled(on);
        atualiza();
    });
    connect(m_lstConfiguracoes, &QListWidget::itemChanged, this, &TfrmWizNovoEquip::lerConfiguracoes);
    layout->addWidget(m_rbAutomatico);
    layout->addWidget(m_rbManual);
    layout->addWidget(m_lstConfiguracoes);
    return page;
}

QWidget *TfrmWizNovoEquip::paginaNome()
{
    auto *page = new QWidget;
    auto *layout = new QFormLayout(page);
    m_edNome = new QLineEdit(page);
    m_edNome->setObjectName(QStringLiteral("edNome"));
    // Name length is limited by the model's kMaxNome.
    m_edNome->setMaxLength(NovoEquipamentoModel::kMaxNome);
    layout->addRow(T("Nome"), m_edNome);
    connect(m_edNome, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_model.setNome(t);
        atualiza();
    });
    return page;
}

void TfrmWizNovoEquip::setBusca(BuscaEquipamento busca)
{
    m_busca = std::move(busca);
    // Unlike the edit dialog, visibility depends only on whether a search is set.
    m_btnBusca->setVisible(bool(m_busca));
}

void TfrmWizNovoEquip::lerNumeros485()
{
    // Replaces the model's list with every checked number each time one item changes.
    m_model.setNumeros485(marcados(m_lstNumeros485));
    atualiza();
}

void TfrmWizNovoEquip::lerConfiguracoes()
{
    m_model.setConfiguracoesMarcadas(marcados(m_lstConfiguracoes));
    atualiza();
}

// Runs each time the Details page is shown: it refills the number lists from the model and resets
// the model's number, RS-485 numbers, speed and port from the widgets, so RS-485 checks made
// earlier are cleared after going back and forward again.
void TfrmWizNovoEquip::mostraDetalhes()
{
    const int tipo = m_model.tipoCom();
    m_grpTcp->setVisible(tipo == kernel::ComTcpIp);
    m_grpSerial->setVisible(tipo == kernel::ComSerial || tipo == kernel::ComSerial485);
    m_grpModem->setVisible(tipo == kernel::ComModem);
    m_grpGprs->setVisible(tipo == kernel::ComGprs);

    const bool visivel = m_model.listaNumerosVisivel();
    const bool lista485 = tipo == kernel::ComSerial485;
    const QList<int> numeros = m_model.numerosDisponiveis();
    {
        const QSignalBlocker block(m_cbNumero);
        m_cbNumero->clear();
        for (const int n : numeros)
            m_cbNumero->addItem(NumeroTexto(n), n);
    }
    {
        const QSignalBlocker block(m_lstNumeros485);
        m_lstNumeros485->clear();
        if (lista485) {
            for (const int n : numeros)
                adicionaMarcavel(m_lstNumeros485, NumeroTexto(n), n);
        }
    }
    m_lbNumero->setVisible(visivel && !lista485);
    m_cbNumero->setVisible(visivel && !lista485);
    m_lstNumeros485->setVisible(visivel && lista485);
    // currentData of an empty combo is invalid and converts to 0, so no available number stores 0.
    m_model.setNumero(m_cbNumero->currentData().toInt());
    m_model.setNumeros485({});
    m_model.setVelocidade(m_cbVelocidade->currentIndex());
    m_model.setPorta(tipo == kernel::ComModem ? m_cbPortaModem->currentText() : m_cbPorta->currentText());
}

void TfrmWizNovoEquip::mostraPagina()
{
    // The stack index is the model's page; only the pages below need their buttons synced.
    m_pages->setCurrentIndex(m_model.pagina());
    switch (m_model.pagina()) {
    case NovoEquipamentoModel::Model:
        marca(m_tipos, int(m_model.tipo()));
        break;
    case NovoEquipamentoModel::ComType:
        // Each type button is enabled by the model before the model's type is checked.
        for (QAbstractButton *b : m_tiposCom->buttons())
            b->setEnabled(m_model.tipoComHabilitado(m_tiposCom->id(b)));
        marca(m_tiposCom, m_model.tipoCom());
        break;
    case NovoEquipamentoModel::Details:
        mostraDetalhes();
        break;
    case NovoEquipamentoModel::ComMode:
        marca(m_modos, m_model.modo());
        break;
    default:
        break;
    }
    atualiza();
}

void TfrmWizNovoEquip::atualiza()
{
    // Back, the Next text and its enabled state all come from the model.
    m_btnVoltar->setEnabled(m_model.podeVoltar());
    m_btnAvancar->setText(m_model.textoAvancar());
    m_btnAvancar->setEnabled(m_model.podeAvancar());
}

void TfrmWizNovoEquip::mostraBalao(const QString &text, bool info)
{
    // Empty text leaves any current balloon as it is.
    if (text.isEmpty())
        return;
    // An info balloon is wrapped in a link that opens the GPRS PDF; the text is HTML-escaped
    // either way, and the timer restarts for kSegundosBalao seconds.
    if (info)
        m_balao->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
    else
        m_balao->setText(text.toHtmlEscaped());
    m_balao->show();
    m_balaoTimer->start(NovoEquipamentoModel::kSegundosBalao * 1000);
}

void TfrmWizNovoEquip::avancar()
{
    const NovoEquipamentoModel::Passo passo = m_model.avancar();
    // The model decides whether the wizard is finished; otherwise an empty balloon hides the
    // current one, and the page is resynced even when the model stayed on it.
    if (passo.concluido) {
        accept();
        return;
    }
    if (passo.balao.isEmpty())
        m_balao->hide();
    else
        mostraBalao(passo.balao, passo.balaoInfo);
    mostraPagina();
}

void TfrmWizNovoEquip::voltar()
{
    m_model.voltar();
    // Going back always hides the balloon.
    m_balao->hide();
    mostraPagina();
}

void TfrmWizNovoEquip::keyPressEvent(QKeyEvent *event)
{
    // Enter and Return advance only when Next is enabled and are swallowed otherwise, so they
    // never close the dialog; other keys, Escape included, go to QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_btnAvancar->isEnabled())
            avancar();
        return;
    }
    QDialog::keyPressEvent(event);
}

int TfrmWizNovoEquip::executa(DeviceRegistry &registry, db::TdmMain &dm, kernel::TKernel &kernel,
                              const db::Q9OptionsData &options, QWidget *parent)
{
    // A wizard already open is raised and focused instead, and 0 is returned.
    if (s_aberto) {
        s_aberto->raise();
        s_aberto->activateWindow();
        return 0;
    }
    NovoEquipamentoModel::Contexto contexto;
    contexto.advancedMode = options.AdvancedMode;
    contexto.showId = options.ShowId;
    contexto.portasSeriais = kernel.ListaPortasSeriais();
    // The stored preference chooses whether the wizard skips the welcome page.
    contexto.comecarNaPagina1 = NovoEquipamentoModel::iniciarNaProximaPagina();
    NovoEquipamentoModel model(dm, contexto);
    // A failed read is logged; the wizard still opens and its end reports the failure.
    model.carrega();
    TfrmWizNovoEquip wizard(model, parent);
    wizard.setBusca(buscaNoDsManager(dm, 0, options.AdvancedMode));
    // s_aberto points at the stack wizard only while exec runs.
    s_aberto = &wizard;
    const int result = wizard.exec();
    s_aberto = nullptr;
    // Returns 0 when cancelled or when nothing was created; otherwise each created device is
    // loaded into the registry and the first code is returned.
    if (result != QDialog::Accepted || model.criados().isEmpty())
        return 0;
    for (const int code : model.criados())
        registry.CarregaEquipamentos(code);
    return model.criados().first();
}

} // namespace q9::device::ui
