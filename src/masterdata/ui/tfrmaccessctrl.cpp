/*
 * Builds a checkable list of up to eight controller names and converts between their check states
 * and a string of position digits. The constructor checks each item whose digit ('0' for the first
 * name, '1' for the second, and so on) appears in the incoming string. escolhidos() rebuilds such
 * a string from the current checks.
 */
#include "masterdata/ui/tfrmaccessctrl.h"

#include "core/translate.h"
#include "masterdata/ui/okcancelbuttons.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

TfrmAccessCtrl::TfrmAccessCtrl(const QStringList &nomes, const QString &escolhidos, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAccessCtrl"));
    setWindowTitle(core::Translate(QStringLiteral("Seleção de Controladores")));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("chkControladores"));
    // Names past the eighth are dropped, so each position fits in a single digit from '0' to '7'.
    for (int i = 0; i < nomes.size() && i < 8; ++i) {
        auto *item = new QListWidgetItem(nomes.at(i), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // For example, escolhidos "13" checks the second and fourth names; the order and any
        // repeats in the string make no difference.
        item->setCheckState(escolhidos.contains(QChar(char16_t('0' + i))) ? Qt::Checked : Qt::Unchecked);
    }
    QDialogButtonBox *buttons = okCancelButtons(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

QString TfrmAccessCtrl::escolhidos() const
{
    QString out;
    // Digits come out in list order, so checks at rows 0 and 2 give "02" whatever order the input
    // had.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            out.append(QChar(char16_t('0' + i)));
    return out;
}

} // namespace q9::masterdata::ui
