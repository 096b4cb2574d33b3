/*
 * Builds and runs a modal dialog that edits one controller of a device, chosen by index, with a
 * configuration tab and a security-codes tab. The constructor reads the device data once and fills
 * the controls through mostra, and controlador reads them back into a controller record. Send and
 * receive each hand run a worker lambda that captures copies of the access, the device data and
 * the index, never this. The completion callback reloads the registry entry and shows the status
 * text. The description is saved to the database on its own and is not part of a send.
 */
#include "devicesetup/ui/tfrmcontrolador.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "device/deviceregistry.h"
#include "devicesetup/controlador.h"
#include "devicesetup/ui/codigosview.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace q9::devicesetup::ui {

namespace {
// Every visible label in the dialog goes through this, turning a UTF-8 literal into its translated
// text.
QString T(const char *text)
{
    return core::Translate(QString::fromUtf8(text));
}

// Label tables indexed by relay or sensor number 0..2; each holds exactly three entries, matching
// the three-iteration loops that read them.
const char *const kRele[] = {"Rele 1", "Rele 2", "Rele 3"};
const char *const kHabilitar[] = {"Habilitar Rele 1", "Habilitar Rele 2", "Habilitar Rele 3"};
const char *const kSensor[] = {"Sensor 1", "Sensor 2", "Sensor 3"};
const char *const kSensorAtivado[] = {"Sensor 1 Ativado", "Sensor 2 Ativado", "Sensor 3 Ativado"};
const char *const kReleLista[] = {"Rele1", "Rele2", "Rele3"};

// Carries a receive out of the worker: the transfer outcome plus the controller and code list that
// RecebeControladorEquipamento fills through its out parameters.
struct Recebido
{
    operations::TransferResult r;
    kernel::SControlador controlador;
    ListaCodigos codigos;
};
} // namespace

// index picks the entry of the device's per-controller arrays (descriptions, controllers, facility
// codes) that the dialog shows; it is used unchecked as an array position.
TfrmControlador::TfrmControlador(const DeviceAccess &access, int deviceCode, int index, QWidget *parent)
    : DeviceDialog(access, deviceCode, QStringLiteral("TfrmControlador"), parent), m_index(index)
{
    const device::TThreadData d = device();
    setWindowTitle(core::TranslateFill(QStringLiteral("Configurações do controlador - [%s]"), {d.description}));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pcControlador"));
    tabs->addTab(buildConfiguracao(), T("Configuração"));
    m_codigos = new CodigosView(CodigosView::Entrada::Pergunta, tabs);
    tabs->addTab(m_codigos, T("Códigos de segurança"));
    layout->addWidget(tabs);
    addSendReceive(layout, [this] { enviar(); }, [this] { receber(); });
    addStatus(layout);

    // The saved description is kept so the Save button can compare the edited text against it.
    m_descricao = d.controllerDescription[size_t(index)];
    m_edDescricao->setText(m_descricao);
    // mostra can run only here, after buildConfiguracao has created every control it writes to.
    mostra(d.controllers[size_t(index)]);
    m_codigos->setLista(ListaCodigos(d.facility[size_t(index)]));
}

