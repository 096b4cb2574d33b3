/*
 * Runs one device's event (AFD) collection and keeps its KV38 row. collect connects a watch on the
 * kernel's OnColetaEventos before calling start, so an end reported at any moment after the start
 * is caught. start reads the stored row through loadStored, picks the file path, selects the
 * RS-485 number, starts a filtered or whole collection and writes the row back. The worker then
 * blocks on a future until the library reports the end for its channel, and finish turns that end
 * into a CollectionOutcome and stores the file's last event date. scheduledParameters builds a
 * scheduled run's parameters from the same row.
 */
#include "collection/eventcollection.h"

#include "core/errorlog.h"
#include "core/paths.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"
#include "records/afdfilename.h"
#include "records/afdsummary.h"

#include <future>
#include <memory>

namespace q9::collection {

// Only a failing query is a failure. With no row for the device, the Stored defaults come back
// (exists false, dynamic true), and start reads that as "insert a new row".
db::ReadResult<EventCollection::Stored> EventCollection::loadStored(db::TdmMain &dm, int deviceCode)
{
    const db::QueryResult rows = dm.OpenQuery(
        QStringLiteral("SELECT KV38_ST_CAMINHO, KV38_BL_NOME_DINAMICO FROM KV38 WHERE KV38_NR_EQUIP = ?"),
        {deviceCode});
    if (!rows)
        return db::ReadResult<Stored>::failure(rows.error);
    Stored stored;
    if (!rows.isEmpty()) {
        // When the device has several rows, the last one returned wins.
        const int last = rows.rowCount() - 1;
        stored.exists = true;
        stored.path = rows.text(last, QStringLiteral("KV38_ST_CAMINHO"));
        // Any nonzero integer counts as a dynamic name.
        stored.dynamic = rows.integer(last, QStringLiteral("KV38_BL_NOME_DINAMICO")) != 0;
    }
    return db::ReadResult<Stored>::row(stored);
}

db::ReadResult<TColetaEventosParams> EventCollection::scheduledParameters(db::TdmMain &dm, int deviceCode)
{
    using Result = db::ReadResult<TColetaEventosParams>;
    const db::ReadResult<Stored> stored = loadStored(dm, deviceCode);
    if (!stored)
        return Result::failure(stored.error);
    TColetaEventosParams params;
    params.Arquivo = stored.value.path;
    params.NomeDinamico = stored.value.dynamic;
    // The last-collection date comes from a second query, with the same last-row rule.
    const db::QueryResult last = dm.OpenQuery(
        QStringLiteral("SELECT KV38_DT_ULTIMA_COLETA FROM KV38 WHERE KV38_NR_EQUIP = ?"), {deviceCode});
    if (!last)
        return Result::failure(last.error);
    if (!last.isEmpty()) {
        params.Inicio = last.value(last.rowCount() - 1, 0).toDateTime();
        // A never-collected device is collected whole, because start inserts its row with
        // zeroTime. Without a row, FiltraData stays false and Inicio stays invalid.
        params.FiltraData = params.Inicio.isValid() && params.Inicio > zeroTime();
    }
    return Result::row(params);
}

std::optional<CollectionOutcome> EventCollection::collect(kernel::TKernel &kernel, db::TdmMain &dm,
                                                          const device::TThreadData &device,
                                                          const TColetaEventosParams &params,
                                                          const QDateTime &now, const std::atomic<bool> *abort)
{
    struct End
    {
        bool resultado = false;
        int eventos = 0;
        QString arquivo;
        int erro = 0;
    };
    // Caught on the library's worker as it ends; one collection runs per
    // channel, so the channel names it. Shared, so a late call finds it alive.
    auto ended = std::make_shared<std::promise<End>>();
    // A promise may be set only once. This flag makes a second end on the same channel a no-op
    // instead of a std::future_error.
    auto once = std::make_shared<std::atomic<bool>>(false);
    std::future<End> end = ended->get_future();
    const int ti = device.threadIndex;
    // DirectConnection runs the lambda on the emitting thread. So it does not depend on the
    // waiting worker's event loop, which is blocked in end.get().
    const QMetaObject::Connection watch = QObject::connect(
        &kernel, &kernel::TKernel::OnColetaEventos, &kernel,
        [ended, once, ti](int channel, bool resultado, int eventos, const QString &arquivo, int erro) {
            // Ends from other channels are ignored, since each channel runs one collection at a
            // time.
            if (channel == ti && !once->exchange(true))
                ended->set_value(End{resultado, eventos, arquivo, erro});
        },
        Qt::DirectConnection);
    QString arquivo;
    // A failed start reports no end, so the watch is dropped and no outcome is returned.
    if (!start(kernel, dm, device, params, now, &arquivo)) {
        QObject::disconnect(watch);
        return std::nullopt;
    }
    // An abort asked before the file ran could not reach it; it does now.
    if (abort && abort->load())
        kernel.AbortaColeta(ti);
    // Blocks this operation worker until the library reports the end for channel ti.
    const End e = end.get();
    QObject::disconnect(watch);
    return finish(dm, device, e.resultado, e.eventos, e.arquivo, e.erro);
}

bool EventCollection::start(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                             const TColetaEventosParams &params, const QDateTime &now, QString *arquivo)
{
    const db::ReadResult<Stored> stored = loadStored(dm, device.code);
    if (!stored)
        return false;
    QString path = params.Arquivo;
    // A blank or whitespace-only path falls back to a generated name in the user data directory,
    // just as a dynamic name does.
    if (params.NomeDinamico || path.trimmed().isEmpty())
        path = records::afd::AfdFileName::dynamicPath(core::Paths::userDataDir(), device.description, now);
    // Only RS-485 devices share a line and need their number selected; other types go straight to
    // the start call.
    bool started = device.commType != kernel::ComSerial485
                   || kernel.SelecionaNumero485(device.threadIndex, device.number);
    if (started) {
        int valor = 0;
        // With FiltraData set, only events from Inicio onward are asked for.
        started = params.FiltraData ? kernel.ColetaAfdPeriodo(device.threadIndex, path, valor, params.Inicio)
                                    : kernel.ColetaAfd(device.threadIndex, path);
    }
    // The log line carries the description of the library's last error on this channel.
    if (!started) {
        core::LogError(QStringLiteral("TfrmColetaOff"), QStringLiteral("Coleta não foi iniciada."),
                       device.description + QStringLiteral(": ")
                           + kernel::TKernel::DescricaoErro(kernel.UltimoErro(device.threadIndex)));
        return false;
    }
    *arquivo = path;

    // Without "overwrite", the path kept is the one stored before.
    const QString kept = params.SobrescreveCaminho ? params.Arquivo : stored.value.path;
    // An existing row is updated. Otherwise a row is inserted with zeroTime as the last-collection
    // date, so the next scheduled run is unfiltered. Example: stored path A, dialog path B,
    // overwrite off: this run writes to B (or a generated name), yet the row keeps A.
    const db::ExecResult written =
        stored.value.exists
            ? dm.ExecSQL(QStringLiteral("UPDATE KV38 SET KV38_ST_CAMINHO = ?, KV38_BL_NOME_DINAMICO = ? "
                                        "WHERE KV38_NR_EQUIP = ?"),
                         {kept, int(params.NomeDinamico), device.code})
            : dm.ExecSQL(QStringLiteral("INSERT INTO KV38 (KV38_ST_CAMINHO, KV38_NR_EQUIP, KV38_DT_ULTIMA_COLETA, "
                                        "KV38_BL_NOME_DINAMICO) VALUES (?, ?, ?, ?)"),
                         {kept, device.code, zeroTime(), int(params.NomeDinamico)});
    // A failed row write is only logged. The collection is already running, so start still returns
    // true.
    if (!written)
        core::LogError(QStringLiteral("TfrmColetaOff"), written.error, QStringLiteral("KV38"));
    return true;
}

CollectionOutcome EventCollection::finish(db::TdmMain &dm, const device::TThreadData &device, bool resultado,
                                           int eventos, const QString &arquivo, int erro)
{
    CollectionOutcome out;
    out.coletados = eventos;
    const auto line = [&](const char *text, CorRelatorio cor, bool withCount) {
        QStringList values{device.description};
        if (withCount)
            values << QString::number(eventos);
        out.log << CollectionOutcome::Linha{core::TranslateFill(QString::fromUtf8(text), values), cor};
    };
    // A partial end (ErroColetaParcial) counts as success, with the "parcialmente" line. Both
    // success lines show the event count.
    if (resultado || erro == kernel::ErroColetaParcial) {
        out.estado = ColetaSucesso;
        line(resultado ? "%s / Coleta concluída. %d eventos coletados."
                       : "%s / Coleta concluída parcialmente. %d eventos coletados.",
             CorRelatorio::Azul, true);
        // A file the device wrote that cannot be read to its end is said, not
        // passed over: the date kept is the last event read before the fault.
        const records::afd::AfdSummary summary = records::afd::AfdSummary::read(arquivo);
        // caixa takes the summary's conversion error, so the outcome can show that the file could
        // not be read to its end.
        out.caixa = summary.conversionError();
        const QDateTime last = summary.lastEvent();
        // The date is updated only when the file yields a valid last event. Otherwise the earlier
        // date stays, and the next filtered run starts from it.
        if (last.isValid()) {
            const db::ExecResult updated = dm.ExecSQL(
                QStringLiteral("UPDATE KV38 SET KV38_DT_ULTIMA_COLETA = ? WHERE KV38_NR_EQUIP = ?"),
                {last, device.code});
            if (!updated)
                core::LogError(QStringLiteral("TfrmColetaOff"), updated.error, QStringLiteral("KV38"));
        }
        return out;
    }
    // Every other end is ColetaFalhaPacote whatever erro holds; only the red line's text differs.
    // falha then takes that same line's text.
    out.estado = ColetaFalhaPacote;
    if (erro == kernel::ErroSemEventos)
        line("%s / Não foram encontrados eventos.", CorRelatorio::Vermelho, false);
    else if (erro == kernel::ErroColetaCancelada)
        line("%s / Coleta cancelada.", CorRelatorio::Vermelho, false);
    else
        line("%s / Falha ao coletar eventos.", CorRelatorio::Vermelho, false);
    // These formats name the device themselves.
    out.falha = out.log.last().texto;
    return out;
}

} // namespace q9::collection
