#pragma once

#include "masterdata/schedulestore.h"

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QLabel;

namespace q9::masterdata::ui {

// "Adicionando Horário": one schedule's description and its periods, checked
// out of the shared pool; a check links at once.
class TfrmAddHorario : public QDialog
{
    Q_OBJECT
public:
    TfrmAddHorario(ScheduleStore &store, int horario, QWidget *parent = nullptr);

    void reloadPool();
    void salva();
    void novoPeriodo();
    void alteraPeriodo();
    void excluiPeriodos();
    void marcaTodos(bool on);

private:
    void itemChanged(QListWidgetItem *item);
    void descricaoChanged();
    void showFailure(const HorarioOutcome &outcome);

    ScheduleStore &m_store;
    int m_horario = 0;
    QLineEdit *m_descricao = nullptr;
    QPushButton *m_salvar = nullptr;
    QGroupBox *m_periodos = nullptr;
    QListWidget *m_lista = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace q9::masterdata::ui
