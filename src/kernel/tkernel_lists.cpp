/*
 * Keeps per-channel staging lists for the device's list-shaped data. Each kind follows one cycle:
 * Adiciona* appends to the channel's list to send, and Envia* takes the staged list and sends it
 * in one exchange. Recebe* clears the list, fetches it and stores it as received, and Proximo*
 * then hands received items out one at a time. Schedules with scales, and functions with per-user
 * specific functions, travel as pairs. All list state is read and changed under the channel mutex.
 */
#include "kernel/tkernelprivate.h"

#include <QThread>
#include <algorithm>

namespace q9::kernel {

// ---- Lists -----------------------------------------------------------------

bool TKernel::AdicionaItemAcesso(int ti, const SItemAcesso &item) { return addToList(ti, &Channel::acesso, item); }
bool TKernel::EnviaListaAcesso(int ti) { return sendList(ti, op(Opcode::EnviaListaAcesso), &Channel::acesso); }
bool TKernel::RecebeListaAcesso(int ti) { return receiveList(ti, op(Opcode::RecebeListaAcesso), &Channel::acesso); }
bool TKernel::ProximoItemAcesso(int ti, SItemAcesso &item) { return nextInList(ti, &Channel::acesso, item); }

bool TKernel::AdicionaPeriodo(int ti, const SPeriodo &p) { return addToList(ti, &Channel::periodos, p); }
bool TKernel::EnviaPeriodos(int ti) { return sendList(ti, op(Opcode::EnviaPeriodos), &Channel::periodos); }
bool TKernel::RecebePeriodos(int ti) { return receiveList(ti, op(Opcode::RecebePeriodos), &Channel::periodos); }
bool TKernel::ProximoPeriodo(int ti, SPeriodo &p) { return nextInList(ti, &Channel::periodos, p); }

bool TKernel::AdicionaHorario(int ti, const QString &horario) { return addToList(ti, &Channel::horarios, horario); }
bool TKernel::AdicionaEscala(int ti, const SEscala &e) { return addToList(ti, &Channel::escalas, e); }
bool TKernel::ProximoHorario(int ti, QString &horario) { return nextInList(ti, &Channel::horarios, horario); }
bool TKernel::ProximaEscala(int ti, SEscala &e) { return nextInList(ti, &Channel::escalas, e); }

bool TKernel::AdicionaAcionamento(int ti, const SAcionamento &a) { return addToList(ti, &Channel::acionamentos, a); }
bool TKernel::EnviaAcionamentos(int ti) { return sendList(ti, op(Opcode::EnviaAcionamentos), &Channel::acionamentos); }
bool TKernel::RecebeAcionamentos(int ti)
{
    return receiveList(ti, op(Opcode::RecebeAcionamentos), &Channel::acionamentos);
}
bool TKernel::ProximoAcionamento(int ti, SAcionamento &a) { return nextInList(ti, &Channel::acionamentos, a); }

bool TKernel::AdicionaFuncao(int ti, const SFuncao &f) { return addToList(ti, &Channel::funcoes, f); }
bool TKernel::ProximaFuncao(int ti, SFuncao &f) { return nextInList(ti, &Channel::funcoes, f); }

bool TKernel::AdicionaFeriado(int ti, const QDate &dia) { return addToList(ti, &Channel::feriados, dia); }
bool TKernel::EnviaFeriados(int ti) { return sendList(ti, op(Opcode::EnviaFeriados), &Channel::feriados); }
bool TKernel::RecebeFeriados(int ti) { return receiveList(ti, op(Opcode::RecebeFeriados), &Channel::feriados); }
bool TKernel::ProximoFeriado(int ti, QDate &dia) { return nextInList(ti, &Channel::feriados, dia); }

bool TKernel::AdicionaMsgEspecifica(int ti, const SMsgEspecifica &m)
{
    // The device keeps whole 20-character badges, at most 255 a message, and
    // two 16-character lines: anything else would be cut on the device.
    constexpr int kBadge = 20;
    // Badges are a string of fixed 20-character slots: 60 characters is 3 badges and valid, 50 is
    // not, and 255 badges allow at most 5100 characters. The duration must also fit one byte.
    const bool valid = m.Matriculas.size() % kBadge == 0 && m.Matriculas.size() / kBadge <= 255
                       && m.Linha1.size() <= 16 && m.Linha2.size() <= 16 && m.Duracao >= 0 && m.Duracao <= 255;
    if (!valid)
        return fail(ti, ErroParametro);
    return addToList(ti, &Channel::msgs, m);
}
bool TKernel::EnviaMsgEspecificas(int ti) { return sendList(ti, op(Opcode::EnviaMsgEspecificas), &Channel::msgs); }
bool TKernel::RecebeMsgEspecificas(int ti) { return receiveList(ti, op(Opcode::RecebeMsgEspecificas), &Channel::msgs); }
bool TKernel::ProximaMsgEspecifica(int ti, SMsgEspecifica &m) { return nextInList(ti, &Channel::msgs, m); }

bool TKernel::EnviaHorarios(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    QStringList horarios;
    QList<SEscala> escalas;
    {
        // Both lists are taken under the lock and sent together after it is released, so the
        // device exchange never holds the channel mutex.
        std::lock_guard lock(ch->mutex);
        horarios = ch->horarios.take();
        escalas = ch->escalas.take();
    }
    return exec(ti, op(Opcode::EnviaHorarios), pack(horarios, escalas), nullptr, true);
}

bool TKernel::RecebeHorarios(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    QStringList horarios;
    QList<SEscala> escalas;
    {
        std::lock_guard lock(ch->mutex);
        // Clearing before the request means a failed receive returns with the lists cleared rather
        // than holding the previous answer.
        ch->horarios.clear();
        ch->escalas.clear();
    }
    // Schedules and scales come in one answer, unpacked in that order. They are stored only after
    // the whole answer has been read.
    if (!receiveInto(ti, op(Opcode::RecebeHorarios), {}, horarios, escalas))
        return false;
    std::lock_guard lock(ch->mutex);
    ch->horarios.setReceived(std::move(horarios));
    ch->escalas.setReceived(std::move(escalas));
    return true;
}

bool TKernel::AdicionaUsuarioFuncoesEsp(int ti, const QString &matricula)
{
    // A user starts with no functions; AdicionaFuncaoEsp attaches them afterwards by badge.
    return addToList(ti, &Channel::funcoesEsp, SUsuarioFuncoesEsp{matricula, {}});
}

bool TKernel::AdicionaFuncaoEsp(int ti, const QString &matricula, const SFuncaoEx &f)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    {
        std::lock_guard lock(ch->mutex);
        // Searches the list still being staged, so the user must have been added and not yet sent.
        // If two entries share a badge, the first one gets the function.
        QList<SUsuarioFuncoesEsp> &users = ch->funcoesEsp.toSend();
        auto it = std::find_if(users.begin(), users.end(),
                               [&](const SUsuarioFuncoesEsp &u) { return u.Matricula == matricula; });
        if (it == users.end()) {
            ch->errors.insert(QThread::currentThreadId(), ErroParametro);
            return false; // AdicionaUsuarioFuncoesEsp first
        }
        it->Funcoes.append(f);
    }
    return succeed(ti);
}

