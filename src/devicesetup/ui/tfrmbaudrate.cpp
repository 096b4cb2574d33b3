/*
 * Shows the speed window as a thin view over a VelocidadeModel: it displays the current speed,
 * lets the user pick a new one or start detection, and mirrors the model's status text and busy
 * state. All device work happens in the model; the dialog only calls altera or detecta and reacts
 * to the model's signals. executa keeps the model on its stack for one modal run.
 */
#include "devicesetup/ui/tfrmbaudrate.h"

#include "core/translate.h"
#include "device/comdetalhes.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace q9::devicesetup::ui {

namespace {
QString T(const char *text)
{
    return core::Translate(QString::fromUtf8(text));
}
} // namespace

TfrmBaudRate::TfrmBaudRate(VelocidadeModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("TfrmBaudRate"));
    setWindowTitle(m_model.titulo());
    auto *layout = new QVBoxLayout(this);
    auto *grupo = new QGroupBox(T("Configuração Atual"), this);
    auto *grupoLayout = new QVBoxLayout(grupo);
    m_atual = new QLabel(m_model.textoAtual(), grupo);
    m_atual->setObjectName(QStringLiteral("atual"));
    grupoLayout->addWidget(m_atual);
    layout->addWidget(grupo);

    auto *buttons = new QHBoxLayout;
    m_btnAlterar = new QPushButton(T("Alterar"), this);
    m_btnAlterar->setObjectName(QStringLiteral("btnAlterar"));
    m_btnDetectar = new QPushButton(T("Detectar"), this);
    m_btnDetectar->setObjectName(QStringLiteral("btnDetectar"));
    buttons->addWidget(m_btnAlterar);
    buttons->addWidget(m_btnDetectar);
    layout->addLayout(buttons);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);

    connect(m_btnAlterar, &QPushButton::clicked, this, &TfrmBaudRate::alterar);
    // Detectar is wired straight to the model, with no dialog code in between.
    connect(m_btnDetectar, &QPushButton::clicked, &m_model, &VelocidadeModel::detecta);
    connect(&m_model, &VelocidadeModel::status, m_status, &QLabel::setText);
    // The model's busy state disables both buttons, so no second change or detection can start
    // during a transfer.
    connect(&m_model, &VelocidadeModel::ocupadoMudou, this, [this](bool ocupado) {
        m_btnAlterar->setEnabled(!ocupado);
        m_btnDetectar->setEnabled(!ocupado);
    });
    // Only a stored speed refreshes the current-speed label; a failed change leaves it as it was.
    connect(&m_model, &VelocidadeModel::velocidadeGravada, this, [this] { m_atual->setText(m_model.textoAtual()); });
}

void TfrmBaudRate::alterar()
{
    QStringList items;
    // Four speed codes, 0 to 3, each shown by its text; the chosen row index is the code passed to
    // altera.
    for (int code = 0; code < 4; ++code)
        items << device::TextoVelocidade(code);
    bool ok = false;
    const QString escolha = QInputDialog::getItem(this, T("Nova velocidade"), T("Selecione a nova velocidade de comunicação"),
                                                  items, qBound(0, m_model.codigoAtual(), 3), false, &ok);
    // A cancel leaves ok false and changes nothing.
    if (ok && items.contains(escolha))
        m_model.altera(int(items.indexOf(escolha)));
}

void TfrmBaudRate::reject()
{
    if (!m_model.ocupado())
        QDialog::reject();
}

void TfrmBaudRate::executa(device::DeviceRegistry &registry, kernel::TKernel &kernel, operations::OperationPool &pool, db::TdmMain &dm,
                           int code, QWidget *parent)
{
    // The model lives in this stack frame and the dialog holds it by reference, so the dialog must
    // not outlive executa.
    VelocidadeModel model(registry, kernel, pool, dm, code);
    TfrmBaudRate dialog(model, parent);
    dialog.exec();
}

} // namespace q9::devicesetup::ui
