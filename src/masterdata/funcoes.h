#pragma once

#include "db/sqlresult.h"
#include "operations/transfercopy.h"
#include "operations/transferframe.h"

#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::device {
class TThreadData;
}

namespace q9::masterdata {

inline const QString kPreparandoFuncoes = QStringLiteral("Preparando funções...");
inline const QString kEnviandoFuncoes = QStringLiteral("Enviando funções...");
inline const QString kRecebendoFuncoes = QStringLiteral("Recebendo funções...");
inline const QString kFuncoesEnviadas = QStringLiteral("Funções enviadas");
inline const QString kFalhaEnviarFuncoes = QStringLiteral("Falha ao enviar funções");
inline const QString kFuncoesRecebidas = QStringLiteral("Funções recebidas");
inline const QString kFalhaReceberFuncoes = QStringLiteral("Falha ao receber funções");
inline const QString kExcluirFuncao = QStringLiteral("Deseja realmente excluir a função?");
inline const QString kExcluirFuncoes = QStringLiteral("Deseja realmente excluir as funções?");
// The message of the inactive functions that fill the gaps below a new number.
inline const QString kFuncaoDesativada = QStringLiteral("Desativada");

// Function numbers the device and the online answer understand; 100 and
// above mean "no function".
constexpr int kFuncoesMax = 100;
constexpr int kTempoPadraoFuncao = 5;

// One KV12 row: a function key of a device or a specific function.
struct TFuncao
{
    int code = 0;   // KV12_AT_COD; 0 = new
    int numero = 0; // KV12_FL_ATALHO
    bool ativa = true;
    bool libAcesso = false;
    QString mensagem;
    int tempo = kTempoPadraoFuncao;
};

// The shortcut shown for a number: 1 "F1", 2 "F3", 3 "F4", others none.
QString AtalhoDaFuncao(int numero);

// A device's function keys (KV12_BL_ISFNCESPEC = 0). A device's numbers run
// from 0 without gaps: every edit keeps them so, in one transaction.
class Funcoes
{
public:
    static db::ReadResult<QList<TFuncao>> lista(db::TdmMain &dm, int equip);
    // The numbers a new function may take (those the device does not use).
    static db::ReadResult<QList<int>> numerosLivres(db::TdmMain &dm, int equip);
    // Inserts or updates; every lower number the device lacks becomes an
    // inactive placeholder. A time of 0 becomes 5.
    static db::ExecResult grava(db::TdmMain &dm, int equip, TFuncao f);
    // Swaps the numbers of two functions ("Acima"/"Abaixo").
    static db::ExecResult troca(db::TdmMain &dm, const TFuncao &a, const TFuncao &b);
    // Deletes the rows, closing each gap by moving the higher numbers down.
    static db::ExecResult exclui(db::TdmMain &dm, int equip, const QList<int> &codes);
    static const QString &perguntaExclusao(int linhas) { return linhas < 2 ? kExcluirFuncao : kExcluirFuncoes; }

    static operations::TransferResult envia(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                            operations::TransferWindowControl *window);
    // Replaces the device's functions with the received ones, numbered by
    // position, in one transaction; specific functions stay.
    static operations::TransferResult recebe(kernel::TKernel &kernel, db::TdmMain &dm,
                                             const device::TThreadData &device,
                                             operations::TransferWindowControl *window);
    // A drop of the source's functions onto the target: the source's rows
    // are sent to the target, and only after the device took them do they
    // replace the target's rows, in one transaction.
    static operations::CopyOutcome copia(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &source,
                                         const device::TThreadData &target);
};

// An employee and whether he is linked to the function in view.
struct FuncionarioFuncoes
{
    int code = 0;
    QString matricula;
    QString nome;
};

// Specific functions (KV12_BL_ISFNCESPEC = 1): shared by every device,
// given to employees through KV26.
class FuncoesEspecificas
{
public:
    static db::ReadResult<QList<TFuncao>> lista(db::TdmMain &dm);
    static db::ReadResult<QList<int>> numerosLivres(db::TdmMain &dm);
    static db::ReadResult<QList<FuncionarioFuncoes>> funcionarios(db::TdmMain &dm);
    static db::ReadResult<QList<int>> funcoesDe(db::TdmMain &dm, int funcionario);
    static db::ExecResult liga(db::TdmMain &dm, int funcionario, int funcao, bool ligada);
    static db::ExecResult grava(db::TdmMain &dm, TFuncao f);
    static db::ExecResult exclui(db::TdmMain &dm, const QList<int> &codes);

    // Every employee with his specific functions, badge by badge.
    static operations::TransferResult envia(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                            operations::TransferWindowControl *window);
    // Replaces every specific function and link with the device's, in one
    // transaction; badges unknown to KV02 and KV37 become employees.
    static operations::TransferResult recebe(kernel::TKernel &kernel, db::TdmMain &dm,
                                             const device::TThreadData &device,
                                             operations::TransferWindowControl *window);
};

} // namespace q9::masterdata
