/*
 * Keeps the fixed report labels as pairs of parameter name and translated label. The list is built
 * again on every call, so each lookup uses the current translation.
 */
#include "reports/reportlabels.h"

#include "core/translate.h"

namespace q9::reports::ReportLabels {

using core::Translate;

QList<std::pair<QString, QString>> parameters()
{
    // The trailing space in the access title is needed because AccessReport appends "liberados" or
    // "negados" straight after it.
    return {
        {QStringLiteral("StrMatricula"), Translate(QStringLiteral("Matrícula:"))},
        {QStringLiteral("StrNome"), Translate(QStringLiteral("Nome:"))},
        {QStringLiteral("StrEmpregador"), Translate(QStringLiteral("Empregador:"))},
        {QStringLiteral("StrDataHora"), Translate(QStringLiteral("Data Hora"))},
        {QStringLiteral("StrEvento"), Translate(QStringLiteral("Evento"))},
        {QStringLiteral("StrRelogio"), Translate(QStringLiteral("Relógio"))},
        {QStringLiteral("StrFolhaAcesso"), Translate(QStringLiteral("Folha de Acesso"))},
        {QStringLiteral("StrDataEmissao"), Translate(QStringLiteral("Data Emissão:"))},
        {QStringLiteral("StrPagina"), Translate(QStringLiteral("Pág"))},
        {QStringLiteral("StrPeriodo"), Translate(QStringLiteral("Período:"))},
        {QStringLiteral("StrEmitido"), Translate(QStringLiteral("Emitido em:"))},
        {QStringLiteral("StrDe"), Translate(QStringLiteral("De"))},
        {QStringLiteral("StrAte"), Translate(QStringLiteral("Até"))},
        {QStringLiteral("StrFolhaPonto"), Translate(QStringLiteral("Folha Ponto"))},
        {QStringLiteral("StrEnt"), Translate(QStringLiteral("Ent."))},
        {QStringLiteral("StrSai"), Translate(QStringLiteral("Saída"))},
        {QStringLiteral("StrRegistro"), Translate(QStringLiteral("Registro"))},
        {QStringLiteral("StrRegistros"), Translate(QStringLiteral("Registros"))},
        {QStringLiteral("StrData"), Translate(QStringLiteral("Data"))},
        {QStringLiteral("StrAcessos"), Translate(QStringLiteral("Relatório de acessos "))},
    };
}

// Looks a name up by a linear scan of a newly built list, so each call translates every label.
QString text(const QString &parameter)
{
    for (const auto &[name, label] : parameters()) {
        if (name == parameter)
            return label;
    }
    // An unknown name gives an empty label, which the pages then print as blank.
    return {};
}

} // namespace q9::reports::ReportLabels
