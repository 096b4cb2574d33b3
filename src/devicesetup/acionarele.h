#pragma once

#include <QList>
#include <QString>
#include <array>

namespace q9::kernel {
class TKernel;
}
namespace q9::device {
class TThreadData;
}

namespace q9::devicesetup {

inline const QString kAcionamentoEnviadoPara = QStringLiteral("Acionamento enviado para");
inline const QString kFalhaAcionamento = QStringLiteral("Falha ao enviar acionamento");

// Relay 1 in bits 0-7, relay 2 in 8-15, relay 3 in 16-23.
int EmpacotaTempos(const std::array<int, 3> &tempos);

// The relay times and controllers last used (preferences, section "AcionaCtrl").
struct PreferenciasRele
{
    std::array<int, 3> tempos{};
    QString ctrls; // the chosen indexes' digits, concatenated

    static PreferenciasRele Le();
    void Grava() const;
    // As the dialog has always read it: the index's digit occurs in the text.
    bool marcado(int controlador) const { return ctrls.contains(QString::number(controlador)); }
    static QString ctrlsDe(const QList<int> &controladores);
};

struct AcionamentoResultado
{
    int controlador = 0; // index 0-7
    bool ok = false;
};

// Fires each controller (index 0-7, in the given order) inside one operation.
QList<AcionamentoResultado> AcionaReles(kernel::TKernel &kernel, const device::TThreadData &device,
                                        const QList<int> &controladores, const std::array<int, 3> &tempos);

} // namespace q9::devicesetup
