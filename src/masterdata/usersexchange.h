#pragma once

#include "db/sqlresult.h"
#include "kernel/records.h"
#include "operations/transferframe.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::device {
class TThreadData;
}
namespace q9::operations {
class TransferWindowControl;
}

namespace q9::masterdata {

inline const QString kGrupoSemEmpresa = QStringLiteral("Sem Empresa");
inline const QString kGrupoTodas = QStringLiteral("Todas as Matrículas");
inline const QString kUsuariosInvalidosEnvio =
    QStringLiteral("Foram detectados usuários inválidos na sua lista de usuários.\rEsses usuários não serão enviados "
                   "ao equipamento.\rPara que um usuário seja válido ele deve ter cadastrado o nome e PIS");
inline const QString kEnviandoUsuario = QStringLiteral("Enviando usuário %s - %s");
inline const QString kFalhaEnviandoUsuario = QStringLiteral("Falha enviando usuário %s - %s - %s");
inline const QString kSucessoEnviarLista = QStringLiteral("Sucesso para enviar lista de usuários");
inline const QString kListaEnviadaComRecusas =
    QStringLiteral("Lista de usuários enviada. Usuários recusados pelo equipamento: %d");
inline const QString kFalhaReceberLista = QStringLiteral("Falha ao receber lista de usuários");
inline const QString kConflitoMatricula =
    QStringLiteral("Já exite um usuário cadastrado com a matrícula %s\r%s%s\rDeseja sobrescrever o usuário e "
                   "cadastrar o usuário '%s'?");
inline const QString kConflitoReferencia =
    QStringLiteral("Já exite um usuário cadastrado com a referência %s\r%s%s\rDeseja remover a referência do "
                   "usuário e cadastrá-la para o usuário '%s?'");

enum Presenca : int { PresencaAusente = 0, PresencaRecebido = 1, PresencaDesconhecida = 2 };

// One employee as a row of a device's user list.
struct TUsuarioEquipamento
{
    int Code = 0; // KV02_AT_COD
    QString Nome;
    QString Pis;
    QString Matricula;
    bool VerificaDigital = false;
    bool Listado = false;
    int Operacao = kernel::OperacaoExclusao;
    int Presenca = PresencaDesconhecida;
    QStringList Referencias;

    // A device user needs a name and a PIS that is not all zeros.
    bool valido() const;
    // The device's record: references first, the badge last.
    kernel::SUsuarioEquipamento registro() const;
};

// A group of the list's first level: "Sem Empresa" (0), "Todas as
// Matrículas" (−1) and each employer.
struct GrupoUsuarios
{
    int code = 0;
    QString nome; // translated for the two fixed groups
};
db::ReadResult<QList<GrupoUsuarios>> CarregaGrupos(db::TdmMain &dm);

struct UsuariosDoGrupo
{
    QList<TUsuarioEquipamento> usuarios;
    QStringList invalidos; // badges of employees left out (no name or no PIS)
};
// The employees of a group with their membership of the device's list.
// `recebido`: a receive happened, so Presenca says whether the device has
// each one. `progress` gets the count processed every tenth employee.
db::ReadResult<UsuariosDoGrupo> CarregaUsuarios(db::TdmMain &dm, int deviceCode, int grupo, bool recebido,
                                                const std::function<void(int)> &progress = {});
// Writes the left-out badges, one a line, replacing the file.
bool GravaInvalidos(const QString &path, const QStringList &matriculas);

// Checks or unchecks rows (indexes into `rows`): KV10 rows written in one
// transaction, then each row's Listado and Operacao follow.
db::ExecResult DefineListado(db::TdmMain &dm, int deviceCode, QList<TUsuarioEquipamento> &rows,
                             const QList<int> &indexes, bool listado);
// "Verificação de Digital" of rows: KV02 by key, then Operacao = alteration.
db::ExecResult DefineVerificaDigital(db::TdmMain &dm, QList<TUsuarioEquipamento> &rows, const QList<int> &indexes,
                                     bool verifica);

// The checked rows include one that cannot be sent.
bool TemInvalidoMarcado(const QList<TUsuarioEquipamento> &rows);

struct EnvioUsuarios
{
    operations::TransferResult transfer; // ok when every row was handled
    QString mostrado;                    // the final status text, translated and filled
    int enviados = 0;
    int recusados = 0; // refused by the device (21); the send went on
};
// Texts for the status bar while a transfer runs (already translated).
using StatusCallback = std::function<void(const QString &shown, int index, int total)>;

// Sends the checked rows in list order with EnviaUsuario, inside the
// transfer frame. Rows sent get the operation performed; rows removed from
// the device are unchecked, and their KV10 rows deleted. Stops at the first
// failure other than a refusal.
EnvioUsuarios EnviaUsuarios(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                            QList<TUsuarioEquipamento> &rows, operations::TransferWindowControl *window,
                            const StatusCallback &status = {});

// ---- Receive: read the device, gather conflicts, ask, apply -------------

struct UsuarioRecebido
{
    QString matricula;     // the record's last element, padded to 20
    QStringList referencias;
    QString pis;           // 12 digits; all zeros when unknown
    QString nome;
    bool verificaDigital = false;
    int existente = 0;     // employee found by a known PIS
};

struct Conflito
{
    int usuario = 0;       // index into PlanoRecepcao::usuarios
    QString matricula;
    bool daMatricula = true; // the user's badge (refusal rejects the user) or a reference
    int dono = 0;          // the other employee
    bool comoReferencia = false; // he holds it as a reference
    QString texto;         // the question, translated and filled
};

struct PlanoRecepcao
{
    QList<UsuarioRecebido> usuarios;
    QList<Conflito> conflitos;
};

// Reads the device's list inside the transfer frame; nothing is written.
operations::TransferResult RecebeListaUsuarios(kernel::TKernel &kernel, const device::TThreadData &device,
                                               operations::TransferWindowControl *window,
                                               QList<kernel::SUsuarioEquipamento> &recebidos);
// What the received list would change, with every conflict to ask about.
db::ReadResult<PlanoRecepcao> PlanejaRecepcao(db::TdmMain &dm, const QList<kernel::SUsuarioEquipamento> &recebidos);
// Asks each conflict in order (ask returns true for "Yes"); after a refused
// badge, that user's other questions are not asked. One answer per conflict.
QList<bool> PerguntaConflitos(const PlanoRecepcao &plano, const std::function<bool(const Conflito &)> &ask);

struct RecepcaoAplicada
{
    int gravados = 0;
    int rejeitados = 0;
};
// Rebuilds the device's KV10 list, the employees and their references from
// the plan and the answers, in one transaction: all of it or nothing.
db::ReadResult<RecepcaoAplicada> AplicaRecepcao(db::TdmMain &dm, int deviceCode, const PlanoRecepcao &plano,
                                               const QList<bool> &respostas);

} // namespace q9::masterdata
