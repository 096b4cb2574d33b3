#pragma once

#include <QDateTime>
#include <QFrame>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace q9::device {
class TThreadData;
}

namespace q9::collection::ui {

// "Coleta de Registros": one running collection inside the collection window.
// Shows what the collection service reports for its device; the collection
// itself runs on the operation workers.
class TfrmColetaOff : public QFrame
{
    Q_OBJECT
public:
    TfrmColetaOff(const device::TThreadData &device, bool scheduled, const QDateTime &startedAt,
                  QWidget *parent = nullptr);

    int code() const { return m_code; }
    bool scheduled() const { return m_scheduled; }
    bool collectsEvents() const { return m_collectsEvents; }
    bool aborted() const { return m_aborted; }
    bool mayClose() const { return m_mayClose; }
    QDateTime startedAt() const { return m_startedAt; }

    // While the user has not aborted: the status bar when the window is
    // shown (not minimised), otherwise a balloon titled with the device.
    void showStatus(const QString &text);
    void showPackets(int index, int count);
    void showStoring(int index, int count);
    // The library's progress of the packet in hand.
    void showBytes(int bytes, int bytesMax);
    // "Finalizar" of the collection window: no question, the flag only.
    void markAborted();
    // The service reported the end: a close request is accepted from now on.
    void finish();
    // Refused until the collection ended.
    bool requestClose();

Q_SIGNALS:
    // The user confirmed the abort question.
    void abortRequested(int code);
    // Every close request, accepted or not.
    void closeRequested(int code, bool accepted);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void askAbort();

    int m_code = 0;
    QString m_description;
    bool m_scheduled = false;
    bool m_collectsEvents = false;
    bool m_mayClose = false;
    bool m_aborted = false;
    QDateTime m_startedAt;
    QLabel *m_lbCaption = nullptr;
    QLabel *m_lbBuffers = nullptr;
    QProgressBar *m_pgbrPacotes = nullptr;
    QProgressBar *m_pgbrBytes = nullptr;
    QLabel *m_lbUsbHint = nullptr;
    QStatusBar *m_status = nullptr;
    QPushButton *m_btnAbort = nullptr;
};

} // namespace q9::collection::ui
