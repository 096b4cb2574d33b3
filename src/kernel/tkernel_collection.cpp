#include "kernel/tkernelprivate.h"

#include "kernel/modeltable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

namespace q9::kernel {

// ---- Records ---------------------------------------------------------------

bool TKernel::QuantidadeRegistros(int ti, int &quantidade)
{
    return receiveRecord(ti, op(Opcode::QuantidadeRegistros), quantidade);
}

bool TKernel::VerificaRegistros(int ti, int &quantidade)
{
    return receiveRecord(ti, op(Opcode::VerificaRegistros), quantidade);
}

bool TKernel::VerificaRegistrosCatraca(int ti, int &quantidade)
{
    return receiveRecord(ti, op(Opcode::VerificaRegistrosCatraca), quantidade);
}

bool TKernel::RecebePacote(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    {
        std::lock_guard lock(ch->mutex);
        ch->packet.clear();
        ch->packetPos = 0;
        ch->packetValid = false;
    }
    // The device knows its model and sends at most its own packet size.
    QList<SRegistro> regs;
    if (!receiveRecord(ti, op(Opcode::RecebePacote), regs, pack(int(ModelTable::kPacket))))
        return false;
    if (regs.size() > ModelTable::kPacket)
        return fail(ti, ErroRespostaInvalida);
    {
        std::lock_guard lock(ch->mutex);
        ch->packet = std::move(regs);
        ch->packetValid = true;
    }
    const int n = int(ch->packet.size());
    Q_EMIT OnProgresso(ti, n, n, 1, 1);
    return true;
}

int TKernel::QuantidadeRegistrosPacote(int ti) const
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return 0;
    std::lock_guard lock(ch->mutex);
    return ch->packetValid ? int(ch->packet.size()) : 0;
}

bool TKernel::ProximoRegistro(int ti, SRegistro &registro)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    std::lock_guard lock(ch->mutex);
    const Qt::HANDLE me = QThread::currentThreadId();
    if (!ch->packetValid) {
        ch->errors.insert(me, ErroSemPacote);
        return false;
    }
    if (ch->packetPos >= ch->packet.size()) {
        ch->errors.insert(me, ErroNenhum);
        return false;
    }
    registro = ch->packet.at(ch->packetPos++);
    ch->errors.insert(me, ErroNenhum);
    return true;
}

bool TKernel::ApagaPacote(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    quint64 last = 0;
    {
        std::lock_guard lock(ch->mutex);
        if (!ch->packetValid) {
            ch->errors.insert(QThread::currentThreadId(), ErroSemPacote);
            return false;
        }
        if (ch->config.TipoComunicacao == ComUsb) {
            ch->errors.insert(QThread::currentThreadId(), ErroNaoSuportado);
            return false; // a cartridge is never emptied
        }
        if (ch->packet.isEmpty()) {
            ch->errors.insert(QThread::currentThreadId(), ErroPacoteJaApagado);
            return false;
        }
        last = ch->packet.last().Sequencia;
    }
    // Deleting names the packet's last sequence: a repeated delete cannot
    // remove records that were never received.
    const bool ok = exec(ti, op(Opcode::ApagaPacote), pack(last), nullptr);
    if (ok || UltimoErro(ti) == ErroPacoteJaApagado) {
        std::lock_guard lock(ch->mutex);
        ch->packetValid = false;
        ch->packet.clear();
        ch->packetPos = 0;
    }
    return ok;
}

bool TKernel::RecuperaRegistros(int ti)
{
    return exec(ti, op(Opcode::RecuperaRegistros), {}, nullptr);
}

bool TKernel::ColetaAfd(int ti, const QString &arquivo)
{
    int valor = 0;
    return ColetaAfdPeriodo(ti, arquivo, valor, QDateTime());
}

