/*
 * Declares the schedule and scale dialog, which owns a ScheduleStore and a ScaleStore built on one
 * database handle and tracks one docked scale editor. Its public actions match its buttons and
 * shortcuts; tree, statusText and scaleEditor expose its state.
 */
#pragma once

#include "masterdata/horariositems.h"
#include "masterdata/scalestore.h"
#include "masterdata/schedulestore.h"
#include "masterdata/ui/tfrmescala.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace q9::db {
class TdmMain;
}

namespace q9::masterdata::ui {

// "Horários e Períodos": schedules with their periods and scales with their
// days; the editors open from here and every change reloads the tree.
class TfrmHorarios : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmHorarios(db::TdmMain &dm, QWidget *parent = nullptr);

    void reload();
    void novoHorario();
    void novaEscala();
    void altera();
    void exclui();
    void procura();
    void continuaBusca();

    QTreeWidget *tree() const { return m_tvw; }
    QString statusText() const;
    TfrmEscala *scaleEditor() const { return m_escala; }

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QList<QTreeWidgetItem *> allNodes() const;
    void searchFrom(int from, bool includeFrom);
    void placeScaleEditor();
    void showCreated(const HorarioOutcome &outcome, const QString &blank, const QString &created);
    void abreEscala(int escala);

    ScheduleStore m_horarios;
    ScaleStore m_escalas;
    // Last search term, reused by F3.
    QString m_busca;
    // QPointer turns null once the editor is destroyed, so abreEscala, exclui and closeEvent can
    // test it directly.
    QPointer<TfrmEscala> m_escala;
    QTreeWidget *m_tvw = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace q9::masterdata::ui
