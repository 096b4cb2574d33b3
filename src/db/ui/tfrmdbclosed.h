#pragma once

#include <QDialog>
#include <QTimer>

namespace q9::db {
class TdmMain;
}

namespace q9::db::ui {

// "Banco desconectado": shown while the database is lost; asks the data
// module every five seconds whether it is back and closes when it is.
class TfrmDBClosed : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRetryMs = 5000;

    explicit TfrmDBClosed(TdmMain &dm, QWidget *parent = nullptr);

    // One reconnection attempt (the timer's; public for tests).
    void retry();

Q_SIGNALS:
    void reconnected();        // the main window turns the device channels on again
    void finishRequested();    // the user confirmed "Finalizar Aplicativo"

protected:
    void reject() override {}  // Escape does not close: only the database's return does
    void closeEvent(QCloseEvent *event) override;

private:
    void finish();

    TdmMain &m_dm;
    QTimer m_timer;
    bool m_done = false;
};

} // namespace q9::db::ui