bool TKernel::EnviaFuncoes(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    QList<SFuncao> funcoes;
    QList<SUsuarioFuncoesEsp> esp;
    {
        std::lock_guard lock(ch->mutex);
        funcoes = ch->funcoes.take();
        esp = ch->funcoesEsp.take();
    }
    // Staged specific functions take precedence: when there are any, they are sent alone under
    // their own opcode; otherwise the plain function list is sent.
    if (!esp.isEmpty())
        return exec(ti, op(Opcode::EnviaFuncoesEsp), pack(esp), nullptr, true);
    return exec(ti, op(Opcode::EnviaFuncoes), pack(funcoes), nullptr, true);
}

bool TKernel::RecebeFuncoes(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    {
        std::lock_guard lock(ch->mutex);
        ch->funcoes.clear();
        ch->funcoesEsp.clear();
    }
    QList<SFuncao> funcoes;
    // Plain functions are fetched first, and a failure here ends the call before the specific
    // functions are asked for.
    if (!receiveRecord(ti, op(Opcode::RecebeFuncoes), funcoes))
        return false;
    QList<SUsuarioFuncoesEsp> esp;
    // A device without specific functions says so; that is not a failure.
    QByteArray answer;
    // Only a not-supported error is tolerated, which leaves esp empty. Any other error from this
    // second exchange fails the call.
    if (exec(ti, op(Opcode::RecebeFuncoesEsp), {}, &answer, true)) {
        if (!unpack(answer, esp))
            return fail(ti, ErroRespostaInvalida);
    } else if (UltimoErro(ti) != ErroNaoSuportado) {
        return false;
    }
    std::lock_guard lock(ch->mutex);
    ch->funcoes.setReceived(std::move(funcoes));
    ch->funcoesEsp.setReceived(std::move(esp));
    // The tolerated not-supported error was recorded by the second exchange, so success is written
    // back both for this thread and as the channel's last error.
    ch->errors.insert(QThread::currentThreadId(), ErroNenhum);
    ch->lastError = ErroNenhum;
    return true;
}

bool TKernel::ProximoUsuarioFuncoesEsp(int ti, QString &matricula)
{
    SUsuarioFuncoesEsp u;
    // Only the badge is handed out; ProximaFuncaoEsp reads that user's functions from the received
    // list.
    if (!nextInList(ti, &Channel::funcoesEsp, u))
        return false;
    matricula = u.Matricula;
    return true;
}

bool TKernel::ProximaFuncaoEsp(int ti, const QString &matricula, SFuncaoEx &f)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    std::lock_guard lock(ch->mutex);
    // Functions of a user are handed out once each, in order.
    for (SUsuarioFuncoesEsp &u : ch->funcoesEsp.received()) {
        // takeFirst removes each function from the stored user, so a later call for the same badge
        // gets the next one. When none is left, the call returns false without recording an error
        // code.
        if (u.Matricula == matricula && !u.Funcoes.isEmpty()) {
            f = u.Funcoes.takeFirst();
            return true;
        }
    }
    return false;
}

bool TKernel::EnviaMsgPadrao(int ti, const SMsgPadrao &m) { return sendRecord(ti, op(Opcode::EnviaMsgPadrao), m); }
bool TKernel::RecebeMsgPadrao(int ti, SMsgPadrao &m) { return receiveRecord(ti, op(Opcode::RecebeMsgPadrao), m); }

} // namespace q9::kernel
