#include "operations/transfererror.h"

#include "core/translate.h"
#include "kernel/tkernel.h"

#include <QHash>
#include <QMutex>

namespace q9::operations {

namespace {
QMutex g_mutex;
QHash<int, int> g_lastErrors;
}

void GuardaUltimoErro(int deviceCode, int code)
{
    QMutexLocker lock(&g_mutex);
    g_lastErrors.insert(deviceCode, code);
}

int UltimoErroDoEquipamento(int deviceCode)
{
    QMutexLocker lock(&g_mutex);
    return g_lastErrors.value(deviceCode, 0);
}

ErrorView ExibeErro(int code)
{
    ErrorView v;
    // Codes never exceed 16 bits in the library; mask so a stray negative
    // value cannot widen the field.
    v.codigo = QStringLiteral("0x") + QStringLiteral("%1").arg(code & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
    v.descricao = core::Translate(kernel::TKernel::DescricaoErro(code));
    v.warning = code != 0;
    return v;
}

} // namespace q9::operations
