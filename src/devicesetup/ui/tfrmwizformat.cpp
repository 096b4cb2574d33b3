/*
 * Walks the user through formatting a device's memory, using a QStackedWidget whose page indexes
 * must match the AssistenteFormatacao::Pagina values. For that reason the pages are added in enum
 * order, 0 to 9. Each spin box writes straight into the assistant's ContagemSetores through an int
 * pointer and refreshes the preview. Avançar and Voltar ask the assistant for the next or previous
 * page. Entering FormatAtual reads the device's current format, and leaving it runs escolheModo,
 * which goes to Enviar for automatic sizing or to SelParticoes for manual sizing. formatar runs
 * FormataEquipamento through NoTrabalhador and then offers to send the sectors. While m_busy is
 * set, navigation and closing are blocked. In view-only mode the wizard shows only the current
 * format.
 */
#include "devicesetup/ui/tfrmwizformat.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "device/deviceregistry.h"
#include "devicesetup/contagemcadastros.h"
#include "devicesetup/formatacao.h"
#include "devicesetup/ui/tfrmmodoformatacao.h"
#include "kernel/modeltable.h"
#include "operations/ui/tfrmenviasetores.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace q9::devicesetup::ui {

using P = AssistenteFormatacao::Pagina;

namespace {

QString T(const char *text)
{
    return core::Translate(QString::fromUtf8(text));
}

// Six captions whose index b matches BotaoSetor(b); the loops below count to 6 for this reason.
const char *const kBotoes[] = {"Funções", "Feriados", "Acionamentos", "Lista de Acesso", "Horários", "Msg. Específicas"};

// Returns the registry's snapshot of the device, or a default record built from the code when the
// registry has none.
device::TThreadData registro(const device::DeviceRegistry &registry, int code)
{
    const std::optional<device::TThreadData> rec = registry.snapshot(code);
    return rec ? *rec : device::TThreadData(code);
}

} // namespace