QWidget *TfrmControlador::buildConfiguracao()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *descricao = new QHBoxLayout;
    m_edDescricao = new QLineEdit(page);
    m_edDescricao->setObjectName(QStringLiteral("edDescricao"));
    m_edDescricao->setMaxLength(kDescricaoControlador);
    auto *salvar = new QPushButton(T("Salvar"), page);
    salvar->setObjectName(QStringLiteral("btnSalvar"));
    salvar->setEnabled(false);
    m_btnSalvar = salvar;
    descricao->addWidget(m_edDescricao);
    descricao->addWidget(salvar);
    layout->addLayout(descricao);
    // Save is enabled only when the text is non-empty and differs from the saved description;
    // retyping the saved name disables it again.
    connect(m_edDescricao, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_btnSalvar->setEnabled(!text.isEmpty() && text != m_descricao);
    });
    connect(salvar, &QPushButton::clicked, this, &TfrmControlador::salvarDescricao);

    m_catraca = new QCheckBox(T("Catraca"), page);
    m_catraca->setObjectName(QStringLiteral("cbCatraca"));
    m_offline = new QCheckBox(T("Trabalhar em Offline"), page);
    m_offline->setObjectName(QStringLiteral("cbOffline"));
    layout->addWidget(m_catraca);
    layout->addWidget(m_offline);
    auto *reles = new QGridLayout;
    // Each relay pairs an enable checkbox with a time spin box in the same grid row; toggling the
    // box re-runs updateEnabling.
    for (int r = 0; r < 3; ++r) {
        m_rele[size_t(r)] = new QCheckBox(T(kHabilitar[r]), page);
        m_rele[size_t(r)]->setObjectName(QStringLiteral("cbRele%1").arg(r + 1));
        m_tempo[size_t(r)] = new QSpinBox(page);
        m_tempo[size_t(r)]->setObjectName(QStringLiteral("seRele%1").arg(r + 1));
        // The range starts at 1 because a time of 0 in the record means relay off, which
        // controlador writes for an unchecked relay instead.
        m_tempo[size_t(r)]->setRange(1, 255);
        reles->addWidget(m_rele[size_t(r)], r, 0);
        reles->addWidget(m_tempo[size_t(r)], r, 1);
        connect(m_rele[size_t(r)], &QCheckBox::toggled, this, &TfrmControlador::updateEnabling);
    }
    layout->addLayout(reles);

    auto *sensores = new QTabWidget(page);
    for (int n = 0; n < 3; ++n) {
        auto *sensorPage = new QWidget(sensores);
        m_sensor[size_t(n)] = buildSensor(sensorPage, n);
        sensores->addTab(sensorPage, T(kSensor[n]));
    }
    layout->addWidget(sensores);

    // Builds one reader group of three relay checkboxes stored into the given array, with object
    // names running name1..name3, e.g. cbLeitora1Rele2.
    auto leitora = [this, page, layout](const char *titulo, std::array<QCheckBox *, 3> &boxes, const QString &name) {
        auto *group = new QGroupBox(T(titulo), page);
        auto *row = new QHBoxLayout(group);
        for (int r = 0; r < 3; ++r) {
            boxes[size_t(r)] = new QCheckBox(T(kRele[r]), group);
            boxes[size_t(r)]->setObjectName(name + QString::number(r + 1));
            row->addWidget(boxes[size_t(r)]);
        }
        layout->addWidget(group);
    };
    leitora("Leitora 1", m_leitora1, QStringLiteral("cbLeitora1Rele"));
    leitora("Leitora 2", m_leitora2, QStringLiteral("cbLeitora2Rele"));
    return page;
}

