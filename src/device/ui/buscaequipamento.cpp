/*
 * Builds the device search that opens the device-server dialog, and the hidden magnifier button
 * that starts such a search.
 */
#include "device/ui/buscaequipamento.h"

#include "device/ui/tfrmdsmanager.h"

#include <QPushButton>
#include <QStyle>

namespace q9::device::ui {

BuscaEquipamento buscaNoDsManager(db::TdmMain &dm, int code, bool advancedMode)
{
    // The search holds dm by reference, so it must not be called after dm is gone; code and
    // advancedMode are copied when it is built.
    return [&dm, code, advancedMode](QWidget *parent) {
        return TfrmDSManager::escolhe(dm, code, false, advancedMode, parent);
    };
}

QPushButton *criaBotaoBusca(QWidget *parent)
{
    // The button starts hidden, and with autoDefault off pressing Enter does not click it.
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("btnBusca"));
    button->setIcon(button->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    button->setAutoDefault(false);
    button->hide();
    return button;
}

} // namespace q9::device::ui
