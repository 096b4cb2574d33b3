#pragma once

#include "collection/tagendaeventsstore.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace q9::collection::ui {

// One schedule row as the tree shows it, under its device's node.
struct ScheduleNode
{
    int deviceCode = 0;
    QString deviceName;
    QString text;           // "08:00 - Seg\Qua"
    int key = 0;            // the row's key: rows are edited and deleted by it
    QVariant data;          // what the subclass keeps on the node besides
};

// The list window of a weekly schedule: its rows by device in a tree, with
// "Adicionar", "Alterar" (one row selected) and "Excluir" (asked first).
// Subclasses read the rows, open the entry dialog and delete rows by key.
class ScheduleTreeDialog : public QDialog
{
    Q_OBJECT
public:
    // Rereads the rows; a failed read is logged and reported.
    void reload();
    void addEntry();
    void editEntry();
    void deleteEntries();

protected:
    // caption and warning (the balloon of the first showing) come translated.
    ScheduleTreeDialog(const char *objectName, const QString &caption, const char *treeName, QString warning,
                       QWidget *parent);

    // The rows in device order; nullopt with error set when they cannot be read.
    virtual std::optional<QList<ScheduleNode>> nodes(QString &error) = 0;
    // key 0 opens a new entry; true when the dialog saved.
    virtual bool openEditor(int key) = 0;
    virtual AgendaResultado removeRows(const QList<int> &keys) = 0;

    void showEvent(QShowEvent *event) override;
    QVBoxLayout *mainLayout() const { return m_layout; }
    QTreeWidget *tree() const { return m_tree; }

private:
    void updateButtons();
    QList<int> selectedKeys() const;

    QString m_warning;
    bool m_warned = false;
    QTreeWidget *m_tree = nullptr;
    QPushButton *m_btnAlterar = nullptr;
    QPushButton *m_btnExcluir = nullptr;
    QVBoxLayout *m_layout = nullptr;
};

} // namespace q9::collection::ui