TfrmWizFormat::TfrmWizFormat(const DeviceAccess &access, int deviceCode, bool somenteVer, bool modoAvancado,
                             QWidget *parent)
    : QDialog(parent)
    , m_access(access)
    , m_code(deviceCode)
    , m_somenteVer(somenteVer)
    , m_modoAvancado(modoAvancado)
    , m_assistente(registro(access.registry, deviceCode).configuration)
{
    // This snapshot serves only the construction. Later methods take a new one, because the
    // registry is reloaded after reads and formats.
    const device::TThreadData d = registro(m_access.registry, m_code);
    setObjectName(QStringLiteral("TfrmWizFormat"));
    setWindowTitle(core::TranslateFill(QStringLiteral("Formatação de memória - [%s]"), {d.description}));
    setAccessibleName(T("Assistente para Formatação de Memória"));
    auto *layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("nbPages"));
    layout->addWidget(m_pages);
    // The spin boxes keep pointers into this reference, so those pointers stay valid as long as
    // m_assistente, which is a member of the dialog.
    ContagemSetores &c = m_assistente.contagens();
    const bool especificas = d.configuration.FuncsEspec;

    // 0 Welcome
    m_pages->addWidget(paginaTexto({T("Bem vindo ao assistente para formatação"), T("Clique avançar para continuar")}));
    // 1 FormatAtual
    {
        auto *page = new QWidget(m_pages);
        auto *l = new QVBoxLayout(page);
        l->addWidget(new QLabel(T("Formatação atual no equipamento:"), page));
        m_formatoAtual = new QListWidget(page);
        m_formatoAtual->setObjectName(QStringLiteral("lbFormatoAtual"));
        l->addWidget(m_formatoAtual);
        m_pages->addWidget(page);
    }
    // 2 SelParticoes
    {
        auto *page = new QWidget(m_pages);
        auto *l = new QVBoxLayout(page);
        l->addWidget(new QLabel(T("Alterar Formatação"), page));
        // A sector button is hidden when the assistant reports that it does not exist.
        for (int b = 0; b < 6; ++b) {
            auto *button = new QPushButton(T(kBotoes[b]), page);
            button->setObjectName(QStringLiteral("btnSetor%1").arg(b));
            button->setCheckable(true);
            button->setVisible(m_assistente.existeBotao(BotaoSetor(b)));
            // Pressing one button can change the others in the assistant, so all six are checked
            // again from the assistant. Signals are blocked meanwhile, so the changes do not call
            // this handler again.
            connect(button, &QPushButton::toggled, this, [this, b](bool on) {
                m_assistente.pressiona(BotaoSetor(b), on);
                for (int o = 0; o < 6; ++o) {
                    const QSignalBlocker block(m_botoes[size_t(o)]);
                    m_botoes[size_t(o)]->setChecked(m_assistente.pressionado(BotaoSetor(o)));
                }
            });
            m_botoes[size_t(b)] = button;
            l->addWidget(button);
        }
        auto *atencao = new QLabel(T("ATENÇÃO: Esta operação apagará completamente a memória do equipamento !!!"), page);
        atencao->setWordWrap(true);
        l->addWidget(atencao);
        m_pages->addWidget(page);
    }
    // 3 Funcoes
    {
        // The first field writes into usuariosFuncEsp or funcoes depending on especificas. The
        // second always writes into funcoesPorUsuario.
        auto *page = paginaNumeros({{especificas ? T("Usuários com função específica") : T("Quantas funções você precisa"),
                                     1, 100, especificas ? &c.usuariosFuncEsp : &c.funcoes},
                                    {T("Funções para cada usuário"), 1, 100, &c.funcoesPorUsuario}});
        // value(1) gives null when the page has fewer than two spin boxes. Without specific
        // functions, the second field and its label are hidden.
        m_funcoesPorUsuario = page->findChildren<QSpinBox *>().value(1);
        if (m_funcoesPorUsuario && !especificas) {
            m_funcoesPorUsuario->setVisible(false);
            if (auto *form = page->findChild<QFormLayout *>())
                form->labelForField(m_funcoesPorUsuario)->setVisible(false);
        }
        m_pages->addWidget(page);
    }
    // 4-6 Feriados, Acionamentos, Lista Acesso
    m_pages->addWidget(paginaNumeros({{T("Determine abaixo quantos feriados sua empresa considera por ano"), 1, 365, &c.feriados}}));
    m_pages->addWidget(paginaNumeros({{T("Determine abaixo quantos acionamentos você precisa configurar"), 1, 65535, &c.acionamentos}}));
    // The limit on employees is read from the assistant once, when the page is built.
    m_pages->addWidget(paginaNumeros({{T("Determine abaixo quantos colaboradores deve suportar a lista"), 1,
                                       m_assistente.maximoFuncionarios(), &c.funcionarios}}));
    // 7 Horários
    m_pages->addWidget(paginaNumeros({{T("Períodos"), 1, 255, &c.periodos},
                                      {T("Horários"), 0, 255, &c.horarios},
                                      {T("Períodos por horário"), 1, 127, &c.periodosPorHorario},
                                      {T("Escalas"), 0, 255, &c.escalas},
                                      {T("Dias da maior escala"), 1, 124, &c.diasEscala}},
                                     &m_horarios));
    // Editing the number of horários recomputes the largest number of escalas, and the reverse.
    // This happens on editingFinished only, not on every value change.
    connect(m_horarios[1], &QSpinBox::editingFinished, this,
            [this] { m_horarios[3]->setMaximum(m_assistente.maximoEscalas()); });
    connect(m_horarios[3], &QSpinBox::editingFinished, this,
            [this] { m_horarios[1]->setMaximum(m_assistente.maximoHorarios()); });
    // A concentrator hides the escalas field and the field for the days of the longest scale.
    if (m_assistente.concentrador()) {
        // A concentrator keeps no scales.
        for (QSpinBox *s : {m_horarios[3], m_horarios[4]}) {
            s->setVisible(false);
            // P::Horarios is used as a page index, so it relies on the pages being added in enum
            // order.
            if (auto *form = m_pages->widget(P::Horarios)->findChild<QFormLayout *>())
                form->labelForField(s)->setVisible(false);
        }
    }
    // 8 Mensagens Específicas
    m_pages->addWidget(paginaNumeros({{T("Mensagens"), 1, 65535, &c.mensagens},
                                      {T("Usuários por mensagem"), 1, 255, &c.usuariosPorMensagem}}));
    // 9 Enviar
    {
        auto *page = new QWidget(m_pages);
        auto *l = new QVBoxLayout(page);
        l->addWidget(new QLabel(T("Parabéns! Esta tudo preparado para formatação."), page));
        m_capacidade = new QLabel(page);
        m_capacidade->setObjectName(QStringLiteral("lbCapacidade"));
        l->addWidget(m_capacidade);
        m_previa = new QListWidget(page);
        m_previa->setObjectName(QStringLiteral("lbSetores"));
        l->addWidget(m_previa);
        m_pages->addWidget(page);
    }

    m_livre = new QProgressBar(this);
    m_livre->setObjectName(QStringLiteral("pbLivre"));
    // The bar runs from 0 to kDataMax. atualizaPrevia clamps the value into this range.
    m_livre->setRange(0, kernel::ModelTable::kDataMax);
    m_livre->setVisible(false);
    layout->addWidget(m_livre);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
    auto *buttons = new QHBoxLayout;
    m_btnVoltar = new QPushButton(T("<< Voltar"), this);
    m_btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
    m_btnAvancar = new QPushButton(T("Avançar >>"), this);
    m_btnAvancar->setObjectName(QStringLiteral("btnAvancar"));
    m_btnCancelar = new QPushButton(T(m_somenteVer ? "Fechar" : "Cancelar"), this);
    m_btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    buttons->addWidget(m_btnVoltar);
    buttons->addWidget(m_btnAvancar);
    buttons->addWidget(m_btnCancelar);
    layout->addLayout(buttons);
    connect(m_btnVoltar, &QPushButton::clicked, this, &TfrmWizFormat::voltar);
    connect(m_btnAvancar, &QPushButton::clicked, this, &TfrmWizFormat::avancar);
    connect(m_btnCancelar, &QPushButton::clicked, this, &TfrmWizFormat::reject);

    // Gives nullopt when the mode dialog is cancelled, and otherwise whether automatic was chosen.
    // The manual option appears only in advanced mode.
    m_escolhaModo = [this]() -> std::optional<bool> {
        TfrmModoFormatacao modo(m_modoAvancado, this);
        if (modo.exec() != QDialog::Accepted)
            return std::nullopt;
        return modo.automatica();
    };
    // The send window is modal and takes the wizard's parent as its own parent.
    m_aposFormatar = [this](const device::TThreadData &formatado) {
        operations::ui::TfrmEnviaSetores window(formatado, parentWidget());
        window.exec();
    };

    // View-only mode hides the navigation buttons and opens on FormatAtual, which starts the read
    // at once.
    if (m_somenteVer) {
        m_btnAvancar->setVisible(false);
        m_btnVoltar->setVisible(false);
        vaiPara(P::FormatAtual);
    } else {
        vaiPara(P::Welcome);
    }
}

