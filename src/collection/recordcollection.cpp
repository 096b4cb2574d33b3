/*
 * Runs one record collection of a device on the calling worker. Executa claims the channel with
 * IniciaOperacao, repeats runPass while the device asks to start over, releases the channel, and
 * lets report turn the final state into log lines, status texts and a retry delay. Each pass
 * selects the RS-485 number and counts packets. For each packet it receives with retries, reads
 * the records, stores them through storePacket and, except for USB cartridges, deletes the packet
 * and rereads the remaining count. mayProceed is checked between steps, and a false value turns
 * the state into ColetaOnline. m_collected, m_remaining and m_packetsBegan accumulate across
 * passes.
 */
#include "collection/recordcollection.h"

#include "core/errorlog.h"
#include "core/translate.h"
#include "db/sqlresult.h"
#include "db/tdmmain.h"
#include "kernel/errorcodes.h"
#include "kernel/modeltable.h"
#include "operations/onlinedemand.h"
#include "kernel/tkernel.h"
#include "records/packettimings.h"
#include "records/tpersistregs.h"

namespace q9::collection {

namespace {

// How long a packet waits, at most, for online requests before it is stored.
constexpr std::chrono::milliseconds kOnlineYield{50};

QString n(qint64 value)
{
    return QString::number(value);
}

} // namespace

RecordCollection::RecordCollection(kernel::TKernel &kernel, db::TdmMain &dm,
                                   const device::TThreadData &device,
                                   const db::Q9OptionsData &options, bool agendada)
    : m_kernel(kernel), m_dm(dm), m_device(device), m_options(options), m_scheduled(agendada),
      m_threadIndex(device.threadIndex)
{
}

// States without a case get the "unknown failure" text; this includes -1 from an exception in
// runPass. Example: ColetaFalhaGravacao gives "Falha ao" filled with the translated "gravar
// registros".
QString RecordCollection::failureText(int estado)
{
    const char *what = nullptr;
    switch (estado) {
    case ColetaFalhaQuantidade: what = "verificar quantidade de registros"; break;
    case ColetaFalhaPacote: what = "receber pacote de registros"; break;
    case ColetaFalhaGravacao: what = "gravar registros"; break;
    case ColetaFalhaExclusao: what = "excluir pacote"; break;
    case ColetaBancoIndisponivel: what = "banco indisponível"; break;
    case ColetaOnline: return core::Translate(QStringLiteral("Coleta foi agendada por solicitação Online"));
    default: return core::Translate(QStringLiteral("Falha desconhecida ao coletar"));
    }
    return core::TranslateFill(QStringLiteral("Falha ao %s"), {core::Translate(QString::fromUtf8(what))});
}

void RecordCollection::status(const QString &text)
{
    // After the user's abort no status text is shown any more.
    if (!aborted() && m_callbacks.status)
        m_callbacks.status(text);
}

bool RecordCollection::selectLine()
{
    // Devices that are not on RS-485 need no selection, so this is true for them.
    return m_device.commType != kernel::ComSerial485 || m_kernel.SelecionaNumero485(m_threadIndex, m_device.number);
}

CollectionOutcome RecordCollection::Executa()
{
    CollectionOutcome out;
    if (m_threadIndex < 0) {
        // No channel (device inactive): nothing to talk to.
        m_device.flags->collecting = false;
        // ColetaFalhaQuantidade falls into report's default branch. So even a device with no
        // channel gets a retry delay and a failure line.
        out.estado = ColetaFalhaQuantidade;
        report(out);
        return out;
    }
    if (!m_kernel.IniciaOperacao(m_threadIndex)) {
        // Another thread holds the line: nothing was asked of the device.
        core::LogError(QStringLiteral("TfrmColetaOff"), failureText(ColetaFalhaQuantidade),
                       kernel::TKernel::DescricaoErro(m_kernel.UltimoErro(m_threadIndex)));
        m_device.flags->collecting = false;
        out.estado = ColetaFalhaQuantidade;
        report(out);
        return out;
    }
    // Counts restarts. At most kMaxRestarts + 1 passes run before the state is forced to
    // ColetaFalhaPacote.
    int reinicios = 0;
    for (;;) {
        out.estado = runPass();
        ++out.passes;
        if (out.estado != ColetaReiniciar)
            break;
        // The user's abort comes before another start; and a device that keeps
        // asking to start over is given up after a few tries.
        if (aborted())
            break;
        if (++reinicios > kMaxRestarts) {
            core::LogError(QStringLiteral("TfrmColetaOff"), failureText(ColetaFalhaPacote),
                           QStringLiteral("%1: restart asked %2 times").arg(m_device.description).arg(reinicios));
            out.estado = ColetaFalhaPacote;
            break;
        }
    }
    // Every path past a successful IniciaOperacao reaches this line, including abort and the
    // restart limit. runPass catches std::exception itself, so such exceptions do not skip the
    // release.
    m_kernel.FinalizaOperacao(m_threadIndex);
    // After a scheduled collection, a modem device is marked as no longer connected.
    if (m_scheduled && m_device.commType == kernel::ComModem)
        m_kernel.DefineConectado(m_threadIndex, false);
    out.abortada = aborted();
    // These totals come from members that add up over every pass, not just the last one.
    out.coletados = m_collected;
    out.pacotesIniciados = m_packetsBegan;
    out.restantes = m_remaining;
    report(out);
    return out;
}

bool RecordCollection::countPackets(int &pacotes)
{
    pacotes = 0;
    int quantidade = 0;
    // USB only reports whether records exist, so there is one packet or none.
    if (m_device.commType == kernel::ComUsb) {
        status(core::Translate(QStringLiteral("Verificando existência de registros...")));
        if (!m_kernel.VerificaRegistros(m_threadIndex, quantidade))
            return false;
        pacotes = quantidade != 0 ? 1 : 0;
        return true;
    }
    const int porPacote = kernel::ModelTable::registrosPorPacote(m_device.configuration.Modelo);
    // Up to two tries. A false mayProceed returns false, which runPass maps to ColetaOnline.
    for (int tentativa = 1; tentativa <= 2; ++tentativa) {
        status(core::TranslateFill(QStringLiteral("Recebendo quantidade de registros (%d° Tentativa)... "), {n(tentativa)}));
        if (!mayProceed())
            return false;
        // A call that returns true but leaves a nonzero last error counts as a failed try.
        if (m_kernel.QuantidadeRegistros(m_threadIndex, quantidade) && m_kernel.UltimoErro(m_threadIndex) == 0) {
            m_remaining = quantidade;
            // Rounds up. Example: 250 records at 100 per packet gives (250 + 99) / 100 = 3
            // packets.
            pacotes = (quantidade + porPacote - 1) / porPacote;
            return true;
        }
    }
    return false;
}

template <class Call>
int RecordCollection::retry(int tries, int failure, Call call, bool yields)
{
    // Calls at most `tries` times and returns the last state; zero tries returns ColetaSucesso.
    // Only the `failure` value repeats a call, so any other state, ColetaReiniciar for instance,
    // ends the loop at once. When `yields` is set, mayProceed is checked before each call, and a
    // false value returns ColetaOnline.
    int estado = ColetaSucesso;
    for (int tentativa = 0; tentativa < tries; ++tentativa) {
        if (yields && !mayProceed())
            return ColetaOnline;
        estado = call();
        if (estado != failure)
            break;
    }
    return estado;
}

int RecordCollection::runPass()
{
    // Each pass re-arms mayProceed and marks the device as collecting. collecting is cleared at
    // the end, including after a caught exception.
    const std::shared_ptr<device::DeviceRunFlags> flags = m_device.flags;
    flags->mayProceed = true;
    flags->collecting = true;
    int estado = ColetaSucesso;
    try {
        const bool usb = m_device.commType == kernel::ComUsb;
        int pacotes = 0;
        // A failed select or count caused by an online request (mayProceed false) becomes
        // ColetaOnline; any other failure is a count failure.
        if (!selectLine() || !countPackets(pacotes))
            estado = mayProceed() ? ColetaFalhaQuantidade : ColetaOnline;
        else if (pacotes == 0)
            estado = ColetaSemRegistros;
        else
            m_packetsBegan = true;

        for (int indice = 0; estado == ColetaSucesso && indice < pacotes; ++indice) {
            if (m_callbacks.packets)
                m_callbacks.packets(indice, pacotes);
            status(usb ? core::Translate(QStringLiteral("Verificando cartucho..."))
                       : core::TranslateFill(QStringLiteral("Recebendo %d de %d pacotes..."), {n(indice + 1), n(pacotes)}));

            // Times the receive phase. It is stopped only when the packet was read whole.
            records::PhaseTimer receiving(m_cache.timings, records::PacketTimings::Device);
            // Up to three receive tries. An ErroReiniciarColeta ends them at once with
            // ColetaReiniciar, which Executa turns into a new pass.
            estado = retry(3, ColetaFalhaPacote, [this] {
                if (m_kernel.RecebePacote(m_threadIndex))
                    return ColetaSucesso;
                return m_kernel.UltimoErro(m_threadIndex) == kernel::ErroReiniciarColeta ? ColetaReiniciar
                                                                                      : ColetaFalhaPacote;
            });
            if (estado == ColetaSucesso && !mayProceed())
                estado = ColetaOnline;
            // Nothing was received on a restart: no packet to read or delete.
            if (estado != ColetaSucesso)
                break;

            records::TRegList list;
            const int quantidade = m_kernel.QuantidadeRegistrosPacote(m_threadIndex);
            status(core::TranslateFill(QStringLiteral("Transferindo %d registros..."), {n(quantidade)}));
            kernel::SRegistro registro;
            // Each record is tagged with the device number and its turnstile flag before it goes
            // into the list.
            while (m_kernel.ProximoRegistro(m_threadIndex, registro)) {
                records::TMarcacao punch;
                punch.Registro = registro;
                punch.NumeroEquipamento = m_device.number;
                punch.Catraca = m_device.fncCatraca();
                list << records::TRegClass(punch);
                // Checked after every record, so an online request does not wait for the whole
                // packet.
                if (!mayProceed()) {
                    estado = ColetaOnline;
                    break;
                }
            }
            // A packet read in part is neither stored nor deleted: it comes whole next time.
            if (estado != ColetaSucesso)
                break;
            receiving.stop();

            // A storage failure stops the pass before deletion, so the packet stays on the device.
            estado = storePacket(list);
            if (estado != ColetaSucesso)
                break;

            records::PhaseTimer deleting(m_cache.timings, records::PacketTimings::Device);

            if (usb) {
                m_collected += int(list.size());   // a cartridge is never emptied
            } else {
                status(core::Translate(QStringLiteral("Apagando registros...")));
                // A committed packet is deleted before the device is handed
                // over: left on it, it would be delivered again.
                estado = retry(4, ColetaFalhaExclusao, [this] {
                    const bool deleted = m_kernel.ApagaPacote(m_threadIndex)
                                         || m_kernel.UltimoErro(m_threadIndex) == kernel::ErroPacoteJaApagado;
                    return deleted ? ColetaSucesso : ColetaFalhaExclusao;
                }, false);
                if (estado != ColetaSucesso)
                    break;
                // Records are counted only once their packet is deleted.
                m_collected += int(list.size());
                // The recount feeds m_remaining, which the outcome reports as restantes.
                estado = retry(4, ColetaFalhaQuantidade, [this] {
                    int restantes = 0;
                    if (!m_kernel.QuantidadeRegistros(m_threadIndex, restantes) || m_kernel.UltimoErro(m_threadIndex) != 0)
                        return ColetaFalhaQuantidade;
                    m_remaining = restantes;
                    return ColetaSucesso;
                });
            }
            if (estado == ColetaSucesso && !mayProceed())
                estado = ColetaOnline;
            // An abort stops only after the current packet has been stored and deleted. The state
            // can stay ColetaSucesso, and report then shows the interrupted line.
            if (aborted())
                break;
        }
    } catch (const std::exception &e) {
        core::LogError(QStringLiteral("TfrmColetaOff"), QString::fromLocal8Bit(e.what()),
                       m_device.description);
        // -1 has no case in failureText or report, so it gets the unknown-failure text and a
        // retry.
        estado = -1;
    }
    flags->collecting = false;
    return estado;
}

int RecordCollection::storePacket(const records::TRegList &list)
{
    // An empty packet succeeds without touching the database.
    if (list.isEmpty())
        return ColetaSucesso;
    // The connection is probed once; after that a failing statement says
    // the database is gone.
    if (!m_probed && !m_dm.IsConnected())
        return ColetaBancoIndisponivel;
    // After the first successful probe, later packets skip IsConnected. A write failure then maps
    // to a failure state below.
    m_probed = true;
    const QString count = n(list.size());
    status(core::TranslateFill(QStringLiteral("Descriptografando %d registros..."), {count}));
    if (m_options.GravaBanco)
        status(core::TranslateFill(QStringLiteral("Gravando %d registros em banco..."), {count}));
    if (m_options.GravaTxt)
        status(core::TranslateFill(QStringLiteral("Gravando %d registros em arquivo de saída..."), {count}));

    // Online requests waiting now write to the same tables and disk; their
    // answers are due within the devices' time-out, this packet is not.
    operations::OnlineDemand::yield(kOnlineYield);
    records::TPersistRegs persist(m_device.code);
    persist.SetList(list);
    persist.SetOptions(m_options);
    persist.SetCache(&m_cache);
    if (m_callbacks.storing)
        persist.SetProgress([this](int count, int index) { m_callbacks.storing(index, count); });
    const records::PersistResult stored = persist.Persist(m_dm);
    const auto balloon = [this](const QString &text, core::BalloonKind kind, int seconds, bool outputList) {
        if (m_callbacks.balloon)
            m_callbacks.balloon(m_device.description, text, kind, seconds, outputList);
    };
    // Each message the persister returns becomes a 30-second warning balloon that offers the
    // output list.
    for (const QString &message : stored.messages)
        balloon(message, core::BalloonKind::Warning, 30, true);
    if (stored)
        return ColetaSucesso;
    switch (stored.failure) {
    case records::PersistFailure::Database:
        // Online decisions kept winning the same rows: the database is up,
        // so the collection is retried like any failed write.
        if (db::IsWriteConflict(stored.detail))
            return ColetaFalhaGravacao;
        return ColetaBancoIndisponivel;
    case records::PersistFailure::Busy:
        // A busy store is retried like any failed write.
        return ColetaFalhaGravacao;
    case records::PersistFailure::NoOutputConfig:
        // The missing-output-config balloon lasts 10 seconds and does not offer the output list.
        balloon(records::PersistResult::noOutputConfigText(m_device.description), core::BalloonKind::Warning, 10,
                false);
        return ColetaFalhaGravacao;
    default:
        // Any other failure shows the persister's error text as a 30-second error balloon.
        balloon(stored.error, core::BalloonKind::Error, 30, true);
        return ColetaFalhaGravacao;
    }
}

void RecordCollection::report(CollectionOutcome &out) const
{
    const QString prefixo = m_device.description + QStringLiteral(" / ");
    const auto addLine = [&out](const QString &text, CorRelatorio cor) { out.log << CollectionOutcome::Linha{text, cor}; };
    // An abort takes precedence over the state: only the interrupted line is added, with no
    // failure text or retry.
    if (out.abortada) {
        addLine(prefixo + core::Translate(QStringLiteral("Coleta Interrompida pelo usuário")), CorRelatorio::Vermelho);
        return;
    }
    switch (out.estado) {
    case ColetaSucesso:
        addLine(prefixo + core::Translate(QStringLiteral("Coleta concluída com sucesso")), CorRelatorio::Azul);
        return;
    case ColetaSemRegistros:
        addLine(prefixo + core::Translate(QStringLiteral("Sem registros")), CorRelatorio::Azul);
        out.statusPrincipal = core::Translate(QStringLiteral("Nenhum registro encontrado"));
        return;
    case ColetaReiniciar:
        // ColetaReiniciar adds no lines and no status.
        return;
    case ColetaBancoIndisponivel:
        // An unavailable database gets the failure line and status but no retry delay.
        break;
    default:
        // A retry in 5 minutes for scheduled collections and 1 minute otherwise, logged as a black
        // line.
        out.reagendarMinutos = m_scheduled ? 5 : 1;
        out.reagendamento = prefixo + (m_scheduled ? core::Translate(QStringLiteral("A coleta foi reagendada em 5 minutos"))
                                                   : core::Translate(QStringLiteral("A coleta será executada em 1 minuto")));
        addLine(out.reagendamento, CorRelatorio::Preto);
        out.statusPainel = core::Translate(QStringLiteral("Coleta reagendada"));
        break;
    }
    if (out.estado == ColetaOnline)
        m_device.flags->mayProceed = true;
    out.falha = failureText(out.estado);
    addLine(prefixo + out.falha, CorRelatorio::Vermelho);
    // This replaces the "Coleta reagendada" panel text set in the default branch, so every failure
    // ends with the same panel text.
    out.statusPainel = core::Translate(QStringLiteral("Falha ao coletar registros"));
}

} // namespace q9::collection
