#include "device/transfererror.h"

#include "core/translate.h"
#include "kernel/tkernel.h"

namespace q9::device {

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

} // namespace q9::device
