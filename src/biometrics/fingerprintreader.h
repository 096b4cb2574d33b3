#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace q9::biometrics {

// The USB fingerprint reader as enrolment and the fingerprint search use it:
// capture a sample with its quality, verify a fresh sample against a template,
// bind a template to a registration, and the brightness and sensitivity
// settings. Captured images go out through imageCaptured while a window is set.
class FingerprintReader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~FingerprintReader() override = default;

    static constexpr int kBrilhoPadrao = 100;
    static constexpr int kSensibilidadePadrao = 4;

    virtual bool Captura(QString &templateTexto) = 0;
    virtual bool Verifica(const QString &templateTexto) = 0;
    // 0-100, of the last capture or verification.
    virtual int Qualidade() const = 0;
    virtual int Brilho() const = 0;
    virtual bool DefineBrilho(int brilho) = 0;             // 0-255
    virtual int Sensibilidade() const = 0;
    virtual bool DefineSensibilidade(int sensibilidade) = 0; // 0-7
    virtual void DefineJanela(bool ativa) = 0;
    virtual bool GravaImagem(const QString &templateTexto, const QString &matricula, bool master,
                             QString &templateGravado) = 0;

signals:
    void imageCaptured(const QImage &image);
};

using FingerprintReaderFactory = std::function<std::unique_ptr<FingerprintReader>()>;

// The reader this program talks to: the device library's emulated reader,
// unless the environment variable VELMARQ9_FINGERPRINT_READER says "none"
// (then null: no reader is attached). "emulated:REGISTRATION:FINGER" starts
// the emulated reader with that finger on its sensor.
std::unique_ptr<FingerprintReader> createSystemFingerprintReader();

} // namespace q9::biometrics
