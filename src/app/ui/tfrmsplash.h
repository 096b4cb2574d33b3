#pragma once

#include "app/startupprogress.h"

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

namespace q9::app::ui {

// The window shown while the program starts: status text, a progress bar
// and, in service mode, a link that ends the process. The user cannot close
// it; the start sequence closes it with fecha(), which frees it.
class TfrmSplash : public QWidget, public StartupProgress
{
    Q_OBJECT
public:
    using Exit = std::function<void(int code)>;

    explicit TfrmSplash(bool serviceMode, QWidget *parent = nullptr);

    void proMostraStatus(const QString &text);
    void proIniciaProgresso(int max);
    void proAvancaProgresso(int pos);

    void status(const QString &text) override { proMostraStatus(text); }
    void iniciaProgresso(int max) override { proIniciaProgresso(max); }
    void avancaProgresso(int pos) override { proAvancaProgresso(pos); }

    void fecha();
    // What the service-mode link does (default: end the process with the code).
    void setExit(Exit exit) { m_exit = std::move(exit); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    Exit m_exit;
    bool m_closing = false;
};

} // namespace q9::app::ui
