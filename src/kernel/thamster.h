#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace q9::kernel {

// The USB fingerprint reader. Emulated: a "virtual finger" (registration and
// finger letter) is placed on it, and each capture is a new deterministic
// synthetic sample of that finger that the matching store identifies. The
// quality of a capture follows the brightness and sensitivity settings, so the
// dialog's minimum-quality rule can be exercised. With a window set, every
// capture is also delivered as an 8-bit grey image (PGM).
class THamster : public QObject
{
    Q_OBJECT
public:
    explicit THamster(QObject *parent = nullptr);

    // The finger on the sensor; empty registration = nothing there.
    void ColocaDedo(const QString &matricula, int dedo);
    void RetiraDedo();

    bool Captura(QString &templateTexto);
    // A fresh capture compared with the template: the same finger?
    bool Verifica(const QString &templateTexto);
    // 0-100, of the last capture.
    int Qualidade() const { return m_qualidade; }
    int Brilho() const { return m_brilho; }
    bool DefineBrilho(int brilho);            // 0-255
    int Sensibilidade() const { return m_sensibilidade; }
    bool DefineSensibilidade(int sensibilidade); // 0-7
    // Images of the captures go out through OnImagem while on.
    void DefineJanela(bool ativa) { m_janela = ativa; }
    // Binds a captured template to a registration: the same finger's
    // features, labelled with the registration and master flag.
    bool GravaImagem(const QString &templateTexto, const QString &matricula, bool master,
                     QString &templateGravado);

Q_SIGNALS:
    void OnImagem(const QByteArray &pgm);

private:
    QString m_matricula;
    int m_dedo = 0;
    int m_amostra = 0;
    int m_qualidade = 0;
    int m_brilho = 100;
    int m_sensibilidade = 4;
    bool m_janela = false;
};

} // namespace q9::kernel
