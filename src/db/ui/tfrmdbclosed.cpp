/*
 * Implements a modal notice shown while the data module has no connection. A QTimer calls retry
 * every kRetryMs. The first retry that finds IsConnected true sets m_done, stops the timer, emits
 * reconnected and accepts. Until then closeEvent refuses to close and reject does nothing. The
 * finish button only emits finishRequested after a yes answer, leaving the owner to act on it.
 */
#include "db/ui/tfrmdbclosed.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "db/tdmmain.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace q9::db::ui {

using core::Translate;

TfrmDBClosed::TfrmDBClosed(TdmMain &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmDBClosed"));
    setWindowTitle(Translate(QStringLiteral("Banco desconectado")));
    // These flags give the window a title bar and a minimise button but no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowMinimizeButtonHint);

    auto *headline = new QLabel(Translate(QStringLiteral("Seu banco de dados esta indisponível")), this);
    headline->setObjectName(QStringLiteral("lblHeadline"));
    headline->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    auto *explanation = new QLabel(
        Translate(QStringLiteral(
            "O Velmar Configurações está aguardando o retorno do banco, seus equipamentos estão "
            "desconectados e trabalhando offline,  quando seu banco estiver disponivel serão "
            "reconectados automaticamente.")),
        this);
    explanation->setWordWrap(true);
    auto *note = new QLabel(
        Translate(QStringLiteral("Esta janela encerra somente quando o banco retornar.")), this);
    auto *finishButton = new QPushButton(Translate(QStringLiteral("Finalizar Aplicativo")), this);
    finishButton->setObjectName(QStringLiteral("btnFinish"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(headline);
    layout->addWidget(explanation);
    layout->addWidget(note);
    layout->addWidget(finishButton, 0, Qt::AlignRight);

    connect(finishButton, &QPushButton::clicked, this, &TfrmDBClosed::finish);
    m_timer.setInterval(kRetryMs);
    connect(&m_timer, &QTimer::timeout, this, &TfrmDBClosed::retry);
    m_timer.start();
}

void TfrmDBClosed::retry()
{
    // m_done makes retry act only once, so a later call after a reconnection does nothing.
    if (m_done || !m_dm.IsConnected())
        return;
    // m_done is set before accept, so closeEvent lets the window close.
    m_done = true;
    m_timer.stop();
    Q_EMIT reconnected();
    accept();
}

void TfrmDBClosed::closeEvent(QCloseEvent *event)
{
    if (m_done)
        event->accept();
    else
        event->ignore();
}

void TfrmDBClosed::finish()
{
    // A "No" answer leaves the dialog open; the dialog never quits the program itself.
    if (core::fncMensagem(QStringLiteral("Deseja realmente finalizar o Velmar Configurações Q9?"),
                          core::BoxKind::WarningYesNo)
        == core::BoxButton::Yes)
        Q_EMIT finishRequested();
}

} // namespace q9::db::ui
