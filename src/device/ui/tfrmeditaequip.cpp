/*
 * Edits a registered device in a modal dialog over EditaEquipamentoModel. Each widget writes its
 * value into the model as it changes, while the model decides which fields are shown and enabled
 * and whether saving is allowed. mostraCampos reapplies that layout after the communication type
 * or the search changes, and atualiza refreshes the Save button and its status text. executa
 * builds the model from the registry's record, runs the dialog and, once it is accepted, has the
 * model apply itself to the registry and announces a GPRS device's change in a balloon.
 */
#include "device/ui/tfrmeditaequip.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "db/tq9options.h"
#include "device/devicemodels.h"
#include "device/deviceregistry.h"
#include "discovery/dsmadapters.h"
#include "kernel/records.h"
#include "kernel/tkernel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace q9::device::ui {

namespace {
QString T(const char *text)
{
    return core::Translate(QString::fromUtf8(text));
}

// Refills a list of numbers and selects `atual` when it is there.
void preencheNumeros(QComboBox *box, const QList<int> &numeros, const QString &atual)
{
    // Signals are blocked so clearing and refilling does not fire currentTextChanged into the
    // model; callers read the resulting text themselves.
    const QSignalBlocker block(box);
    box->clear();
    for (const int n : numeros)
        box->addItem(NumeroTexto(n), n);
    // findText gives -1 when atual is missing and qMax turns that into 0, so the first number is
    // selected; an empty list leaves nothing selected.
    box->setCurrentIndex(qMax(0, box->findText(atual)));
}
} // namespace

