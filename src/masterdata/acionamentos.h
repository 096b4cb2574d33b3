#pragma once

#include "db/sqlresult.h"
#include "kernel/records.h"
#include "operations/transferframe.h"

#include <QList>
#include <QString>
#include <QTime>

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

inline const QString kAcionamentosEnviados = QStringLiteral("Acionamentos enviados");
inline const QString kFalhaEnviarAcionamentos = QStringLiteral("Falha ao enviar acionamentos");
inline const QString kAcionamentosRecebidos = QStringLiteral("Acionamentos recebidos");
inline const QString kFalhaReceberAcionamentos = QStringLiteral("Falha ao receber acionamentos");
inline const QString kAcionamentoDuplicado = QStringLiteral("Não é válido adicionar dois acionamentos no mesmo horário");

// One KV13 row: a relay the device fires by itself.
struct TItemAciona
{
    int Code = 0; // KV13_AT_COD; 0 for a new one
    QTime Horario;
    int Segundos = 1;
    kernel::SDias Dias{};

    kernel::SAcionamento registro() const;
};

// A device's relay activations in the database and on the device.
class AcionamentosStore
{
public:
    explicit AcionamentosStore(db::TdmMain &dm) : m_dm(dm) {}

    db::ReadResult<QList<TItemAciona>> Carrega(int deviceCode);
    // A new activation at the same time with the same duration as another of
    // the device is refused (`duplicado`); an edit keeps its key.
    struct Gravacao
    {
        db::ExecResult result;
        bool duplicado = false;
    };
    Gravacao Grava(int deviceCode, const TItemAciona &item);
    db::ExecResult Exclui(const QList<int> &codes);
    // The target's rows become the source's, in one transaction (device copy).
    db::ExecResult Copia(int sourceCode, int targetCode);
    // The device's rows become these, in one transaction (receive).
    db::ExecResult Substitui(int deviceCode, const QList<kernel::SAcionamento> &items);

private:
    db::TdmMain &m_dm;
};

// Adds the device's rows to an open operation and sends them.
operations::TransferResult EnviaAcionamentosAbertos(kernel::TKernel &kernel, int threadIndex,
                                                    const QList<TItemAciona> &items);
// "Enviar" and "Receber" inside the transfer frame; the receive writes the
// database only when the whole list arrived.
operations::TransferResult EnviaAcionamentos(kernel::TKernel &kernel, db::TdmMain &dm,
                                             const device::TThreadData &device,
                                             operations::TransferWindowControl *window);
operations::TransferResult RecebeAcionamentos(kernel::TKernel &kernel, db::TdmMain &dm,
                                              const device::TThreadData &device,
                                              operations::TransferWindowControl *window);

} // namespace q9::masterdata
