#pragma once

#include "kernel/records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace q9::kernel {

// Deterministic synthetic fingerprints and the matching store that identifies
// them. A "virtual finger" is a registration and a finger letter; every sample
// of it carries the same 32 features plus a little noise that depends on the
// sample number, so samples of one finger match each other and no other.
// Template text: base64 of "Q9T1", u32 finger id, u8 sample, 32 features,
// u16 length of the UTF-8 registration, the registration, u32 CRC-32.
class TemplateStore
{
public:
    struct Decoded {
        QString matricula;
        quint32 fingerId = 0;
        QByteArray features;
    };

    static QString sintetico(const QString &matricula, int dedo, int amostra);
    static std::optional<Decoded> decode(const QString &texto);
    // The same finger's features under another registration.
    static QString encode(const Decoded &d, int amostra = 0);
    // 0..100: how alike two templates are.
    static int similaridade(const Decoded &a, const Decoded &b);

    void setCapacidade(int n) { m_capacidade = n; }
    void limpa();
    // 0 on success, else ErroLimiteTemplates or ErroTemplateCorrompido.
    int carrega(const QString &texto);
    int quantidade() const;
    // The best match, or the best found before the search time limit ran
    // out; erro tells a search that ran out (ErroTempoEsgotado) from no match.
    std::optional<QString> identifica(const QString &texto, int *erro = nullptr) const;
    void setNivel(int nivel); // 1-9: higher asks for closer matches
    // Seconds a search may take; 0 searches the whole store.
    void setTempoLimite(int segundos);
    // Monotonic milliseconds the time limit is measured with; tests move it by hand.
    void setRelogio(std::function<qint64()> relogio);

private:
    mutable std::mutex m_mutex;
    QList<Decoded> m_templates;
    int m_capacidade = 20000;
    int m_limiar = 80;
    qint64 m_tempoLimiteMs = 0;
    std::function<qint64()> m_relogio;
};

} // namespace q9::kernel
