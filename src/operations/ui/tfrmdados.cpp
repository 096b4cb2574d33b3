/*
 * Shows transfer progress in a single non-modal dialog driven by a TransferWindowModel. install
 * wires the model's show and close requests, and the application's activation, to one global
 * window that is created on demand and deleted on close. The dialog repaints from the model's view
 * on every progressChanged. It refuses user closes while the model still serves a device.
 */
#include "operations/ui/tfrmdados.h"

#include "core/translate.h"
#include "operations/transferwindowmodel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace q9::operations::ui {

using core::Translate;

namespace {
// Guarded pointer: it turns null when the window, deleted on close, goes away, so the next show
// request builds a new one.
QPointer<TfrmDados> g_frmDados;
}

TfrmDados::TfrmDados(TransferWindowModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("frmDados"));
    setWindowTitle(Translate(QStringLiteral("Transferência de Dados...")));
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    auto *details = new QGroupBox(Translate(QStringLiteral("Detalhes")), this);
    auto *inner = new QVBoxLayout(details);
    // A busy bar stands in for the file-copy animation.
    m_animation = new QProgressBar(details);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator; it stays hidden until the
    // dialog is first shown.
    m_animation->setRange(0, 0);
    m_animation->setTextVisible(false);
    m_animation->setVisible(false);
    m_lbBytes = new QLabel(details);
    m_lbBytes->setObjectName(QStringLiteral("lbBytes"));
    m_pgbrBytes = new QProgressBar(details);
    m_pgbrBytes->setObjectName(QStringLiteral("pgbrBytes"));
    m_lbPacote = new QLabel(details);
    m_lbPacote->setObjectName(QStringLiteral("lbPacote"));
    m_pgbrPack = new QProgressBar(details);
    m_pgbrPack->setObjectName(QStringLiteral("pgbrPack"));
    inner->addWidget(m_animation);
    inner->addWidget(m_lbBytes);
    inner->addWidget(m_pgbrBytes);
    inner->addWidget(m_lbPacote);
    inner->addWidget(m_pgbrPack);
    layout->addWidget(details);
    connect(&m_model, &TransferWindowModel::progressChanged, this, &TfrmDados::refresh);
    refresh();
}

TfrmDados::~TfrmDados() = default;

void TfrmDados::install(TransferWindowModel &model, QWidget *mainForm)
{
    QObject::connect(&model, &TransferWindowModel::showRequested, &model, [&model, mainForm](int) {
        if (!g_frmDados) {
            g_frmDados = new TfrmDados(model, mainForm);
            g_frmDados->setAttribute(Qt::WA_DeleteOnClose);
            if (mainForm)
                g_frmDados->move(mainForm->geometry().center() - g_frmDados->rect().center());
        }
        g_frmDados->show();
        g_frmDados->raise();
    });
    // Whenever the program comes to the front, a running transfer's window does too.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &model, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && g_frmDados) {
            g_frmDados->show();
            g_frmDados->raise();
        }
    });
    // By the time the model asks, its device set is empty, so closeEvent lets this close through.
    QObject::connect(&model, &TransferWindowModel::closeRequested, &model, [] {
        if (g_frmDados)
            g_frmDados->close();
    });
}

TfrmDados *TfrmDados::current()
{
    return g_frmDados.data();
}

void TfrmDados::reject()
{
    // Escape reaches reject; it is ignored while a transfer runs.
    if (m_model.mayClose())
        QDialog::reject();
}

void TfrmDados::closeEvent(QCloseEvent *event)
{
    if (!m_model.mayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmDados::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_animation->setVisible(true);
}

void TfrmDados::refresh()
{
    const ProgressView &v = m_model.view();
    m_pgbrBytes->setMaximum(std::max(0, v.bytesMax));
    // Both bars are clamped to their range: bytes 700 of 500 shows 500, and a negative maximum
    // shows an empty bar.
    m_pgbrBytes->setValue(std::clamp(v.bytes, 0, std::max(0, v.bytesMax)));
    // With no pack maximum, the pack bar keeps its previous range and value; its visibility
    // follows packVisible either way.
    if (v.packMax > 0) {
        m_pgbrPack->setMaximum(v.packMax);
        m_pgbrPack->setValue(std::clamp(v.pack, 0, v.packMax));
    }
    m_pgbrPack->setVisible(v.packVisible);
    m_lbBytes->setText(v.lbBytes);
    m_lbPacote->setText(v.lbPacote);
}

} // namespace q9::operations::ui
