/*
 * Covers device users, fingerprint users and templates, plus a local matching store. Device
 * exchanges go through exec, sendRecord, receiveRecord and receiveInto, and received lists are
 * kept on the channel for the Proximo* methods. The store methods work on m_store without a
 * channel and record their outcome in m_erroGeral under m_mutex. The template helpers build, check
 * and file synthetic templates.
 */
#include "kernel/tkernelprivate.h"

#include "kernel/templatestore.h"

namespace q9::kernel {

namespace {

const QString kTemplateMagic = QStringLiteral("Q9TPL1");

} // namespace

// ---- Users -----------------------------------------------------------------

bool TKernel::EnviaUsuario(int ti, const SUsuarioEquipamento &u, QString *texto)
{
    QByteArray answer;
    const bool ok = exec(ti, op(Opcode::EnviaUsuario), pack(u), &answer);
    // The device's reason is read only for a refused user, and only when the caller passed texto.
    // A reason that cannot be unpacked gives an empty text.
    if (!ok && texto && UltimoErro(ti) == ErroUsuarioRecusado) {
        QString reason;
        *texto = unpack(answer, reason) ? reason : QString();
    }
    return ok;
}

// A device's user list can outgrow one frame (5,000 users with references
// take more than a megabyte), so it comes in pages: each request names the
// first user wanted, each answer carries the list's total and the users that
// fit. The list is handed out only once every page arrived.
bool TKernel::RecebeUsuarios(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    {
        std::lock_guard lock(ch->mutex);
        ch->usuarios.clear();
    }
    QList<SUsuarioEquipamento> all;
    int total = -1;
    do {
        QList<SUsuarioEquipamento> page;
        int pageTotal = 0;
        // Each request asks from the count already held; for example, 0 first, then 800 after a
        // first page of 800.
        if (!receiveInto(ti, op(Opcode::RecebeUsuarios), pack(int(all.size())), pageTotal, page))
            return false;
        // A page that adds nothing, or a total that changes on the way, would
        // loop for ever or hand out a list mixed from two states.
        if (pageTotal < 0 || (total >= 0 && pageTotal != total) || (page.isEmpty() && all.size() < pageTotal)
            || all.size() + page.size() > pageTotal)
            return fail(ti, ErroRespostaInvalida);
        // For example, with a total of 1000, pages of 800 and then 200 end the loop, while a
        // second page of 300 would pass 1000 and be refused.
        total = pageTotal;
        all.append(page);
        // Progress reports the users held against the total. The list reaches the channel only
        // after the loop.
        Q_EMIT OnProgresso(ti, int(all.size()), total, 0, 0);
    } while (all.size() < total);
    std::lock_guard lock(ch->mutex);
    ch->usuarios.setReceived(std::move(all));
    return true;
}

bool TKernel::ProximoUsuario(int ti, SUsuarioEquipamento &u) { return nextInList(ti, &Channel::usuarios, u); }

// ---- Fingerprint users -----------------------------------------------------

bool TKernel::DefineCapacidadeLista(int ti, int capacidade)
{
    return exec(ti, op(Opcode::DefineCapacidadeLista), pack(capacidade), nullptr);
}

bool TKernel::EspacoDisponivelBio(int ti, int &espaco) { return receiveRecord(ti, op(Opcode::EspacoDisponivelBio), espaco); }
bool TKernel::QuantidadeUsuariosBio(int ti, int &n) { return receiveRecord(ti, op(Opcode::QuantidadeUsuariosBio), n); }

bool TKernel::IniciaListaUsuariosBio(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    QList<SUsuarioBioEx> list;
    if (!receiveRecord(ti, op(Opcode::ListaUsuariosBio), list))
        return false;
    std::lock_guard lock(ch->mutex);
    // The previous list is replaced only after a successful fetch, so a failed fetch leaves it in
    // place.
    ch->bio.clear();
    ch->bio.setReceived(std::move(list));
    return true;
}

bool TKernel::ProximoUsuarioBio(int ti, SUsuarioBioEx &u) { return nextInList(ti, &Channel::bio, u); }

bool TKernel::RecebeUsuarioBio(int ti, const QString &chave, bool &existe, SUsuarioBioEx &u)
{
    return receiveInto(ti, op(Opcode::RecebeUsuarioBio), pack(chave), existe, u);
}

bool TKernel::RecebeTemplate(int ti, const QString &chave, STemplateQ9 &t)
{
    return receiveRecord(ti, op(Opcode::RecebeTemplate), t, pack(chave));
}

bool TKernel::EnviaTemplate(int ti, const STemplateQ9 &t)
{
    return sendRecord(ti, op(Opcode::EnviaTemplate), t);
}

bool TKernel::EnviaUsuarioBio(int ti, bool primeiro, SUsuarioBioEx &u)
{
    bool more = false;
    SUsuarioBioEx read;
    if (!receiveInto(ti, op(Opcode::EnviaUsuarioBio), pack(primeiro), more, read))
        return false;
    if (!more)
        return fail(ti, ErroNenhum); // no further user: false with code 0
    u = read;
    return true;
}

bool TKernel::ApagaUsuarioBio(int ti, const QString &chave, bool master)
{
    return exec(ti, op(Opcode::ApagaUsuarioBio), pack(chave, master), nullptr);
}

bool TKernel::ApagaTodosUsuariosBio(int ti)
{
    return exec(ti, op(Opcode::ApagaTodosUsuariosBio), {}, nullptr, true);
}

// ---- Matching store --------------------------------------------------------

bool TKernel::LimpaTemplates()
{
    // The store is emptied and the general error is reset, whatever it held before.
    m_store->limpa();
    std::lock_guard lock(m_mutex);
    m_erroGeral = 0;
    return true;
}

bool TKernel::CarregaTemplate(const QString &texto)
{
    // The store's code is kept as the general error, so the cause of a failed load can be read
    // afterwards.
    const int code = m_store->carrega(texto);
    std::lock_guard lock(m_mutex);
    m_erroGeral = code;
    return code == ErroNenhum;
}

bool TKernel::IdentificaDigital(const QString &texto, QString &matricula)
{
    int erro = ErroNenhum;
    const auto found = m_store->identifica(texto, &erro);
    std::lock_guard lock(m_mutex);
    if (!found) {
        // A failed match is reported as a corrupt template when the text does not decode;
        // otherwise the store's own code is used.
        m_erroGeral = TemplateStore::decode(texto) ? erro : ErroTemplateCorrompido;
        return false;
    }
    m_erroGeral = 0;
    matricula = *found;
    return true;
}

bool TKernel::DefineModoBio(int modo)
{
    // The mode is the store's time limit, 0 to 20; any other value is refused and leaves the limit
    // unchanged.
    if (modo < 0 || modo > 20)
        return false;
    m_store->setTempoLimite(modo);
    return true;
}

void TKernel::setRelogioBio(std::function<qint64()> relogio)
{
    m_store->setRelogio(std::move(relogio));
}

bool TKernel::DefineNivelBio(int nivel)
{
    // Levels run from 1 to 9; other values are refused.
    if (nivel < 1 || nivel > 9)
        return false;
    m_store->setNivel(nivel);
    return true;
}

void TKernel::DefineLimiteTemplates(int limite)
{
    m_store->setCapacidade(limite);
}

bool TKernel::CadastraDigital(const QString &matricula, int dedo, std::array<STemplateQ9, 3> &templates,
                              bool master)
{
    // Fingers are numbered 0 to 9. Each of the three slots gets a synthetic template built from
    // the badge, the finger and the slot index 0 to 2.
    if (matricula.isEmpty() || dedo < 0 || dedo > 9)
        return false;
    for (int i = 0; i < 3; ++i)
        templates[i] = STemplateQ9{matricula, master, TemplateStore::sintetico(matricula, dedo, i), 3, dedo};
    return true;
}

bool TKernel::ConverteTemplate(int tipo, const QString &texto, QString &textoEquipamento)
{
    // Our synthetic templates are the same on every reader type; a corrupt
    // one is refused here rather than on the device.
    if (tipo < 0 || !TemplateStore::decode(texto)) {
        std::lock_guard lock(m_mutex);
        m_erroGeral = ErroTemplateCorrompido;
        return false;
    }
    textoEquipamento = texto;
    return true;
}

// ---- Template files --------------------------------------------------------

bool TKernel::ExportaTemplate(const QString &arquivo, const STemplateQ9 &t)
{
    // The layout is the marker followed by the template. ImportaTemplate refuses any file whose
    // marker differs and then leaves t untouched.
    return saveFile(arquivo, pack(kTemplateMagic, t));
}

bool TKernel::ImportaTemplate(const QString &arquivo, STemplateQ9 &t)
{
    const auto data = loadFile(arquivo);
    QString magic;
    STemplateQ9 read;
    if (!data || !unpack(*data, magic, read) || magic != kTemplateMagic)
        return false;
    t = read;
    return true;
}

} // namespace q9::kernel
