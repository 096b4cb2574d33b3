#pragma once

#include "kernel/records.h"

#include <QString>
#include <QStringList>

namespace q9::devicesetup {

// What one change made to other settings, for the balloon: `avisos` joined in
// one warning balloon, `informacao` an information balloon. Texts translated.
struct InterlockNotice
{
    QString avisos;
    QString informacao;
    bool empty() const { return avisos.isEmpty() && informacao.isEmpty(); }
};

// The settings that follow one change the user made in the configuration
// window. Each applies to `cfg` (already holding the change) what the device
// cannot take together, and says what it changed.
class ConfigInterlocks
{
public:
    explicit ConfigInterlocks(kernel::SConfiguracao &cfg) : m_cfg(cfg) {}

    // Relay `rele` (0-4) took a new function.
    InterlockNotice releAlterado(int rele);
    // The keyboard or a reader changed; `leitor3Visivel` is false for biometric type 5.
    InterlockNotice leitorAlterado(bool leitor3Visivel);
    // "Habilitar visitantes" was checked or unchecked.
    InterlockNotice visitantesAlterado();
    // The AutoOn choice changed.
    InterlockNotice autoOnAlterado();

    // From this firmware on relay 4 as "Cofre" is driven by reader 2.
    static constexpr int kFirmwareCofre = 7100;

private:
    void regraCofre(InterlockNotice &n);
    void aviso(InterlockNotice &n, const QString &texto);
    void linha(InterlockNotice &n, const QString &texto); // a text that ends without a line break

    kernel::SConfiguracao &m_cfg;
};

} // namespace q9::devicesetup
