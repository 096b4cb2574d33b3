#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace q9::operations::ui {

// "Descrição de Imperfeição": the code and the text of a device's last error.
class TfrmErrDesc : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmErrDesc(QWidget *parent = nullptr);

    void ExibeErro(int code);

private:
    QLabel *m_image = nullptr;
    QLabel *m_lbErrorCode = nullptr;
    QPlainTextEdit *m_mErrorDesc = nullptr;
};

} // namespace q9::operations::ui
