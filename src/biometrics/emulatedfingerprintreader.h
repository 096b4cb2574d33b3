/*
 * Wraps the device library's emulated reader (kernel::THamster) behind the FingerprintReader
 * interface. Every capture, check, setting and image save is forwarded unchanged to the owned
 * THamster. The only additions are ColocaDedo and RetiraDedo, which choose the virtual finger that
 * later captures return.
 */
#pragma once

#include "biometrics/fingerprintreader.h"
#include "kernel/thamster.h"

namespace q9::biometrics {

// The device library's emulated reader: a "virtual finger" is placed on the
// sensor and every capture is a deterministic sample of it.
class EmulatedFingerprintReader : public FingerprintReader
{
    Q_OBJECT
public:
    explicit EmulatedFingerprintReader(QObject *parent = nullptr);

    // Not part of FingerprintReader: callers must hold the concrete type to place or remove the
    // virtual finger.
    void ColocaDedo(const QString &matricula, int dedo) { m_hamster.ColocaDedo(matricula, dedo); }
    void RetiraDedo() { m_hamster.RetiraDedo(); }

    bool Captura(QString &templateTexto) override { return m_hamster.Captura(templateTexto); }
    bool Verifica(const QString &templateTexto) override { return m_hamster.Verifica(templateTexto); }
    int Qualidade() const override { return m_hamster.Qualidade(); }
    int Brilho() const override { return m_hamster.Brilho(); }
    bool DefineBrilho(int brilho) override { return m_hamster.DefineBrilho(brilho); }
    int Sensibilidade() const override { return m_hamster.Sensibilidade(); }
    bool DefineSensibilidade(int sensibilidade) override { return m_hamster.DefineSensibilidade(sensibilidade); }
    void DefineJanela(bool ativa) override { m_hamster.DefineJanela(ativa); }
    bool GravaImagem(const QString &templateTexto, const QString &matricula, bool master,
                     QString &templateGravado) override
    {
        return m_hamster.GravaImagem(templateTexto, matricula, master, templateGravado);
    }

private:
    // Owned by value, so the emulated state lives and dies with this reader.
    kernel::THamster m_hamster;
};

} // namespace q9::biometrics
