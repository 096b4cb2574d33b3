#pragma once

#include "masterdata/devicelistaccess.h"

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace q9::masterdata::ui {

// What the list windows of one device share: the status line, "Enviar" (F7)
// and "Receber" (F8), transfers on the device's worker with the buttons
// disabled meanwhile, and whether a send succeeded (for the re-send window).
class DeviceListDialog : public QDialog
{
    Q_OBJECT
public:
    DeviceListDialog(DeviceListAccess access, int code, QWidget *parent = nullptr);

    bool enviou() const { return m_enviou; }
    bool ocupado() const { return m_ocupado; }
    void reject() override; // not while the device is being read or written
    // Opens the window modally; true when it sent successfully.
    template<typename Dialog>
    static bool executaModal(DeviceListAccess access, int code, QWidget *parent)
    {
        Dialog dialog(access, code, parent);
        dialog.exec();
        return dialog.enviou();
    }

    // Opens the window on its own; it frees itself when closed.
    template<typename Dialog>
    static void abre(DeviceListAccess access, int code, QWidget *parent)
    {
        auto *dialog = new Dialog(access, code, parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    }

Q_SIGNALS:
    void transferenciaTerminada(bool ok);

protected:
    void status(const QString &shown);
    // The device's description, for captions.
    QString descricao() const;
    // Says "Falha ao gravar" when an edit of the database failed.
    static void avisaFalha(bool gravado);
    // A button of the window's row, named for tests.
    QPushButton *adicionaBotao(QHBoxLayout *row, const QString &shown, const char *name, std::function<void()> slot);
    // Adds "Enviar" and "Receber" to `row`, calling `envia` and `recebe`.
    void adicionaBotoes(QHBoxLayout *row, std::function<void()> envia, std::function<void()> recebe);
    // A list's send or receive as the core offers it.
    using ListTransfer = operations::TransferResult (*)(kernel::TKernel &, db::TdmMain &, const device::TThreadData &,
                                                        operations::TransferWindowControl *);
    // "Enviar" and "Receber" for a list: `recebido` runs after every receive.
    void adicionaTransferencias(QHBoxLayout *row, const QString &andamentoEnvio, ListTransfer envia,
                                const QString &andamentoRecepcao, ListTransfer recebe, std::function<void()> recebido);
    // Runs a transfer with `andamento` (untranslated) as status; `done`
    // runs after the result text shows. A send marks the window as sent.
    void transfere(const QString &andamento, bool envio, DeviceListWork work,
                   std::function<void(const operations::TransferResult &)> done = {});

    DeviceListAccess m_access;
    int m_code = 0;
    QLabel *m_status = nullptr;
    QPushButton *m_btnEnviar = nullptr;
    QPushButton *m_btnReceber = nullptr;

private:
    bool m_enviou = false;
    bool m_ocupado = false;
};

} // namespace q9::masterdata::ui
