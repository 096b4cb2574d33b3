#pragma once

#include <QString>
#include <optional>

namespace q9::biometrics {

class FingerprintReader;

// Texts of the reader enrolment dialog (keys of the language files).
namespace texts {
inline const QString kCadastroDigitais = QStringLiteral("Cadastro de digitais");
inline const QString kNaoIniciou = QStringLiteral("Não foi possível iniciar o cadastro");
inline const QString kCliqueCapturar = QStringLiteral("Clique em capturar");
inline const QString kCapturando = QStringLiteral("Capturando amostra...");
inline const QString kFalhaCaptura = QStringLiteral("Falha ao capturar digital");
inline const QString kRecoloque = QStringLiteral("Recoloque o dedo no sensor...");
inline const QString kPoucaQualidade = QStringLiteral("Pouca qualidade");
inline const QString kVerificando = QStringLiteral("Verificando digital...");
inline const QString kFalhaVerificacao = QStringLiteral("Falha na verificação");
inline const QString kCadastrado = QStringLiteral("Cadastrado com sucesso");
} // namespace texts

// One step of reader enrolment as the dialog shows it.
struct ReaderStep
{
    bool ok = false;
    QString status;       // one of texts::, untranslated
    int quality = -1;     // -1: no quality to show
    bool lowQuality = false;
};

// Enrolment on the USB reader (reader kind 2): a capture, then a fresh sample
// verified against it, each at least the minimum quality. Only a verified
// capture can be bound to a registration and saved.
class ReaderEnrolment
{
public:
    static constexpr int kQualidadePadrao = 70;
    static constexpr int kQualidadeMin = 40;
    static constexpr int kQualidadeMax = 100;

    explicit ReaderEnrolment(FingerprintReader &reader);

    // A reader that reports settings out of range is broken.
    bool settingsValid() const;
    ReaderStep capture(int minQuality);
    ReaderStep verify(int minQuality);
    bool verified() const { return m_verified; }
    // The verified capture under the registration; nothing before a verification.
    std::optional<QString> bind(const QString &matricula, bool master);

private:
    ReaderStep qualityStep(int minQuality, const QString &okStatus) const;

    FingerprintReader &m_reader;
    QString m_template;
    bool m_verified = false;
};

} // namespace q9::biometrics