QWidget *TfrmWizFormat::paginaTexto(const QStringList &linhas)
{
    auto *page = new QWidget(m_pages);
    auto *l = new QVBoxLayout(page);
    for (const QString &linha : linhas)
        l->addWidget(new QLabel(linha, page));
    l->addStretch();
    return page;
}

// Each tuple gives a label, a minimum, a maximum and a target count. The value is set before the
// connection is made, so a field starts at its minimum without writing to its target. Names are
// se<page>_<field>, and the page index is the count before this page is added; for example, the
// Funcoes page gets se3_0 and se3_1. m_campos keeps every field with its target for escolheModo.
// When spins is given, its first five slots receive the spin boxes.
QWidget *TfrmWizFormat::paginaNumeros(const QList<std::tuple<QString, int, int, int *>> &campos,
                                      std::array<QSpinBox *, 5> *spins)
{
    auto *page = new QWidget(m_pages);
    auto *form = new QFormLayout(page);
    int i = 0;
    for (const auto &[rotulo, minimo, maximo, valor] : campos) {
        auto *spin = new QSpinBox(page);
        spin->setObjectName(QStringLiteral("se%1_%2").arg(m_pages->count()).arg(i));
        spin->setRange(minimo, maximo);
        spin->setValue(minimo);
        int *alvo = valor;
        m_campos.append({spin, alvo});
        // Each change writes the new value into its count and rebuilds the preview.
        connect(spin, &QSpinBox::valueChanged, this, [this, alvo](int v) {
            *alvo = v;
            atualizaPrevia();
        });
        form->addRow(rotulo, spin);
        if (spins && i < int(spins->size()))
            (*spins)[size_t(i)] = spin;
        ++i;
    }
    return page;
}

AssistenteFormatacao::Pagina TfrmWizFormat::pagina() const
{
    return P(m_pages->currentIndex());
}

QString TfrmWizFormat::statusText() const
{
    return m_status->text();
}

QStringList TfrmWizFormat::formatoAtualListado() const
{
    QStringList out;
    for (int i = 0; i < m_formatoAtual->count(); ++i)
        out << m_formatoAtual->item(i)->text();
    return out;
}

QStringList TfrmWizFormat::previaListada() const
{
    QStringList out;
    for (int i = 0; i < m_previa->count(); ++i)
        out << m_previa->item(i)->text();
    return out;
}

QString TfrmWizFormat::capacidadeTexto() const
{
    return m_capacidade->text();
}

void TfrmWizFormat::setStatus(const QString &shown)
{
    m_status->setText(shown);
}

