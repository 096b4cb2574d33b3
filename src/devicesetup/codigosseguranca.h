#pragma once

#include "kernel/records.h"

#include <QStringList>

namespace q9::devicesetup {

inline const QString kFacilityExiste = QStringLiteral("Facility Code já existe na lista");
inline const QString kSelecioneItem = QStringLiteral("Selecione um item na lista");
inline const QString kCodigoEntre0e255 = QStringLiteral("Digite um código entre 0 e 255");

// The security (facility) codes a dialog lists: at most ten, each shown as
// three digits, no duplicates.
class ListaCodigos
{
public:
    static constexpr int kMaximo = 10;

    enum class Resultado {
        Adicionado,
        Ignorado,    // empty, cancelled or not only digits
        ForaDaFaixa, // 256 or more
        Duplicado,
        Cheia,
    };

    ListaCodigos() = default;
    // Codes as the device record stores them; 256 and above mark empty slots.
    explicit ListaCodigos(const QStringList &gravados);
    // Codes as the device sent them; -1 and 256 and above are empty slots.
    static ListaCodigos deRecebidos(const kernel::SCodigosSeguranca &codigos);

    // `texto` as typed: "7" becomes "007".
    Resultado adiciona(const QString &texto);
    void remove(const QStringList &codigos);
    bool podeAdicionar() const { return m_codigos.size() < kMaximo; }
    const QStringList &codigos() const { return m_codigos; }
    // The ten slots sent, unused ones -1.
    kernel::SCodigosSeguranca paraEnvio() const;

private:
    QStringList m_codigos;
};

} // namespace q9::devicesetup
