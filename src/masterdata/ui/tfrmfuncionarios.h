#pragma once

#include "biometrics/camera.h"
#include "biometrics/enrolment.h"
#include "biometrics/photostore.h"
#include "masterdata/employeedeleter.h"
#include "masterdata/employeeservice.h"
#include "masterdata/employeetree.h"

#include <QDialog>
#include <QList>
#include <map>
#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace q9::db {
class TdmMain;
}

namespace q9::masterdata::ui {

// "Funcionários e Visitantes": the employer groups with their employees,
// loaded when a group opens; every rule lives in the masterdata core.
class TfrmFuncionarios : public QDialog
{
    Q_OBJECT
public:
    // porMatricula: the option that sorts employees by badge.
    TfrmFuncionarios(db::TdmMain &dm, biometrics::CameraFactory cameras, bool porMatricula, QWidget *parent = nullptr);

    void reload();
    void novo();
    void altera();
    void exclui();
    void procura();
    // "Procurar": the choice between the text search and the fingerprint search.
    void modoBusca();
    // A finger on the USB reader identified in the matching store.
    void procuraDigital(biometrics::FingerprintReader &reader);
    void setFingerprints(const biometrics::FingerprintTools &tools) { m_fingerprints = tools; }
    void continuaBusca();
    // The drop of employee nodes on a group node.
    void moveToGroup(const QList<QTreeWidgetItem *> &nodes, QTreeWidgetItem *group);

    QTreeWidgetItem *groupItem(int code) const;

signals:
    // A group's employees are in the tree.
    void groupLoaded(int code);
    // The employee dialog saved.
    void employeeSaved();

private:
    // whole: the group is needed now (a drop, a search); otherwise it fills
    // a slice per event-loop turn.
    void loadGroup(QTreeWidgetItem *group, bool whole = true);
    void fillSlice(int code, int count);
    void selectionChanged();
    QList<QTreeWidgetItem *> selectedEmployees() const;
    QTreeWidgetItem *currentGroup() const;
    void openDialog(const QStringList &matriculas, const QString &grupo);
    void searchFrom(QTreeWidgetItem *group, int start, bool continuing);

    EmployeeService m_service;
    EmployeeTree m_tree;
    biometrics::PhotoStore m_photos;
    EmployeeDeleter m_deleter;
    biometrics::CameraFactory m_cameras;
    biometrics::FingerprintTools m_fingerprints;
    bool m_porMatricula = false;
    QString m_busca;
    // Groups still filling, by group code.
    std::map<int, std::unique_ptr<EmployeeStream>> m_filling;

    QTreeWidget *m_tvw = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_btnNovo = nullptr;
    QPushButton *m_btnAlterar = nullptr;
    QPushButton *m_btnExcluir = nullptr;
};

} // namespace q9::masterdata::ui
