#pragma once

#include "core/notifier.h"
#include "db/sqlresult.h"
#include "masterdata/tempresa.h"

#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::masterdata {

inline constexpr int kTamanhoRazaoSocial = 150;

inline const QString kNumeroExiste = QStringLiteral("O número da empresa já existe.");
inline const QString kPreenchaRazaoSocial = QStringLiteral("Preencha a razão social da empresa.");
inline const QString kCnpjInvalido = QStringLiteral("CNPJ inválido.");
inline const QString kCpfInvalido = QStringLiteral("CPF inválido.");
inline const QString kCeiInvalido = QStringLiteral("CEI inválido.");
inline const QString kNumeroInvalido = QStringLiteral("Número da empresa inválido.");
inline const QString kFalhaGravarEmpresa = QStringLiteral("Não foi possível gravar a empresa.");
inline const QString kFalhaExcluirEmpresa = QStringLiteral("Não foi possível excluir a(s) empresa(s).");
inline const QString kConfirmaExcluir = QStringLiteral("Deseja realmente excluir a(s) empresa(s)?");

// What the employers dialog typed in, as shown (masks and all).
struct EmpresaInput
{
    QString numero;
    QString razaoSocial;
    int tipoDoc = PessoaFisica;
    QString documento;
    QString cei;
};

// The result of "Salvar": on refusal `aviso` is the message to show with
// `kind`; nothing was written.
struct SaveOutcome
{
    bool ok = false;
    int code = 0;
    QString aviso;
    core::BoxKind kind = core::BoxKind::InfoOk;
};

// The employers of KV04: the dialog's list, its checks and writes, and the
// employer-device links of KV07.
class EmployerService
{
public:
    explicit EmployerService(db::TdmMain &dm);

    // Ordered by legal name.
    db::ReadResult<QList<TEmpresa>> Carrega();
    // selectedCode 0: a new employer.
    SaveOutcome Salva(int selectedCode, const EmpresaInput &input);
    // In one transaction: the rows, their employees' references, their device links.
    db::ExecResult Exclui(const QList<int> &codes);

    // The checks of "Salvar" that need no database; empty when valid.
    static QString Valida(const EmpresaInput &input, EmpresaInput *normalized = nullptr);

private:
    db::TdmMain &m_dm;
};

// The employer linked to a device; found=false when none.
db::ReadResult<int> EmpresaVinculada(db::TdmMain &dm, int deviceCode);
// Sets the device's link (at most one row per device). Joins an open transaction.
db::ExecResult VinculaEmpresa(db::TdmMain &dm, int deviceCode, int empresaCode);

} // namespace q9::masterdata
