#pragma once

#include <QDialog>
#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace q9::reports::ui {

// "Progresso da Impressão": which employee's sheet is printing, and
// "Cancelar", which stops the run before the next employee.
class TfrmPrinter : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrinter(int maximum, QWidget *parent = nullptr);

    // Shared with the run, which reads it between employees.
    std::shared_ptr<std::atomic_bool> cancelFlag() const { return m_cancel; }
    bool cancelled() const { return m_cancel->load(); }
    // `position` employees are done.
    void setPosition(int position);

private:
    void cancelar();

    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
    int m_maximum = 0;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancelar = nullptr;
};

} // namespace q9::reports::ui
