/*
 * Declares the siren activation dialog; its accessors expose the editors and Ok's state so callers
 * can set and inspect them directly.
 */
#pragma once

#include "masterdata/acionamentos.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTimeEdit;

namespace q9::masterdata::ui {

// "Novo Acionamento / Sirene": time, seconds (1-255) and days; Ok needs a day.
class TfrmAddSirene : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAddSirene(const TItemAciona &item, QWidget *parent = nullptr);

    TItemAciona item() const;
    QTimeEdit *horario() const { return m_time; }
    QSpinBox *segundos() const { return m_seconds; }
    // i must be 0-7 and follows the kDias order.
    QCheckBox *dia(int i) const { return m_days[size_t(i)]; }
    bool okEnabled() const;

private:
    void valida();

    TItemAciona m_item;
    QTimeEdit *m_time = nullptr;
    QSpinBox *m_seconds = nullptr;
    // Filled in the constructor in the same order as Dias.
    std::array<QCheckBox *, 8> m_days{};
    QPushButton *m_ok = nullptr;
};

} // namespace q9::masterdata::ui
