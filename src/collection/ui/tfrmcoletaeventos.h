#pragma once

#include "collection/eventcollection.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace q9::core {
class Clock;
}

namespace q9::collection::ui {

// "Coleta Eventos": where and from when a manual event collection writes the
// device's event file. Accepted only with a file or a generated name.
class TfrmColetaEventos : public QDialog
{
    Q_OBJECT
public:
    TfrmColetaEventos(const QString &description, const EventCollection::Stored &stored,
                      const core::Clock &clock, QWidget *parent = nullptr);

    // Valid once accepted.
    TColetaEventosParams params() const { return m_params; }

    void collect();

private:
    void chooseFile();
    void updatePathControls();

    TColetaEventosParams m_params;
    QCheckBox *m_chkDinamicName = nullptr;
    QLabel *m_lbArquivo = nullptr;
    QLineEdit *m_edtArquivoSaida = nullptr;
    QPushButton *m_btnArquivo = nullptr;
    QCheckBox *m_chkDontChangePath = nullptr;
    QCheckBox *m_chkDataHora = nullptr;
    QDateEdit *m_dtpData = nullptr;
    QTimeEdit *m_dtpHora = nullptr;
};

} // namespace q9::collection::ui