TfrmEditaEquip::TfrmEditaEquip(EditaEquipamentoModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("TfrmEditaEquip"));
    setWindowTitle(T("Alterando Equipamento"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    m_edDescricao = new QLineEdit(m_model.descricao, this);
    m_edDescricao->setObjectName(QStringLiteral("edDescricao"));
    m_edDescricao->setMaxLength(EditaEquipamentoModel::kMaxDescricao);
    form->addRow(T("Descrição"), m_edDescricao);

    m_cbTipoCom = new QComboBox(this);
    m_cbTipoCom->setObjectName(QStringLiteral("cbTipoCom"));
    for (const int t : m_model.tiposOferecidos())
        m_cbTipoCom->addItem(core::Translate(NomeTipoComunicacao(t)), t);
    // Item data holds the type code; a current type that is not offered falls back to the first
    // entry.
    m_cbTipoCom->setCurrentIndex(qMax(0, m_cbTipoCom->findData(m_model.tipoCom())));
    m_cbTipoCom->setEnabled(m_model.listaTiposHabilitada());
    form->addRow(T("Tipo de comunicação"), m_cbTipoCom);

    m_cbModo = new QComboBox(this);
    m_cbModo->setObjectName(QStringLiteral("cbModo"));
    for (const int m : m_model.modosOferecidos())
        m_cbModo->addItem(core::Translate(NomeModoTrabalho(m)), m);
    m_cbModo->setToolTip(T("Para que esta alteração tenha efeito é necessário enviar configurações"));
    form->addRow(T("Modo de trabalho"), m_cbModo);

    m_lbPorta = new QLabel(this);
    m_cbPorta = new QComboBox(this);
    m_cbPorta->setObjectName(QStringLiteral("cbPorta"));
    m_cbPorta->addItems(m_model.portasDisponiveis());
    // A stored port that is not among the available ports falls back to the first one.
    m_cbPorta->setCurrentIndex(qMax(0, m_cbPorta->findText(m_model.porta)));
    form->addRow(m_lbPorta, m_cbPorta);

    m_lbIp = new QLabel(T("IP/Porta"), this);
    m_edIp = criaCampo(this, "edIp", "[0-9. ]{0,15}", 15);
    m_edIp->setText(m_model.ip);
    m_edPortaTcp = criaCampo(this, "edPortaTcp", "[0-9]{0,5}", 5);
    m_edPortaTcp->setText(m_model.portaTcp);
    m_btnBusca = criaBotaoBusca(this);
    auto *ipRow = new QHBoxLayout;
    ipRow->addWidget(m_edIp, 3);
    ipRow->addWidget(m_edPortaTcp, 1);
    ipRow->addWidget(m_btnBusca);
    form->addRow(m_lbIp, ipRow);

    m_lbFone = new QLabel(T("Fone"), this);
    m_edFone = criaCampo(this, "edFone", "[0-9,]{0,30}", 30);
    m_edFone->setText(m_model.fone);
    form->addRow(m_lbFone, m_edFone);

    m_lbNumero = new QLabel(T("Número"), this);
    m_cbNumero = new QComboBox(this);
    m_cbNumero->setObjectName(QStringLiteral("cbNumero"));
    // The numbers are filled by mostraCampos, because they depend on the port chosen.
    form->addRow(m_lbNumero, m_cbNumero);

    m_lbVelocidade = new QLabel(T("Velocidade"), this);
    m_cbVelocidade = new QComboBox(this);
    m_cbVelocidade->setObjectName(QStringLiteral("cbVelocidade"));
    // The combo index equals the speed code 0..3, so qBound clamps an out-of-range stored code to
    // 0 or 3, and the handler below stores the index as the speed.
    for (int code = 0; code < 4; ++code)
        m_cbVelocidade->addItem(TextoVelocidade(code), code);
    m_cbVelocidade->setCurrentIndex(qBound(0, m_model.velocidade, 3));
    form->addRow(m_lbVelocidade, m_cbVelocidade);

    m_chkCatraca = new QCheckBox(T("Catraca"), this);
    m_chkCatraca->setObjectName(QStringLiteral("chkCatraca"));
    m_chkCatraca->setChecked(m_model.catraca);
    m_chkCatraca->setVisible(m_model.catracaVisivel());
    m_chkCatraca->setEnabled(m_model.catracaHabilitada());
    form->addRow(m_chkCatraca);

    m_balao = new QLabel(this);
    m_balao->setObjectName(QStringLiteral("balao"));
    m_balao->setWordWrap(true);
    m_balao->hide();
    // Single-shot timer that hides the balloon salvar shows.
    m_balaoTimer = new QTimer(this);
    m_balaoTimer->setSingleShot(true);
    connect(m_balaoTimer, &QTimer::timeout, m_balao, &QLabel::hide);
    layout->addWidget(m_balao);

    auto *buttons = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    buttons->addWidget(m_status, 1);
    m_btnSalvar = new QPushButton(T("Salvar"), this);
    m_btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    m_btnSalvar->setDefault(true);
    auto *cancelar = new QPushButton(T("Cancelar"), this);
    buttons->addWidget(m_btnSalvar);
    buttons->addWidget(cancelar);
    layout->addLayout(buttons);

    // The handlers are connected only after every widget is filled, so the initial setText and
    // setCurrentIndex calls do not write back into the model.
    connect(m_edDescricao, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_model.descricao = t;
        atualiza();
    });
    // A new type can change which fields apply, so the whole layout is reapplied, which also
    // refreshes Save.
    connect(m_cbTipoCom, &QComboBox::currentIndexChanged, this, [this] {
        m_model.setTipoCom(m_cbTipoCom->currentData().toInt());
        mostraCampos();
    });
    connect(m_cbModo, &QComboBox::currentIndexChanged, this, [this] { m_model.modo = m_cbModo->currentData().toInt(); });
    connect(m_cbPorta, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        m_model.porta = t;
        // The numbers are recomputed after the port is stored; since the refill emits no signal,
        // the model's number is then taken from whatever the combo selected.
        preencheNumeros(m_cbNumero, m_model.numerosDisponiveis(), m_model.numero);
        m_model.numero = m_cbNumero->currentText();
        atualiza();
    });
    connect(m_edIp, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_model.ip = t;
        atualiza();
    });
    connect(m_edPortaTcp, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_model.portaTcp = t;
        atualiza();
    });
    connect(m_edFone, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_model.fone = t;
        atualiza();
    });
    // Number, speed, mode and turnstile changes go into the model without calling atualiza, so
    // Save is not rechecked for them.
    connect(m_cbNumero, &QComboBox::currentTextChanged, this, [this](const QString &t) { m_model.numero = t; });
    connect(m_cbVelocidade, &QComboBox::currentIndexChanged, this, [this](int i) { m_model.velocidade = i; });
    connect(m_chkCatraca, &QCheckBox::toggled, this, [this](bool on) { m_model.catraca = on; });
    connect(m_btnBusca, &QPushButton::clicked, this, [this] {
        // With no search set, or when the user cancels, nothing changes. The MAC goes straight
        // into the model, while IP and port go through their edits, whose textChanged handlers
        // store them and call atualiza.
        const std::optional<discovery::TAddFields> found = m_busca ? m_busca(this) : std::nullopt;
        if (!found)
            return;
        m_model.mac = found->MAC;
        m_edIp->setText(found->IP);
        m_edPortaTcp->setText(QString::number(found->Port));
    });
    connect(m_btnSalvar, &QPushButton::clicked, this, &TfrmEditaEquip::salvar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The first layout pass selects numbers and mode from the model and sets the Save state.
    mostraCampos();
}

