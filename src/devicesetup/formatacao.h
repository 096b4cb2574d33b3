#pragma once

#include "devicesetup/formatlayout.h"
#include "kernel/records.h"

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
namespace q9::operations {
class TransferWindowControl;
}

namespace q9::devicesetup {

inline const QString kFormatacaoNaoRecebida = QStringLiteral("Não foi possível receber a formatação atual");
inline const QString kRecebidoComSucesso = QStringLiteral("Recebido com sucesso");
inline const QString kRecebendoFormatacao = QStringLiteral("Recebendo formatação, por favor aguarde");
inline const QString kFormatacaoRecebida = QStringLiteral("Formatação recebida");
inline const QString kFalhaReceberFormatacao = QStringLiteral("Falha ao receber formatação");
inline const QString kExistemRegistros = QStringLiteral("Existem registros no equipamento!\rOperação cancelada.");
inline const QString kSemComunicacao =
    QStringLiteral("Não foi possível comunicar com o equipamento!\rOperação cancelada.");
inline const QString kFormatacaoExecutada = QStringLiteral(
    "A formatação foi executada com sucesso.\rO equipamento está reconfigurando a memória. Por favor,\raguarde "
    "alguns instantes e retome a comunicação.");
inline const QString kFalhaEnviarFormatacao = QStringLiteral("Falha ao enviar formatação.");

struct FormatoAtual
{
    bool ok = false;
    int registros = 0;
    kernel::SFormato formato;
};

// The device's record count and format; the format is stored in KV03. Inside
// the transfer frame, after the RS-485 selection.
FormatoAtual RecebeFormatoAtual(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                operations::TransferWindowControl *window);

struct ResultadoFormatacao
{
    enum Estado {
        Formatado,
        ExcedeLimite,   // nothing sent
        ContagemFalhou, // nothing sent
        ComRegistros,   // nothing sent
        Recusado,       // the device kept its format
        NaoConfirmado,  // formatted, but the device did not give its format back: KV03 unchanged
        NaoGravado,     // formatted and confirmed, but KV03 could not be written
    };
    Estado estado = Recusado;
    kernel::SFormato formato; // as the device returned it
    int registros = 0;

    bool formatado() const { return estado == Formatado || estado == NaoConfirmado || estado == NaoGravado; }
    // The text for the user (untranslated).
    QString texto() const;
};

// Formats the device with the layout of `tamanhos`. The record count and
// the format run inside one operation, so no punch stored in between is
// erased unseen; a count that fails or finds records sends nothing. The
// format is stored only as the device returns it.
ResultadoFormatacao FormataEquipamento(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                       const TamanhosSetores &tamanhos, operations::TransferWindowControl *window);

} // namespace q9::devicesetup
