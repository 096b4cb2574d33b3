#pragma once

#include "masterdata/schedulestore.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QRadioButton;
class QTimeEdit;
class QWidget;

namespace q9::masterdata::ui {

// "Adicionando Período": a new period (linked to a schedule when one is
// given) or one period being changed; the split and the checks live in
// PeriodSplit and ScheduleStore.
class TfrmAddPeriodo : public QDialog
{
    Q_OBJECT
public:
    // periodo: the period to change, 0 for a new one; horario: 0 for none.
    TfrmAddPeriodo(ScheduleStore &store, int periodo, int horario, QWidget *parent = nullptr);

    PeriodInput input() const;
    void setInput(const PeriodInput &input);
    void accept() override;

private:
    void validate();
    void setAllDays(bool on);

    ScheduleStore &m_store;
    int m_periodo = 0;
    int m_horario = 0;
    QRadioButton *m_normal = nullptr;
    QRadioButton *m_folga = nullptr;
    QWidget *m_detalhes = nullptr;
    QTimeEdit *m_inicio = nullptr;
    QTimeEdit *m_fim = nullptr;
    QList<QCheckBox *> m_dias;   // 0 Sunday … 6 Saturday, 7 holiday
    QLabel *m_status = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace q9::masterdata::ui
