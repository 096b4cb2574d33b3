#pragma once

#include <QDate>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QPushButton;

namespace q9::masterdata::ui {

// "Alterando Bloqueio": a blocking period; Ok only while it starts no later than it ends.
class TfrmEdtBloqueio : public QDialog
{
    Q_OBJECT
public:
    TfrmEdtBloqueio(bool habilitado, const QDate &inicio, const QDate &fim, QWidget *parent = nullptr);

    bool habilitado() const;
    QDate inicio() const;
    QDate fim() const;
    bool okEnabled() const;

private:
    void valida();

    QCheckBox *m_chkHabilitado = nullptr;
    QDateEdit *m_inicio = nullptr;
    QDateEdit *m_fim = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace q9::masterdata::ui
