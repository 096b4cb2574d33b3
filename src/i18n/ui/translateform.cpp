#include "i18n/ui/translateform.h"

#include "core/translate.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <QWizardPage>

namespace q9::i18n::ui {

namespace {

// Per text slot, a property holding {source, shown}: the shown text tells
// whether the program replaced the text since it was last translated.
class Texts
{
public:
    explicit Texts(const TranslateFunction &translate) : m_translate(translate) {}

    // The translation of the slot's source text, remembered for the next call.
    QString translate(QObject *object, const QByteArray &slot, const QString &current) const
    {
        if (current.isEmpty())
            return current;
        const QByteArray key = "q9i18n." + slot;
        QString source = current;
        const QStringList stored = object->property(key.constData()).toStringList();
        if (stored.size() == 2 && stored.at(1) == current)
            source = stored.at(0);
        const QString shown = m_translate(source);
        object->setProperty(key.constData(), QStringList{source, shown});
        return shown;
    }

private:
    const TranslateFunction &m_translate;
};

const char *const kKeepAsShown = "q9i18n.keepAsShown";

// A dialog or window of its own, or a widget marked with KeepAsShown, between
// `object` (itself included) and the form being translated.
bool translatedElsewhere(const QObject *object, const QWidget *form)
{
    for (const QObject *o = object; o && o != form; o = o->parent()) {
        if (const auto *w = qobject_cast<const QWidget *>(o)) {
            // Menus are windows too (pop-ups), but they belong to the form.
            const Qt::WindowType type = w->windowType();
            if (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool)
                return true;
            if (w->property(kKeepAsShown).toBool())
                return true;
        }
    }
    return false;
}

// The tool tip Qt derives from an action's text when none was set.
QString derivedToolTip(const QString &text)
{
    QAction probe;
    probe.setText(text);
    return probe.toolTip();
}

void translateAction(QAction *action, const Texts &texts)
{
    // Only a tool tip set on purpose is translated: the derived one follows the
    // text, and looking it up would translate a translation.
    const QString tip = action->toolTip();
    if (!tip.isEmpty() && tip != derivedToolTip(action->text()))
        action->setToolTip(texts.translate(action, "toolTip", tip));
    action->setText(texts.translate(action, "text", action->text()));
    if (!action->statusTip().isEmpty())
        action->setStatusTip(texts.translate(action, "statusTip", action->statusTip()));
}

void translateIndexed(QObject *owner, const Texts &texts, const char *slot, int count,
                      const std::function<QString(int)> &get, const std::function<void(int, const QString &)> &set)
{
    for (int i = 0; i < count; ++i) {
        const QString current = get(i);
        if (!current.isEmpty())
            set(i, texts.translate(owner, QByteArray(slot) + '.' + QByteArray::number(i), current));
    }
}

void translateWidget(QWidget *widget, const Texts &texts)
{
    // A tool button showing an action takes its texts from the action.
    const auto *toolButton = qobject_cast<QToolButton *>(widget);
    const bool followsAction = toolButton && toolButton->defaultAction();
    // A menu's title is its menu action's text: translated with the action.
    const bool isMenu = qobject_cast<QMenu *>(widget) != nullptr;

    if (!widget->windowTitle().isEmpty() && !isMenu)
        widget->setWindowTitle(texts.translate(widget, "windowTitle", widget->windowTitle()));
    if (!widget->toolTip().isEmpty() && !followsAction)
        widget->setToolTip(texts.translate(widget, "toolTip", widget->toolTip()));
    if (!widget->statusTip().isEmpty() && !followsAction)
        widget->setStatusTip(texts.translate(widget, "statusTip", widget->statusTip()));

    if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setText(texts.translate(label, "text", label->text()));
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        if (!followsAction)
            button->setText(texts.translate(button, "text", button->text()));
    } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
        group->setTitle(texts.translate(group, "title", group->title()));
    } else if (auto *menu = qobject_cast<QMenu *>(widget)) {
        translateAction(menu->menuAction(), texts);
    } else if (auto *page = qobject_cast<QWizardPage *>(widget)) {
        page->setTitle(texts.translate(page, "title", page->title()));
        page->setSubTitle(texts.translate(page, "subTitle", page->subTitle()));
    } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        translateIndexed(tabs, texts, "tabText", tabs->count(), [tabs](int i) { return tabs->tabText(i); },
                         [tabs](int i, const QString &t) { tabs->setTabText(i, t); });
        translateIndexed(tabs, texts, "tabToolTip", tabs->count(), [tabs](int i) { return tabs->tabToolTip(i); },
                         [tabs](int i, const QString &t) { tabs->setTabToolTip(i, t); });
    } else if (auto *bar = qobject_cast<QTabBar *>(widget)) {
        // A tab widget's own bar is handled through the tab widget.
        if (!qobject_cast<QTabWidget *>(bar->parentWidget()))
            translateIndexed(bar, texts, "tabText", bar->count(), [bar](int i) { return bar->tabText(i); },
                             [bar](int i, const QString &t) { bar->setTabText(i, t); });
    } else if (auto *box = qobject_cast<QToolBox *>(widget)) {
        translateIndexed(box, texts, "itemText", box->count(), [box](int i) { return box->itemText(i); },
                         [box](int i, const QString &t) { box->setItemText(i, t); });
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        translateIndexed(combo, texts, "itemText", combo->count(), [combo](int i) { return combo->itemText(i); },
                         [combo](int i, const QString &t) { combo->setItemText(i, t); });
    } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
        // Items with a check box are the program's choices (a check list);
        // other list items are data.
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            if (item->data(Qt::CheckStateRole).isValid())
                item->setText(texts.translate(list, "item." + QByteArray::number(i), item->text()));
        }
    } else if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
        QTreeWidgetItem *header = tree->headerItem();
        translateIndexed(tree, texts, "header", header->columnCount(), [header](int i) { return header->text(i); },
                         [header](int i, const QString &t) { header->setText(i, t); });
    } else if (auto *table = qobject_cast<QTableWidget *>(widget)) {
        const auto header = [table](bool horizontal, int i) {
            return horizontal ? table->horizontalHeaderItem(i) : table->verticalHeaderItem(i);
        };
        for (const bool horizontal : {true, false}) {
            const int count = horizontal ? table->columnCount() : table->rowCount();
            translateIndexed(table, texts, horizontal ? "hheader" : "vheader", count,
                             [&](int i) { QTableWidgetItem *h = header(horizontal, i); return h ? h->text() : QString(); },
                             [&](int i, const QString &t) { header(horizontal, i)->setText(t); });
        }
    }

    // Actions shown by menus, menu bars and tool bars may be owned elsewhere.
    for (QAction *action : widget->actions())
        translateAction(action, texts);
}

} // namespace

void TranslateForm(QWidget *form, const TranslateFunction &translate)
{
    if (!form || !translate)
        return;
    try {
        const Texts texts(translate);
        translateWidget(form, texts);
        // Every descendant once; visiting an object twice would do no harm either,
        // since each text is translated from its stored source.
        for (QObject *child : form->findChildren<QObject *>()) {
            // Qt's own inner parts (a tool box's page buttons, a tab widget's
            // bar, a wizard's buttons) show texts that their owner translated
            // or Qt's own English ones, never the program's Portuguese.
            const QString name = child->objectName();
            if (name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("__qt__")))
                continue;
            if (translatedElsewhere(child, form))
                continue;
            if (auto *widget = qobject_cast<QWidget *>(child))
                translateWidget(widget, texts);
            else if (auto *action = qobject_cast<QAction *>(child))
                translateAction(action, texts);
        }
        form->update();
    } catch (...) {
        // A window that cannot be translated is still shown.
    }
}

void KeepAsShown(QWidget *widget)
{
    if (widget)
        widget->setProperty(kKeepAsShown, true);
}

void TranslateForm(QWidget *form)
{
    TranslateForm(form, [](const QString &text) { return core::Translate(text); });
}

} // namespace q9::i18n::ui
