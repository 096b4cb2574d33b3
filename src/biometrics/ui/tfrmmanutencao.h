#pragma once

#include "biometrics/biometriascheduledtransfer.h"
#include "biometrics/retryfiles.h"
#include "operations/deviceaccess.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace q9::core {
class Clock;
}
namespace q9::operations {
class TProgressManager;
}

namespace q9::biometrics {
class FingerprintMaintenance;
}

namespace q9::biometrics::ui {

// "Manutenção de Digitais - [%s]": the database's templates by group and the
// device's fingerprint users; a view over FingerprintMaintenance.
class TfrmManutencao : public QDialog
{
    Q_OBJECT
public:
    // importExport: the group list offers "Importar Digital" / "Exportar Digital".
    TfrmManutencao(FingerprintMaintenance &model, bool importExport, QWidget *parent = nullptr);

    // Opens the window for one device (one at a time); it frees itself when closed.
    static TfrmManutencao *executa(operations::DeviceAccess access, int code, const core::Clock &clock,
                                   RetryFiles files, ScheduleSink scheduler, operations::TProgressManager *progress,
                                   bool importExport, QWidget *parent = nullptr);

    FingerprintMaintenance &model() { return m_model; }

protected:
    void reject() override; // not while a transfer runs

private:
    void mostraBanco();
    void mostraEquipamento();
    void mostraSelecao();
    void ocupado(bool on);
    // Over the row being sent, following the list as it scrolls.
    void posicionaBarra();
    void atualiza();
    void localiza();
    void menuGrupos(const QPoint &pos);
    QTableWidget *listaAtual() const;
    QList<int> linhasSelecionadas(QTableWidget *list) const;
    bool naAbaBanco() const;

    FingerprintMaintenance &m_model;
    bool m_importExport = false;
    bool m_equipamentoLido = false;
    QTabWidget *m_tabs = nullptr;
    QListWidget *m_grupos = nullptr;
    QTableWidget *m_banco = nullptr;
    QTableWidget *m_equipamento = nullptr;
    QPushButton *m_btnEnviar = nullptr;
    QPushButton *m_btnReceber = nullptr;
    QPushButton *m_btnApagar = nullptr;
    QPushButton *m_btnBackup = nullptr;
    QPushButton *m_btnLocalizar = nullptr;
    QPushButton *m_btnAtualizar = nullptr;
    QPushButton *m_btnCancelar = nullptr;
    QProgressBar *m_pgbrTemplate = nullptr;
    int m_linhaEnviada = -1;
    QProgressBar *m_pgbrLongCmd = nullptr;
    QLabel *m_selecao = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace q9::biometrics::ui
