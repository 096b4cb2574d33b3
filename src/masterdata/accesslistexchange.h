#pragma once

#include "db/sqlresult.h"
#include "kernel/records.h"
#include "masterdata/accessentries.h"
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
namespace q9::operations {
class TransferWindowControl;
}

namespace q9::masterdata {

inline const QString kFalhaEnviarLista = QStringLiteral("Falha ao enviar Lista: ");
inline const QString kFalhaEnviarPeriodos = QStringLiteral("Falha ao enviar Períodos");
inline const QString kFalhaEnviarHorarios = QStringLiteral("Falha ao enviar Escalas e Horários");
inline const QString kFalhaReceberListaAcesso = QStringLiteral("Falha ao receber Lista de Acesso");
inline const QString kFalhaReceberPeriodos = QStringLiteral("Falha ao receber Períodos");
inline const QString kFalhaReceberHorarios = QStringLiteral("Falha ao receber Horários");
inline const QString kConcluido = QStringLiteral("Concluído");
inline const QString kNovosHorariosEscalas = QStringLiteral("Novos Horários e Escalas encontrados");
inline const QString kFaixaIncompleta = QStringLiteral("Faixa sem matrícula final recebida e ignorada: %s");

// Status texts of a running transfer, untranslated (the window translates).
using EtapaCallback = std::function<void(const QString &text)>;

// Puts built lists into a device whose operation is open: first checks that
// every list fits its sector of `formato` (nothing is sent otherwise), then
// one Adiciona… per item and Envia… per list. Any refusal fails the whole
// transfer with the failing step's text; `listaEnviada` tells that the
// access list itself reached the device before a later step failed.
operations::TransferResult EnviaListasMontadas(kernel::TKernel &kernel, int threadIndex,
                                               const kernel::SConfiguracao &cfg, const kernel::SFormato &formato,
                                               const ListasEnvio &listas, const EtapaCallback &etapa = {},
                                               bool *listaEnviada = nullptr);

// "Enviar": builds the device's lists and sends them inside the transfer frame.
operations::TransferResult EnviaListaAcesso(kernel::TKernel &kernel, db::TdmMain &dm,
                                            const device::TThreadData &device,
                                            operations::TransferWindowControl *window,
                                            const EtapaCallback &etapa = {});

// What a receive read from the device.
struct ListasRecebidas
{
    QList<kernel::SItemAcesso> itens;
    QList<kernel::SPeriodo> periodos;
    QStringList horarios;
    QList<kernel::SEscala> escalas;
};

// "Receber": reads the lists inside the transfer frame; nothing is written.
operations::TransferResult RecebeListaAcesso(kernel::TKernel &kernel, const device::TThreadData &device,
                                             operations::TransferWindowControl *window, ListasRecebidas &out,
                                             const EtapaCallback &etapa = {});

struct Reconciliacao
{
    QStringList novos;            // schedules and scales created, by name
    QStringList faixasIgnoradas;  // first badges of ranges without a last entry
};

// Brings the database in line with a received list in one transaction:
// periods, schedules and scales matched or created, unknown badges (not in
// KV02 nor KV37) created, the device's ranges and its user list replaced and
// each listed employee's access columns updated. A failure keeps nothing.
db::ReadResult<Reconciliacao> ReconciliaRecepcao(db::TdmMain &dm, const device::TThreadData &device,
                                                 const ListasRecebidas &recebidas, const EtapaCallback &etapa = {});

} // namespace q9::masterdata
