/*
 * Opens the functions window that suits a device and gives the re-send window openers for four
 * list windows. RegistraJanelasDeReenvio registers, for each sector kind, a function that opens
 * the window modally and returns whether it sent; RemoveJanelasDeReenvio unregisters the same four
 * kinds.
 */
#include "masterdata/ui/listwindows.h"

#include "device/deviceregistry.h"
#include "masterdata/ui/tfrmferiados.h"
#include "masterdata/ui/tfrmfuncoes.h"
#include "masterdata/ui/tfrmfuncoesesp.h"
#include "masterdata/ui/tfrmmsgesp.h"
#include "operations/ui/tfrmenviasetores.h"

namespace q9::masterdata::ui {

using operations::ui::SectorKind;

void AbreFuncoes(DeviceListAccess access, int code, QWidget *parent)
{
    const device::TThreadData *rec = access.registry.record(code);
    // Nothing opens for a code that is absent from the registry.
    if (!rec)
        return;
    if (rec->fncFuncoesEspecificas())
        TfrmFuncoesEsp::executa(access, code, parent);
    else
        TfrmFuncoes::executa(access, code, parent);
}

void RegistraJanelasDeReenvio(DeviceListAccess access)
{
    // Wraps an executaModal instance into a (code, parent) function that returns its bool, with
    // access captured by value.
    auto opener = [access](auto modal) {
        return [access, modal](int code, QWidget *parent) { return modal(access, code, parent); };
    };
    operations::ui::registerSectorDialog(SectorKind::Funcoes, opener(&DeviceListDialog::executaModal<TfrmFuncoes>));
    operations::ui::registerSectorDialog(SectorKind::FuncoesEspecificas,
                                         opener(&DeviceListDialog::executaModal<TfrmFuncoesEsp>));
    operations::ui::registerSectorDialog(SectorKind::Feriados, opener(&DeviceListDialog::executaModal<TfrmFeriados>));
    operations::ui::registerSectorDialog(SectorKind::MensagensEspecificas,
                                         opener(&DeviceListDialog::executaModal<TfrmMsgEspec>));
}

void RemoveJanelasDeReenvio()
{
    for (SectorKind kind : {SectorKind::Funcoes, SectorKind::FuncoesEspecificas, SectorKind::Feriados,
                            SectorKind::MensagensEspecificas})
        operations::ui::unregisterSectorDialog(kind);
}

} // namespace q9::masterdata::ui
