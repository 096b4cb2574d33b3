#pragma once

#include "masterdata/horariositems.h"
#include "masterdata/scalestore.h"

#include <QDate>
#include <QSet>
#include <QWidget>

class QCalendarWidget;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace q9::masterdata::ui {

// "Adicionando Escala": one scale's description and its days; a schedule
// dragged from "Horários e Períodos" is given to the selected dates.
class TfrmEscala : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kMimeType = QStringLiteral("application/x-velmarq9-horario");

    TfrmEscala(ScaleStore &store, int escala, QWidget *parent = nullptr);

    int escala() const { return m_escala; }
    // The drop of a tree node (its kind and code).
    void dropNode(HorarioNodeKind kind, int code);
    // "Detalhado": clicking a date adds it to the selection or takes it out.
    void toggleDate(const QDate &date);
    void excluiDias();
    void salva();
    // "Intervalo"; an end before the start is refused and set to the start.
    void setIntervalo(const QDate &inicio, const QDate &fim);
    void showDetalhado(bool on);
    QList<QDate> selectedDates() const;
    QString statusText() const;

signals:
    void changed();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void reloadDays();
    void fimChanged();
    void paintSelection();

    ScaleStore &m_store;
    int m_escala = 0;
    QMap<QDate, int> m_dias;
    QSet<QDate> m_selecao;
    QLineEdit *m_descricao = nullptr;
    QTabWidget *m_pages = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QDateEdit *m_inicio = nullptr;
    QDateEdit *m_fim = nullptr;
    QLabel *m_quantos = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace q9::masterdata::ui
