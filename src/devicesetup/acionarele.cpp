/*
 * Stores the relay-firing preferences (three relay times clamped to 0-255 and a string of
 * controller digits) and fires relays on a device. AcionaReles selects the device and opens one
 * kernel operation, fires each controller with the packed times, and then closes the operation
 * only if it was opened.
 */
#include "devicesetup/acionarele.h"

#include "db/tpreference.h"
#include "devicesetup/devicejob.h"

namespace q9::devicesetup {

namespace {
const QString kSecao = QStringLiteral("AcionaCtrl");
const QString kCtrls = QStringLiteral("Ctrls");
QString chaveTempo(int rele)
{
    // Keys are 1-based, so relay 0 is stored under "TempoRele1".
    return QStringLiteral("TempoRele%1").arg(rele + 1);
}
} // namespace

int EmpacotaTempos(const std::array<int, 3> &tempos)
{
    // Example: times {5, 10, 255} pack to 5 + (10 << 8) + (255 << 16) = 5 + 2560 + 16711680 =
    // 16714245, each time in its own byte.
    return (tempos[0] & 0xFF) | (tempos[1] & 0xFF) << 8 | (tempos[2] & 0xFF) << 16;
}

PreferenciasRele PreferenciasRele::Le()
{
    PreferenciasRele p;
    for (int i = 0; i < 3; ++i)
        p.tempos[size_t(i)] = qBound(0, db::TPreference::ReadInteger(kSecao, chaveTempo(i)), 255);
    p.ctrls = db::TPreference::ReadString(kSecao, kCtrls);
    return p;
}

void PreferenciasRele::Grava() const
{
    for (int i = 0; i < 3; ++i)
        db::TPreference::WriteInteger(kSecao, chaveTempo(i), tempos[size_t(i)]);
    db::TPreference::WriteString(kSecao, kCtrls, ctrls);
}

QString PreferenciasRele::ctrlsDe(const QList<int> &controladores)
{
    QString s;
    for (const int c : controladores)
        s += QString::number(c);
    return s;
}

QList<AcionamentoResultado> AcionaReles(kernel::TKernel &kernel, const device::TThreadData &device,
                                        const QList<int> &controladores, const std::array<int, 3> &tempos)
{
    QList<AcionamentoResultado> out;
    const int ti = device.threadIndex;
    // IniciaOperacao runs only once the device is selected.
    const bool aberta = SelecionaEquipamento(kernel, device) && kernel.IniciaOperacao(ti);
    for (const int c : controladores)
        out.append({c, aberta && kernel.AcionaRele(ti, c + 1, EmpacotaTempos(tempos))});
    if (aberta)
        kernel.FinalizaOperacao(ti);
    return out;
}

} // namespace q9::devicesetup