// Avançar on Enviar is enabled only when the assistant allows formatting. Voltar is disabled on
// Welcome. While busy, all three buttons are disabled.
void TfrmWizFormat::setBusy(bool busy)
{
    m_busy = busy;
    m_btnAvancar->setEnabled(!busy && (pagina() != P::Enviar || m_assistente.podeFormatar()));
    m_btnVoltar->setEnabled(!busy && pagina() != P::Welcome);
    m_btnCancelar->setEnabled(!busy);
}

// The button reads Formatar only on Enviar, and the free-space bar shows only past SelParticoes.
// Entering FormatAtual starts a read, and pages after SelParticoes rebuild the preview.
// setBusy(m_busy) then reapplies the button states for the new page.
void TfrmWizFormat::vaiPara(P p)
{
    m_pages->setCurrentIndex(p);
    m_btnAvancar->setText(p == P::Enviar ? T("Formatar") : T("Avançar >>"));
    m_livre->setVisible(p > P::SelParticoes);
    if (p == P::FormatAtual)
        recebeFormato();
    if (p > P::SelParticoes)
        atualizaPrevia();
    setBusy(m_busy);
}

// Clears the list and sets busy before the read. On failure, view-only mode shows a failure
// status; otherwise the status is cleared and an error box is shown. formatoRecebido is emitted
// for both outcomes.
void TfrmWizFormat::recebeFormato()
{
    m_formatoAtual->clear();
    if (m_somenteVer)
        setStatus(core::Translate(kRecebendoFormatacao));
    setBusy(true);
    const DeviceAccess a = m_access;
    NoTrabalhador<FormatoAtual>(
        m_access.pool, registro(a.registry, m_code), this,
        [a, d = registro(a.registry, m_code)](db::TdmMain &dm) { return RecebeFormatoAtual(a.kernel, dm, d, a.window); },
        [this](const FormatoAtual &atual) {
            setBusy(false);
            if (!atual.ok) {
                setStatus(m_somenteVer ? core::Translate(kFalhaReceberFormatacao) : QString());
                if (!m_somenteVer)
                    core::fncMensagem(kFormatacaoNaoRecebida, core::BoxKind::ErrorOk);
                Q_EMIT formatoRecebido();
                return;
            }
            m_access.registry.setRecordCount(m_code, atual.registros);
            m_access.registry.reload(m_code);
            // The assistant's buttons start from the format read from the device, and the six
            // buttons are then checked again to match, with their signals blocked.
            m_assistente.iniciaBotoes(atual.formato);
            for (int b = 0; b < 6; ++b) {
                const QSignalBlocker block(m_botoes[size_t(b)]);
                m_botoes[size_t(b)]->setChecked(m_assistente.pressionado(BotaoSetor(b)));
            }
            const device::TThreadData d = registro(m_access.registry, m_code);
            m_formatoAtual->addItems(FormatLayout::formatoAtual(atual.formato, d.configuration.Expansion));
            setStatus(core::Translate(m_somenteVer ? kFormatacaoRecebida : kRecebidoComSucesso));
            Q_EMIT formatoRecebido();
        });
}

void TfrmWizFormat::escolheModo()
{
    // Cancelling the mode dialog keeps the wizard on FormatAtual.
    const std::optional<bool> automatica = m_escolhaModo();
    if (!automatica)
        return;
    if (!*automatica) {
        // The spin boxes only show their minimums until edited, so manual sizing first copies what
        // they show into the counts.
        m_assistente.manual();
        // Manual sizing starts from what the fields show.
        for (const auto &[spin, valor] : std::as_const(m_campos))
            *valor = spin->value();
        vaiPara(P::SelParticoes);
        return;
    }
    // Automatic sizing counts the stored records in the database. A database error shows a message
    // and the wizard stays on FormatAtual.
    const db::ReadResult<ContagemSetores> contagens =
        ContaCadastros(m_access.dm, registro(m_access.registry, m_code));
    if (!contagens.ok) {
        core::showMessage(core::Translate(QStringLiteral("Atenção: Problemas com banco de dados.\rErro: ")) + contagens.error,
                          core::BoxKind::ErrorOk);
        return;
    }
    // The assistant takes the counts. The buttons are resynced and the wizard jumps straight to
    // Enviar, skipping the number pages.
    m_assistente.automatica(contagens.value);
    for (int b = 0; b < 6; ++b) {
        const QSignalBlocker block(m_botoes[size_t(b)]);
        m_botoes[size_t(b)]->setChecked(m_assistente.pressionado(BotaoSetor(b)));
    }
    vaiPara(P::Enviar);
}

