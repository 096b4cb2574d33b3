/*
 * Provides the communication-detail widgets the device dialogs share: the device-server search,
 * line edits limited by a pattern and a length, and the hidden magnifier button.
 */
#include "device/ui/comdetalhesui.h"

#include "discovery/ui/tfrmdsmanager.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>

namespace q9::device::ui {

BuscaEquipamento buscaNoDsManager(db::TdmMain &dm, int code, bool advancedMode)
{
    // dm is captured by reference and must outlive the returned search; code and advancedMode are
    // copied.
    return [&dm, code, advancedMode](QWidget *parent) {
        return discovery::ui::TfrmDSManager::choose(dm, code, false, advancedMode, parent);
    };
}

QLineEdit *criaCampo(QWidget *parent, const char *name, const char *pattern, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    // The validator is parented to the edit and dies with it; text the Latin-1 pattern rejects
    // cannot be typed.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), edit));
    return edit;
}

QPushButton *criaBotaoBusca(QWidget *parent)
{
    // Hidden until a caller shows it; autoDefault is off so Enter does not click it.
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("btnBusca"));
    button->setIcon(button->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    button->setAutoDefault(false);
    button->hide();
    return button;
}

} // namespace q9::device::ui
