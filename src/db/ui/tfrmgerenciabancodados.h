#pragma once

#include "db/databasewizardpath.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace q9::db {
class TdmMain;
}

namespace q9::db::ui {

// "Gerenciador de banco de dados": the wizard over TUtilitarioDataBase. The
// optimisation first asks the program to stop everything else that uses the
// database (collections, online work, schedulers and their connections) and
// to resume them afterwards.
class TfrmGerenciaBancoDados : public QDialog
{
    Q_OBJECT
public:
    struct Producers
    {
        std::function<bool()> stop;     // false: they could not be stopped
        std::function<void()> resume;
    };

    TfrmGerenciaBancoDados(TdmMain &dm, Producers producers, QWidget *parent = nullptr);

    void avancar();
    void voltar();
    void verificar();
    void executar();
    int currentPage() const;

Q_SIGNALS:
    void optimisationFinished(bool ok);

private:
    QWidget *optionsPage();
    QWidget *checkPage();
    QWidget *optimisePage();
    void showPage(int page);
    void finishOptimisation(bool ok, const QString &text, const QString &detail);
    void saveResult();

    TdmMain &m_dm;
    Producers m_producers;
    DatabaseWizardPath m_path;
    QStackedWidget *m_pages = nullptr;
    QCheckBox *m_actions[3] = {};
    QListWidget *m_result = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_target = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_summary = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_execute = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QTimer m_animation;
};

} // namespace q9::db::ui
