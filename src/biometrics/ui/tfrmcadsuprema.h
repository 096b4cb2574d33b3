#pragma once

#include "biometrics/readerenrolment.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QSlider;

namespace q9::db {
class TdmMain;
class TQ9Options;
}

namespace q9::biometrics {
class FingerprintReader;
}

namespace q9::biometrics::ui {

// "Cadastro de digitais": one finger on the USB reader, captured and then
// verified; "Salvar" only after a verification succeeded. The capture rules
// live in ReaderEnrolment.
class TfrmCadSuprema : public QDialog
{
    Q_OBJECT
public:
    // reader null: no reader attached, exec() says so and ends at once.
    TfrmCadSuprema(FingerprintReader *reader, db::TdmMain &dm, db::TQ9Options *options, const QString &matricula,
                   bool master, QWidget *parent = nullptr);

    int exec() override;
    bool started() const { return m_enrolment != nullptr; }
    // The time the finger has to leave and return to the sensor.
    void setPause(int ms) { m_pauseMs = ms; }
    // After "Salvar": the template bound to the registration.
    QString templateText() const { return m_template; }

    void capturar();
    void padrao();
    void salvar();

signals:
    // A capture ended (verified or not); "Capturar" is usable again.
    void captureFinished(bool verified);

private:
    void verificar();
    void showStep(const ReaderStep &step);
    int minQuality() const;

    FingerprintReader *m_reader = nullptr;
    db::TdmMain &m_dm;
    db::TQ9Options *m_options = nullptr;
    QString m_matricula;
    bool m_master = false;
    std::unique_ptr<ReaderEnrolment> m_enrolment;
    int m_pauseMs = 2000;
    QString m_template;
    QLabel *m_target = nullptr;   // the panel the next image goes to

    QSlider *m_brilho = nullptr;
    QSlider *m_sensibilidade = nullptr;
    QSlider *m_qualidadeMinima = nullptr;
    QLabel *m_imgPadrao = nullptr;
    QLabel *m_imgCadastro = nullptr;
    QLabel *m_qualidade = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_btnCapturar = nullptr;
    QPushButton *m_btnSalvar = nullptr;
};

} // namespace q9::biometrics::ui
