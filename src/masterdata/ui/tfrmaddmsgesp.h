#pragma once

#include "masterdata/msgesp.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;

namespace q9::db {
class TdmMain;
}

namespace q9::masterdata::ui {

class TfrmDisplay;

// The editor of one specific message: its display, its date or every day.
class TfrmAddMsgEspec : public QDialog
{
    Q_OBJECT
public:
    TfrmAddMsgEspec(db::TdmMain &dm, const TMsgEspecifica &m, QWidget *parent = nullptr);

    const TMsgEspecifica &mensagem() const { return m_msg; }

    void accept() override; // saves; an overlap keeps the editor open

private:
    db::TdmMain &m_dm;
    TMsgEspecifica m_msg;
    TfrmDisplay *m_display = nullptr;
    QDateEdit *m_data = nullptr;
    QCheckBox *m_todos = nullptr;
};

// The employees of one message, each with a check box.
class TfrmFuncsMsgEsp : public QDialog
{
    Q_OBJECT
public:
    TfrmFuncsMsgEsp(db::TdmMain &dm, const TMsgEspecifica &m, QWidget *parent = nullptr);
};

} // namespace q9::masterdata::ui
