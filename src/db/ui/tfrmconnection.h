#pragma once

#include "db/connectionformmodel.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace q9::db::ui {

// "Configuração de Banco de Dados": picks the engine and its connection
// values; every rule lives in ConnectionFormModel.
class TfrmConnection : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConnection(QWidget *parent = nullptr);

    // Shows the dialog modally; it frees itself when closed.
    static void execute(QWidget *parent);

private:
    void refresh();          // model → controls
    void engineChanged(int index);
    void windowsAuthToggled(bool checked);
    void test();
    void save();
    void restoreDefaults();
    void browse();
    void showOutcome(const ConnectionFormModel::Outcome &outcome);

    ConnectionFormModel m_model;
    QComboBox *m_cbxEngine = nullptr;
    QLabel *m_lblServer = nullptr;
    QLineEdit *m_edtServer = nullptr;
    QLabel *m_lblDatabase = nullptr;
    QLineEdit *m_edtDatabase = nullptr;
    QToolButton *m_sbtnBrowse = nullptr;
    QLineEdit *m_edtUser = nullptr;
    QLineEdit *m_edtPassword = nullptr;
    QCheckBox *m_chkWindowsAuth = nullptr;
    QPushButton *m_btnTest = nullptr;
    QPushButton *m_btnSave = nullptr;
    QPushButton *m_btnDefault = nullptr;
    QPushButton *m_btnClose = nullptr;
    QStatusBar *m_status = nullptr;
    bool m_refreshing = false;
};

} // namespace q9::db::ui
