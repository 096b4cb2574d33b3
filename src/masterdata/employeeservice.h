#pragma once

#include "core/notifier.h"
#include "db/sqlresult.h"
#include "masterdata/tfuncionario.h"

#include <QList>
#include <QString>
#include <functional>

namespace q9::db {
class TdmMain;
}

namespace q9::masterdata {

inline const QString kPisInvalido = QStringLiteral("PIS Inválido");
inline const QString kPisExistente = QStringLiteral("PIS Existente");
inline const QString kMatriculaInvalida = QStringLiteral("Matrícula Inválida");
inline const QString kMatriculaExistente = QStringLiteral("Matrícula Existente");
inline const QString kMatriculaReferencia = QStringLiteral("Matrícula cadastrada como referência para o usuário %s.");
inline const QString kDescriptoExistente = QStringLiteral("Matrícula para descriptografia existente");
inline const QString kReferenciaInvalida = QStringLiteral("Referência %s é inválida");
inline const QString kReferenciaCadastrada = QStringLiteral("Referência %s já cadastrada para o usuário %s.");
inline const QString kCadastrado = QStringLiteral("Funcionário cadastrado com sucesso");
inline const QString kProblemasBanco = QStringLiteral("Atenção: Problemas com banco de dados.\rErro: ");
inline const QString kMontandoScript = QStringLiteral("Montando script para atualização...");
inline const QString kExecutandoAtualizacao = QStringLiteral("Executando atualização %d de %d...");

// The result of a save or a reference check: on refusal `aviso` (a text of
// the program, filled with `valores`) is shown with `kind`; nothing was written.
struct FuncionarioOutcome
{
    bool ok = false;
    int code = 0;
    QString aviso;
    QStringList valores;
    core::BoxKind kind = core::BoxKind::WarningOk;
    // Horário or Escala without a schedule: the dialog shows its "Acesso"
    // page and the schedule list, without a message.
    bool semHorario = false;
    QString erroBanco;   // the engine's text when a statement failed

    // The text as the box shows it: translated, filled.
    QString shown() const;
    static FuncionarioOutcome refused(const QString &aviso, QStringList valores = {},
                                      core::BoxKind kind = core::BoxKind::WarningOk);
    static FuncionarioOutcome dbFailure(const QString &error);
};

// A fingerprint row of an employee ("Digitais" page).
struct DigitalFuncionario
{
    int Code = 0;               // KV23_AT_COD
    QString Matricula;
    int Dedo = 0;               // KV23_BL_ALFAA: letter 0-9, shown "A" to "J"
    bool Master = false;
    int Biometria = 0;
};

// The employees of KV02 with their references (KV37): the employee dialog's
// loads, checks and writes. Every write is one transaction.
class EmployeeService
{
public:
    using Progress = std::function<void(int done, int total)>;

    explicit EmployeeService(db::TdmMain &dm);

    db::ReadResult<TFuncionario> Carrega(const QString &matricula);
    db::ReadResult<int> CodigoDe(const QString &matricula);

    // Insert mode: every check in the order the operator meets them, then the
    // row and its references together.
    FuncionarioOutcome Insere(const TFuncionario &f);
    // Edit mode: only the columns in `changed`, for every badge, in one
    // transaction. With more than one badge the name, PIS and descrypto
    // badge are not editable and are never written.
    FuncionarioOutcome Altera(const QStringList &matriculas, const TFuncionario &f, Campos changed,
                              const Progress &progress = {});

    // A reference typed in "Ref. Auxiliares": refused when invalid, held by
    // anyone (as badge or reference), or already in `lista`. owner is the
    // badge the list belongs to (shown when the list already holds it).
    FuncionarioOutcome ValidaReferencia(const QString &referencia, const QStringList &lista,
                                        const QString &owner);
    // Edit mode writes a reference at once; the check runs in the same transaction.
    FuncionarioOutcome AdicionaReferencia(int employee, const QString &owner, const QString &referencia);
    db::ExecResult RemoveReferencias(int employee, const QStringList &referencias);

    // The text of "Alerta de Privilégios Master" for a Master's fingerprint
    // rows (his own and his references'); empty when the box is hidden.
    static QString AlertaMaster(const QList<DigitalFuncionario> &digitais);
    db::ReadResult<QList<DigitalFuncionario>> Digitais(int employee);
    // The employee's own badge for a badge or one of his references (a
    // finger can be enrolled under either); not found when nobody holds it.
    db::ReadResult<QString> MatriculaDoTitular(const QString &matricula);
    db::ExecResult ExcluiDigitais(const QList<int> &keys);
    db::ReadResult<bool> ExistemDigitais();

    db::ReadResult<QList<Escolha>> Empresas();
    db::ReadResult<QList<Escolha>> Horarios();
    db::ReadResult<QList<Escolha>> Escalas();

private:
    // The checks shared by insert and edit; empty outcome (ok) when they pass.
    FuncionarioOutcome checaPis(const QString &pis, int self);
    FuncionarioOutcome checaDescripto(const QString &descripto, int self);
    FuncionarioOutcome checaReferencias(const TFuncionario &f);
    db::ReadResult<QList<Escolha>> escolhas(const QString &sql);

    db::TdmMain &m_dm;
};

} // namespace q9::masterdata