// Builds one sensor tab. The checkable relay list gets its items in kReleLista order, so item r is
// relay r for both mostra and controlador.
TfrmControlador::SensorControls TfrmControlador::buildSensor(QWidget *page, int n)
{
    SensorControls s;
    auto *layout = new QVBoxLayout(page);
    s.ativo = new QCheckBox(T(kSensorAtivado[n]), page);
    s.ativo->setObjectName(QStringLiteral("cbSensor%1").arg(n + 1));
    s.porta = new QRadioButton(T("Porta"), page);
    s.botao = new QRadioButton(T("Botao"), page);
    s.reles = new QListWidget(page);
    s.reles->setObjectName(QStringLiteral("clbSensor%1").arg(n + 1));
    for (const char *r : kReleLista) {
        auto *item = new QListWidgetItem(T(r), s.reles);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(s.ativo);
    layout->addWidget(s.porta);
    layout->addWidget(s.botao);
    layout->addWidget(s.reles);
    connect(s.ativo, &QCheckBox::toggled, this, &TfrmControlador::updateEnabling);
    return s;
}

void TfrmControlador::mostra(const kernel::SControlador &c)
{
    m_catraca->setChecked(c.Catraca);
    m_offline->setChecked(c.TrabalhaOffline);
    for (size_t r = 0; r < 3; ++r) {
        // A nonzero time marks the relay enabled; a zero time leaves the spin box at its previous
        // value, so rechecking the relay shows that value, not 0.
        m_rele[r]->setChecked(c.TempoRele[r] != 0);
        if (c.TempoRele[r] != 0)
            m_tempo[r]->setValue(c.TempoRele[r]);
        m_leitora1[r]->setChecked(c.Leitora1Rele[r]);
        m_leitora2[r]->setChecked(c.Leitora2Rele[r]);
    }
    for (size_t n = 0; n < 3; ++n) {
        const kernel::SSensorControlador &s = c.Sensor[n];
        m_sensor[n].ativo->setChecked(s.Ativo);
        (s.Tipo == 0 ? m_sensor[n].porta : m_sensor[n].botao)->setChecked(true);
        for (int r = 0; r < 3; ++r)
            m_sensor[n].reles->item(r)->setCheckState(s.Rele[size_t(r)] ? Qt::Checked : Qt::Unchecked);
    }
    // toggled fires only when a box actually changes state, so this explicit call aligns the
    // enabled controls even when no checkbox changed.
    updateEnabling();
}

kernel::SControlador TfrmControlador::controlador() const
{
    kernel::SControlador c;
    c.Catraca = m_catraca->isChecked();
    c.TrabalhaOffline = m_offline->isChecked();
    for (size_t r = 0; r < 3; ++r) {
        c.TempoRele[r] = m_rele[r]->isChecked() ? m_tempo[r]->value() : 0;
        c.Leitora1Rele[r] = m_leitora1[r]->isChecked();
        c.Leitora2Rele[r] = m_leitora2[r]->isChecked();
    }
    for (size_t n = 0; n < 3; ++n) {
        kernel::SSensorControlador &s = c.Sensor[n];
        s.Ativo = m_sensor[n].ativo->isChecked();
        // With neither radio checked this also yields 1, button; mostra always checks one of the
        // pair.
        s.Tipo = m_sensor[n].porta->isChecked() ? 0 : 1;
        for (int r = 0; r < 3; ++r)
            s.Rele[size_t(r)] = m_sensor[n].reles->item(r)->checkState() == Qt::Checked;
    }
    return c;
}

void TfrmControlador::updateEnabling()
{
    // Disabling keeps values: controlador ignores a disabled relay's time but still reads a
    // disabled sensor's type and relays.
    for (size_t r = 0; r < 3; ++r)
        m_tempo[r]->setEnabled(m_rele[r]->isChecked());
    for (const SensorControls &s : m_sensor) {
        const bool on = s.ativo->isChecked();
        s.porta->setEnabled(on);
        s.botao->setEnabled(on);
        s.reles->setEnabled(on);
    }
}

void TfrmControlador::salvarDescricao()
{
    const QString text = m_edDescricao->text();
    // Writes only the description; on failure the saved description and the Save state stay as
    // they were, so the user can retry.
    const db::ExecResult r = GravaDescricaoControlador(m_access.dm, m_code, m_index, text);
    if (!r.ok) {
        core::fncMensagem(QStringLiteral("Falha ao salvar"), core::BoxKind::ErrorOk);
        return;
    }
    // Truncated to the editor's own limit so the text-changed comparison matches what was stored.
    m_descricao = text.left(kDescricaoControlador);
    // Reloads the device's registry entry so later device() reads carry the new description.
    m_access.registry.reload(m_code);
    m_btnSalvar->setEnabled(false);
}

void TfrmControlador::enviar()
{
    const DeviceAccess a = m_access;
    const int index = m_index;
    // The worker gets snapshots taken at the click: the controller record and code list as the
    // controls hold them then, so later edits are not sent.
    run<operations::TransferResult>(
        [a, d = device(), index, c = controlador(), lista = m_codigos->lista()](db::TdmMain &dm) {
            return EnviaControladorEquipamento(a.kernel, dm, d, index, c, lista, a.window);
        },
        [this](const operations::TransferResult &r) {
            // The registry is reloaded whether or not the send succeeded; the status text reports
            // the outcome either way.
            m_access.registry.reload(m_code);
            setStatus(r.texto);
        });
}

void TfrmControlador::receber()
{
    const DeviceAccess a = m_access;
    const int index = m_index;
    run<Recebido>(
        [a, d = device(), index](db::TdmMain &dm) {
            Recebido out;
            out.r = RecebeControladorEquipamento(a.kernel, dm, d, index, out.controlador, out.codigos, a.window);
            return out;
        },
        [this](const Recebido &out) {
            // Controls and codes are replaced only on success; a failed receive keeps the user's
            // edits and just shows the message.
            if (out.r.ok) {
                m_access.registry.reload(m_code);
                mostra(out.controlador);
                m_codigos->setLista(out.codigos);
            }
            setStatus(out.r.texto);
        });
}

// The dialog lives on the stack and runs modally, so it is destroyed as soon as exec returns.
void TfrmControlador::executa(const DeviceAccess &access, int deviceCode, int index, QWidget *parent)
{
    TfrmControlador dialog(access, deviceCode, index, parent);
    dialog.exec();
}

} // namespace q9::devicesetup::ui