bool TKernel::ColetaAfdPeriodo(int ti, const QString &arquivo, int &valor, const QDateTime &inicio)
{
    valor = 0;
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    if (arquivo.isEmpty())
        return fail(ti, ErroParametro);
    if (QThread::currentThread() == m_io)
        return fail(ti, ErroParametro);
    if (!ch->conectado)
        return fail(ti, ErroDesconectado);
    int refused = ErroNenhum;
    {
        // The collection takes the line here and keeps it until its end: no
        // other thread's call gets in between the start and the worker.
        std::lock_guard lock(ch->mutex);
        if (ch->afdRunning)
            refused = ErroColetaEmAndamento;
        else if (ch->owner && ch->owner != QThread::currentThreadId())
            refused = ErroCanalOcupado;
        else
            ch->afdRunning = true;
    }
    if (refused != ErroNenhum)
        return fail(ti, refused);
    // Probe the file before starting, so a bad path fails the call itself;
    // the output folder of a dynamic name may not exist yet.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    {
        QFile probe(arquivo);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ch->afdRunning = false;
            return fail(ti, ErroGravacaoArquivo);
        }
    }
    ch->afdAbort = false;
    const Qt::HANDLE owner = QThread::currentThreadId();
    const int address = callAddress(ch);
    const bool filtered = inicio.isValid();
    valor = filtered ? 1 : 0;
    // The call's success is recorded before the worker starts: a short file
    // ends at once, and its end is this thread's last error from then on.
    succeed(ti);
    m_workers->start([this, ch, arquivo, filtered, inicio, owner, address] {
        runAfd(ch, arquivo, filtered, inicio, owner, address);
    });
    return true;
}

// Runs on a library worker: the caller got its answer already; the end is
// the OnColetaEventos signal. The line is the collection's (afdRunning) from
// the call that started it until finish().
void TKernel::runAfd(ChannelPtr ch, QString path, bool filtered, QDateTime start, Qt::HANDLE owner,
                     int address)
{
    const int ti = ch->ti;
    auto finish = [&](bool ok, int events, int code) {
        {
            std::lock_guard lock(ch->mutex);
            ch->errors.insert(owner, code);
            ch->lastError = code;
        }
        ch->afdRunning = false;
        Q_EMIT OnColetaEventos(ti, ok, events, path, code);
    };
    QFile out(path);
    int events = 0;
    int code = ErroNenhum;
    qint64 total = 0;
    QByteArray answer;
    int status = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        code = ErroGravacaoArquivo;
    } else if (!execOn(ch, op(Opcode::AfdInicio), pack(filtered, start), &answer, true, &status, address)) {
        code = status;
    } else if (!unpack(answer, total)) {
        code = ErroRespostaInvalida;
    } else {
        qint64 offset = 0;
        for (;;) {
            if (ch->afdAbort) {
                execOn(ch, op(Opcode::AbortaColeta), {}, nullptr, false, nullptr, address);
                code = ErroColetaCancelada;
                break;
            }
            QByteArray chunk;
            int chunkEvents = 0;
            bool last = false;
            if (!execOn(ch, op(Opcode::AfdBloco), pack(offset), &answer, true, &status, address)) {
                code = offset > 0 ? ErroColetaParcial : status;
                break;
            }
            if (!unpack(answer, chunk, chunkEvents, last)) {
                code = offset > 0 ? ErroColetaParcial : ErroRespostaInvalida;
                break;
            }
            if (out.write(chunk) != chunk.size()) {
                code = ErroGravacaoArquivo;
                break;
            }
            offset += chunk.size();
            events += chunkEvents;
            Q_EMIT OnProgresso(ti, int(qMin<qint64>(offset, INT_MAX)), int(qMin<qint64>(total, INT_MAX)), 1, 1);
            if (last)
                break;
        }
        out.flush();
        out.close();
    }
    finish(code == ErroNenhum, events, code);
}

bool TKernel::AbortaColeta(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    if (!ch->afdRunning)
        return fail(ti, ErroParametro);
    ch->afdAbort = true;
    return succeed(ti);
}

} // namespace q9::kernel
