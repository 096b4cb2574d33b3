#pragma once

#include "masterdata/usersexchange.h"

#include <QElapsedTimer>
#include <QObject>

namespace q9::device {
class DeviceRegistry;
}
namespace q9::operations {
class OperationPool;
}

namespace q9::masterdata {

// The work behind "Lista de Usuários - [%s]": the groups, the rows of the
// open group, membership edits, and send and receive on an operation worker.
// Lives on the GUI thread; questions are asked here, never on a worker.
class ListaUsuariosModel : public QObject
{
    Q_OBJECT
public:
    ListaUsuariosModel(device::DeviceRegistry &registry, kernel::TKernel &kernel, operations::OperationPool &pool,
                       db::TdmMain &dm, int deviceCode, QString invalidFile, QObject *parent = nullptr);

    QString titulo() const; // "Lista de Usuários - [description]", translated
    QList<GrupoUsuarios> grupos();
    const QList<TUsuarioEquipamento> &usuarios() const { return m_rows; }
    int grupoAberto() const { return m_grupo; } // −2 while the groups show
    bool ocupado() const { return m_ocupado; }
    void setTransferWindow(operations::TransferWindowControl *window) { m_window = window; }
    // How a click on the balloon opens the file of invalid users (the desktop's viewer).
    void setAbreArquivo(std::function<void(const QString &)> open) { m_abreArquivo = std::move(open); }

    void abreGrupo(int grupo);
    void fechaGrupo();
    void defineListado(const QList<int> &indexes, bool listado);
    void defineVerificaDigital(const QList<int> &indexes, bool verifica);
    void defineOperacao(const QList<int> &indexes, int operacao);
    // "Selecionar Todos": checks every row unless all are checked.
    void selecionaTodos();
    // The text of "Referências Auxiliares" for one row.
    QString textoReferencias(int index) const;
    void envia();
    void recebe();

Q_SIGNALS:
    void status(const QString &text); // translated
    void linhasMudaram();             // rows replaced or edited
    void ocupadoMudou(bool ocupado);

private:
    int chave() const;
    device::TThreadData dispositivo() const;
    void inicia();
    void termina();
    void carregado(const UsuariosDoGrupo &grupo);
    void aplica(const PlanoRecepcao &plano);

    device::DeviceRegistry &m_registry;
    kernel::TKernel &m_kernel;
    operations::OperationPool &m_pool;
    db::TdmMain &m_dm;
    int m_code = 0;
    QString m_invalidFile;
    operations::TransferWindowControl *m_window = nullptr;
    std::function<void(const QString &)> m_abreArquivo;
    QList<TUsuarioEquipamento> m_rows;
    int m_grupo = -2;
    bool m_recebido = false; // a receive happened: Presenca is known
    bool m_ocupado = false;
    QElapsedTimer m_loadTimer;
};

} // namespace q9::masterdata
