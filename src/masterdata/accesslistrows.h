#pragma once

#include "db/sqlresult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace q9::db {
class TdmMain;
}
namespace q9::device {
class TThreadData;
}

namespace q9::masterdata {

inline const QString kFaixaFinalMenor =
    QStringLiteral("A matrícula final deve ser maior do que a matrícula inicial da faixa.");
inline const QString kFaixaInvade = QStringLiteral("A nova faixa não pode invadir uma faixa já existente");
inline const QString kCapacidadeDigitos = QStringLiteral(
    "As matrículas que não aparecem na lista possuem um número de dígitos além da capacidade do equipamento.");
inline const QString kEscalasVazias = QStringLiteral("Existem escalas vazias em seu Banco de Dados");

// One row of a device's access list (the list's TFuncionario): an employee
// (KV02) or a range (KV36).
struct LinhaAcesso
{
    int Code = 0;        // KV02_AT_COD, or KV36_AT_COD for a range
    bool IsRange = false;
    QString Nome;
    QString Matricula;   // the last badge for a range
    QString MatriculaInicial; // ranges only
    int Acesso = 127;    // as the device and the online decision read it
    int Horario = 0;     // schedule or scale key; 0 when the access does not use one
    QString DescHorario;
    bool VerificaDigital = false;
    int Tipo = 0;        // 0 Normal, 1 Master, 2 Visitante
    QString Reles;
    bool Bloqueio = false;
    QDate InicioBloqueio;
    QDate FimBloqueio;
    QString Controladores;
    bool Listado = false;
};

struct LinhasDoGrupo
{
    QList<LinhaAcesso> linhas;
    int foraDaCapacidade = 0;
    bool escalasVazias = false;
};

// The rows of a group ("Sem Empresa" 0, "Todas as Matrículas" -1, or an
// employer) for a device: employees inside one of the device's ranges are
// replaced by the range's row. Showing never writes: an assignment to a
// schedule or scale that no longer exists reads as "Sempre NEGADO".
db::ReadResult<LinhasDoGrupo> CarregaLinhas(db::TdmMain &dm, const device::TThreadData &device, int grupo,
                                            bool porMatricula = true);

// The settings of the row menu, each applied to every selected row in one
// transaction: employees through KV02 (KV10 for Listado), ranges through
// their whole KV36 row. The rows change only when the write succeeded.
using AjusteLinha = std::function<void(LinhaAcesso &)>;
db::ExecResult AplicaAjuste(db::TdmMain &dm, int deviceCode, QList<LinhaAcesso> &rows, const QList<int> &indexes,
                            const AjusteLinha &ajuste);

// A new range of the device from `primeira` to `ultima` (padded badges) with
// the settings of `modelo`; the untranslated refusal text when refused. Any
// overlap with another range of the same device is refused.
struct NovaFaixa
{
    db::ExecResult result;
    QString recusa;
};
NovaFaixa CriaFaixa(db::TdmMain &dm, int deviceCode, const QString &primeira, const QString &ultima,
                    const LinhaAcesso &modelo);
// "Quebrar Faixa": deletes the range by its key.
db::ExecResult QuebraFaixa(db::TdmMain &dm, int rangeCode);

} // namespace q9::masterdata
