#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace q9::masterdata::ui {

// "Seleção de Controladores": the device's controllers with the chosen ones
// checked; gives back their positions as the digits "0".."7".
class TfrmAccessCtrl : public QDialog
{
    Q_OBJECT
public:
    TfrmAccessCtrl(const QStringList &nomes, const QString &escolhidos, QWidget *parent = nullptr);

    QString escolhidos() const;
    QListWidget *lista() const { return m_list; }

private:
    QListWidget *m_list = nullptr;
};

} // namespace q9::masterdata::ui
