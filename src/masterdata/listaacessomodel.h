#pragma once

#include "masterdata/accesslistrows.h"
#include "masterdata/usersexchange.h"

#include <QObject>
#include <QPair>
#include <array>
#include <optional>

namespace q9::device {
class DeviceRegistry;
}
namespace q9::operations {
class OperationPool;
}

namespace q9::masterdata {

inline const QString kTituloListaAcesso = QStringLiteral("Lista de Acesso - [%s]");
inline const QString kParaEnviarFormatar = QStringLiteral("Para enviar os dados será necessário formatar o equipamento");

// What the list offers for a device's model and configuration: columns and
// row-menu entries.
struct OpcoesLista
{
    bool verificaDigital = false; // column and menu
    bool tipo = false;            // column and menu "Tipo de Usuário"
    bool visitante = false;       // the "Visitante" type
    bool reles = false;           // column and menu
    std::array<bool, 3> rele{};   // relay n may be chosen (its mode is 5)
    bool bloqueio = false;
    bool controladores = false;
    bool faixa = false;

    static OpcoesLista de(const device::TThreadData &device);
};

// The work behind "Lista de Acesso - [%s]": groups, the open group's rows,
// the row menu's settings, the pending range, send and receive on an
// operation worker. Lives on the GUI thread.
class ListaAcessoModel : public QObject
{
    Q_OBJECT
public:
    ListaAcessoModel(device::DeviceRegistry &registry, kernel::TKernel &kernel, operations::OperationPool &pool,
                     db::TdmMain &dm, int deviceCode, QObject *parent = nullptr);

    device::TThreadData dispositivo() const;
    QString titulo() const;
    // The format has room for an access list (send and receive offered).
    bool podeTransferir() const;
    QList<GrupoUsuarios> grupos();
    // Schedules and scales for the menu: key and description.
    QList<QPair<int, QString>> horarios();
    QList<QPair<int, QString>> escalas();

    const QList<LinhaAcesso> &linhas() const { return m_rows; }
    int grupoAberto() const { return m_grupo; } // -2 while the groups show
    bool ocupado() const { return m_ocupado; }
    void setTransferWindow(operations::TransferWindowControl *window) { m_window = window; }

    void abreGrupo(int grupo);
    void fechaGrupo();
    void ajusta(const QList<int> &indexes, const AjusteLinha &ajuste);

    // The pending range: started on one row, ended on another, or dropped.
    bool faixaPendente() const { return m_faixaInicio.has_value(); }
    void iniciaFaixa(int index);
    void terminaFaixa(int index);
    void cancelaFaixa() { m_faixaInicio.reset(); }
    void quebraFaixa(int index);

    void envia();
    void recebe();

Q_SIGNALS:
    void status(const QString &text); // translated
    void linhasMudaram();
    void ocupadoMudou(bool ocupado);
    void enviado(bool ok);            // a send ended

private:
    int chave() const;
    void inicia();
    void termina();
    void recarrega() { abreGrupo(m_grupo); }

    device::DeviceRegistry &m_registry;
    kernel::TKernel &m_kernel;
    operations::OperationPool &m_pool;
    db::TdmMain &m_dm;
    int m_code = 0;
    operations::TransferWindowControl *m_window = nullptr;
    QList<LinhaAcesso> m_rows;
    int m_grupo = -2;
    bool m_ocupado = false;
    std::optional<QString> m_faixaInicio;
};

} // namespace q9::masterdata
