/*
 * Splits a list's device codes into those the menu policy lets be collected now and one message
 * naming each refused device with its reason. Codes not found in the registry are dropped without
 * a word: they are neither collected nor named.
 */
#include "app/collectallplan.h"

#include "app/devicemenupolicy.h"
#include "core/translate.h"
#include "device/deviceregistry.h"
#include "device/tthreaddata.h"

namespace q9::app {

namespace {

QString reasonFormat(DeviceMenuPolicy::CollectRefusal refusal)
{
    using R = DeviceMenuPolicy::CollectRefusal;
    // Unavailable shares the generic text. None is never formatted by make, because only refusals
    // reach this function.
    switch (refusal) {
    case R::Collecting: return QStringLiteral("%s - coleta já em andamento");
    case R::Inactive: return QStringLiteral("%s - equipamento desativado");
    case R::Disconnected: return QStringLiteral("%s - equipamento desconectado");
    case R::Unavailable:
    case R::None: break;
    }
    return QStringLiteral("%s - coleta indisponível");
}

} // namespace

CollectAllPlan CollectAllPlan::make(const device::DeviceRegistry &registry, const DeviceMenuPolicy &policy,
                                    const QList<int> &listCodes)
{
    CollectAllPlan plan;
    QStringList others;
    for (const int code : listCodes) {
        const device::TThreadData *rec = registry.record(code);
        if (!rec)
            continue;
        const auto refusal = policy.recusaColeta(DeviceFacts::from(*rec));
        if (refusal == DeviceMenuPolicy::CollectRefusal::None)
            plan.codes << code;
        else
            others << core::TranslateFill(reasonFormat(refusal), {rec->description});
    }
    // With two refusals the text is the translated heading, CR, first line, CR, second line. With
    // none, skipped stays empty.
    if (!others.isEmpty())
        plan.skipped = core::Translate(QStringLiteral("Os equipamentos abaixo não foram coletados.")) + QChar(13)
                       + others.join(QChar(13));
    return plan;
}

} // namespace q9::app