void TfrmWizFormat::atualizaPrevia()
{
    const int livre = m_assistente.livre();
    setStatus(FormatLayout::textoLivre(livre));
    // Negative free space shows an empty bar.
    m_livre->setValue(std::clamp(livre, 0, kernel::ModelTable::kDataMax));
    m_previa->clear();
    m_previa->addItems(m_assistente.previa());
    const int capacidade = m_assistente.capacidadeRegistros();
    // For example, a capacity of 0 shows the red warning that no space will remain, and 1500 shows
    // the blue text with 1500.
    if (capacidade < 1) {
        m_capacidade->setText(T("Não restará espaço para registros nesta formatação."));
        m_capacidade->setStyleSheet(QStringLiteral("color: red;"));
    } else {
        m_capacidade->setText(core::TranslateFill(QStringLiteral("Após esta formatação restará espaço para %d registros"),
                                                  {QString::number(capacidade)}));
        m_capacidade->setStyleSheet(QStringLiteral("color: blue;"));
    }
    setBusy(m_busy);
}

// Checks run in this order: busy does nothing; Enviar formats; a page past SelParticoes that
// exceeds the limit shows kExcedeLimite and stays; FormatAtual asks for the mode; any other page
// moves to the assistant's next page.
void TfrmWizFormat::avancar()
{
    if (m_busy)
        return;
    const P atual = pagina();
    if (atual == P::Enviar) {
        formatar();
        return;
    }
    if (atual > P::SelParticoes && !m_assistente.podeFormatar()) {
        setStatus(core::Translate(kExcedeLimite));
        return;
    }
    if (atual == P::FormatAtual) {
        escolheModo();
        return;
    }
    vaiPara(m_assistente.proxima(atual));
}

void TfrmWizFormat::voltar()
{
    if (!m_busy)
        vaiPara(m_assistente.anterior(pagina()));
}

// Only a USB device gets the transfer window. Once the result arrives, the wizard stops being busy
// and emits formatacaoTerminada. If formatting did not happen, a warning is shown, and a Recusado
// result also goes back to Welcome. On success the registry is reloaded, a partial result is
// warned about, and a full success on a non-USB link is announced. The send window is offered
// unless the result is NaoConfirmado, and then the wizard accepts.
void TfrmWizFormat::formatar()
{
    if (!m_assistente.podeFormatar())
        return;
    m_btnVoltar->setEnabled(false);
    setBusy(true);
    const DeviceAccess a = m_access;
    const device::TThreadData d = registro(a.registry, m_code);
    // Only a USB cartridge shows the transfer window here.
    operations::TransferWindowControl *window = d.commType == kernel::ComUsb ? a.window : nullptr;
    NoTrabalhador<ResultadoFormatacao>(
        a.pool, d, this,
        [a, d, window, tamanhos = m_assistente.tamanhos()](db::TdmMain &dm) {
            return FormataEquipamento(a.kernel, dm, d, tamanhos, window);
        },
        [this, usb = d.commType == kernel::ComUsb](const ResultadoFormatacao &r) {
            setBusy(false);
            Q_EMIT formatacaoTerminada();
            if (!r.formatado()) {
                core::fncMensagem(r.texto(), core::BoxKind::WarningOk);
                if (r.estado == ResultadoFormatacao::Recusado)
                    vaiPara(P::Welcome);
                return;
            }
            m_access.registry.reload(m_code);
            if (r.estado != ResultadoFormatacao::Formatado)
                core::fncMensagem(r.texto(), core::BoxKind::WarningOk);
            else if (!usb)
                core::fncMensagem(kFormatacaoExecutada, core::BoxKind::InfoOk);
            // The device's data are gone: offer to send what the new format holds.
            if (r.estado != ResultadoFormatacao::NaoConfirmado) {
                // The reloaded record gets the format from the result, so the send window works on
                // the new layout.
                device::TThreadData formatado = registro(m_access.registry, m_code);
                formatado.format = r.formato;
                m_aposFormatar(formatado);
            }
            accept();
        });
}

// Cancelar and Escape are both ignored while a read or a format runs.
void TfrmWizFormat::reject()
{
    if (!m_busy)
        QDialog::reject();
}

// Returns the dialog's exec result. It is Accepted only after a format that reached the device.
int TfrmWizFormat::executa(const DeviceAccess &access, int deviceCode, bool somenteVer, bool modoAvancado,
                           QWidget *parent)
{
    TfrmWizFormat wizard(access, deviceCode, somenteVer, modoAvancado, parent);
    return wizard.exec();
}

} // namespace q9::devicesetup::ui
