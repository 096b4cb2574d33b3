#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;

namespace q9::operations {
class TransferWindowModel;
}

namespace q9::operations::ui {

// "Transferência de Dados...": shows the progress of the transfers its model
// serves. The user cannot close it while a transfer runs; the model closes it.
class TfrmDados : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDados(TransferWindowModel &model, QWidget *parent = nullptr);
    ~TfrmDados() override;

    // Shows the single window (created if missing, centred on `mainForm`)
    // whenever the model opens a transfer, and closes it when the model does.
    static void install(TransferWindowModel &model, QWidget *mainForm);
    static TfrmDados *current();

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    TransferWindowModel &m_model;
    QProgressBar *m_animation = nullptr;
    QLabel *m_lbBytes = nullptr;
    QLabel *m_lbPacote = nullptr;
    QProgressBar *m_pgbrBytes = nullptr;
    QProgressBar *m_pgbrPack = nullptr;
};

} // namespace q9::operations::ui
