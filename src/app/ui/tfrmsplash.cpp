/*
 * Builds and drives the start-up splash: a centred, frameless, semi-transparent window with a
 * title, a status line, a progress bar and, in service mode, a link that calls the exit function.
 * The start sequence feeds it through the StartupProgress overrides, and each repaints at once
 * because the event loop is busy. Closing is refused until fecha() sets m_closing.
 * WA_DeleteOnClose then frees the widget, so the pointer must not be used after fecha().
 */
#include "app/ui/tfrmsplash.h"

#include "core/translate.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdlib>

namespace q9::app::ui {

using core::Translate;

TfrmSplash::TfrmSplash(bool serviceMode, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_exit([](int code) { std::exit(code); })
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Translate(QStringLiteral("Velmar Q9 for Microsoft Windows")));
    // 200 of 255, about 0.78 opacity.
    setWindowOpacity(200.0 / 255.0);
    setFixedSize(420, 180);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Velmar Q9"), this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(m_status);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbProgresso"));
    m_progress->setTextVisible(false);
    // Hidden until proIniciaProgresso gives it a range.
    m_progress->hide();
    layout->addWidget(m_progress);

    if (serviceMode) {
        auto *finish = new QLabel(this);
        finish->setObjectName(QStringLiteral("lblFinalizar"));
        finish->setTextFormat(Qt::RichText);
        finish->setText(QStringLiteral("<a href=\"finalizar\">%1</a>")
                            .arg(Translate(QStringLiteral("Finalizar o Velmar Configurações Q9")).toHtmlEscaped()));
        finish->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        finish->setCursor(Qt::PointingHandCursor);
        // Calls m_exit(0), which setExit can replace; the default std::exit ends the process
        // without returning here.
        connect(finish, &QLabel::linkActivated, this, [this] { m_exit(0); });
        layout->addWidget(finish);
    }
}

void TfrmSplash::proMostraStatus(const QString &text)
{
    m_status->setText(Translate(text));
    // The start sequence keeps the event loop busy: paint now.
    m_status->repaint();
}

void TfrmSplash::proIniciaProgresso(int max)
{
    m_progress->setRange(0, max);
    m_progress->setValue(0);
    m_progress->show();
    m_progress->repaint();
}

void TfrmSplash::proAvancaProgresso(int pos)
{
    m_progress->setValue(pos);
    // Reaching the maximum hides the bar: with max 10, pos 10 hides it and pos 9 only repaints.
    if (pos == m_progress->maximum())
        m_progress->hide();
    else
        m_progress->repaint();
}

void TfrmSplash::fecha()
{
    m_closing = true;
    close();
}

void TfrmSplash::keyPressEvent(QKeyEvent *event)
{
    // Alt+F4 is swallowed so the keyboard cannot close the splash either.
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmSplash::closeEvent(QCloseEvent *event)
{
    // Only the start sequence ends the splash; the window manager's close is refused.
    if (m_closing)
        event->accept();
    else
        event->ignore();
}

void TfrmSplash::showEvent(QShowEvent *event)
{
    // Recentred on the primary screen's free area at every show; with no screen the position is
    // left as it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QWidget::showEvent(event);
}

} // namespace q9::app::ui