void TfrmEditaEquip::setBusca(BuscaEquipamento busca)
{
    m_busca = std::move(busca);
    // Magnifier visibility depends on both the model's fields and whether a search is set, so the
    // layout is reapplied.
    mostraCampos();
}

void TfrmEditaEquip::mostraCampos()
{
    const EditaEquipamentoModel::Campos c = m_model.campos();
    m_lbPorta->setText(core::Translate(c.rotuloPorta));
    m_lbPorta->setVisible(c.porta);
    m_cbPorta->setVisible(c.porta);
    m_cbPorta->setEnabled(c.portaHabilitada);
    // A shown port field gives its text to the model; a hidden one leaves the model's port as it
    // was.
    m_model.porta = c.porta ? m_cbPorta->currentText() : m_model.porta;
    for (QWidget *w : {static_cast<QWidget *>(m_lbIp), static_cast<QWidget *>(m_edIp)})
        w->setVisible(c.ip);
    {
        // The edit is reset to the model's IP with signals blocked, so the write does not loop
        // back through its textChanged handler.
        const QSignalBlocker block(m_edIp);
        m_edIp->setText(m_model.ip);
    }
    m_edIp->setEnabled(c.ipHabilitado);
    m_edPortaTcp->setVisible(c.portaTcp);
    m_btnBusca->setVisible(c.busca && m_busca);
    m_lbFone->setVisible(c.fone);
    m_edFone->setVisible(c.fone);
    m_lbNumero->setVisible(c.numeros);
    m_cbNumero->setVisible(c.numeros);
    preencheNumeros(m_cbNumero, m_model.numerosDisponiveis(), m_model.numero);
    // The model's number follows the combo's actual selection, so a number no longer available
    // becomes the first one available.
    m_model.numero = m_cbNumero->currentText();
    m_lbVelocidade->setVisible(c.velocidade);
    m_cbVelocidade->setVisible(c.velocidade);
    m_cbVelocidade->setEnabled(c.velocidadeHabilitada);
    {
        const QSignalBlocker block(m_cbModo);
        // Selected with signals blocked; the model then takes the mode actually selected, so a
        // mode not offered becomes the first offered mode.
        m_cbModo->setCurrentIndex(qMax(0, m_cbModo->findData(m_model.modo)));
    }
    m_model.modo = m_cbModo->currentData().toInt();
    m_cbModo->setEnabled(c.modoHabilitado);
    atualiza();
}

void TfrmEditaEquip::atualiza()
{
    QString status;
    // podeSalvar fills status with the reason shown beside the buttons.
    m_btnSalvar->setEnabled(m_model.podeSalvar(&status));
    m_status->setText(status);
}

void TfrmEditaEquip::salvar()
{
    // On failure the dialog stays open; a non-empty balloon text is shown for 10 seconds, and an
    // empty one shows nothing.
    const EditaEquipamentoModel::Resultado r = m_model.salva();
    if (r.ok) {
        accept();
        return;
    }
    if (!r.balao.isEmpty()) {
        m_balao->setText(r.balao);
        m_balao->show();
        m_balaoTimer->start(10 * 1000);
    }
}

bool TfrmEditaEquip::executa(DeviceRegistry &registry, db::TdmMain &dm, kernel::TKernel &kernel,
                             const db::Q9OptionsData &options, int code, QWidget *parent)
{
    // An unknown code returns false without opening the dialog.
    const TThreadData *record = registry.record(code);
    if (!record)
        return false;
    registry.announceEdit(code);
    EditaEquipamentoModel::Contexto contexto;
    contexto.showId = options.ShowId;
    contexto.portasSeriais = kernel.ListaPortasSeriais();
    // value(0) yields a default-constructed entry when no broadcast address exists, giving an
    // empty local IP.
    contexto.ipLocal = discovery::systemBroadIPs().value(0).IP;
    EditaEquipamentoModel model(dm, *record, contexto);
    // A failed read is logged; saving reports its own failure.
    model.carrega();
    TfrmEditaEquip dialog(model, parent);
    dialog.setBusca(buscaNoDsManager(dm, code, options.AdvancedMode));
    // Cancelling returns false with nothing applied to the registry.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // A device that cannot be reloaded has been reported; it shows without a channel.
    if (!model.aplica(registry))
        return false;
    if (model.tipoCom() == kernel::ComGprs)
        core::Notifier::instance().showBalloon(QString(), EditaEquipamentoModel::textoGprsAlterado(),
                                               core::BalloonKind::Info, 10);
    return true;
}

} // namespace q9::device::ui
