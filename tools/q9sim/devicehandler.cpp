/*
 * Turns request frames into answer frames against a DeviceMemory. handle() copies the request's
 * identity into the answer and calls dispatch(), which finds the opcode in a compile-time table
 * sorted by opcode and calls that entry's member handler with the payload. Each handler unpacks
 * its parameters, calls memory, packs its results and returns the status. The answer, store and
 * lookup templates do this for plain getters and setters by reading the parameter types off the
 * member pointer. The handler itself keeps the speed code, a busy flag and the AFD text between
 * AfdInicio and its last AfdBloco.
 */
#include "devicehandler.h"

#include "kernel/modeltable.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"

#include <algorithm>
#include <span>
#include <tuple>
#include <type_traits>

namespace q9::sim {

using namespace q9::kernel::protocol;

namespace {

// Event lines (types 2-5) in a block of AFD text.
int eventsIn(const QByteArray &block)
{
    // The tenth character of an event line holds its type digit; lines shorter than ten characters
    // are not counted.
    int n = 0;
    for (const QByteArray &line : block.split('\n')) {
        if (line.size() >= 10 && line.at(9) >= '2' && line.at(9) <= '5')
            ++n;
    }
    return n;
}

// The parameters of a DeviceMemory setter, as the values a request decodes into.
template<class> struct SetterOf;
// For a setter taking (const T &) Values is std::tuple<T>: references and const are stripped so
// the request can be unpacked into the tuple before the call.
template<class R, class... A> struct SetterOf<R (DeviceMemory::*)(A...)>
{
    using Result = R;
    using Values = std::tuple<std::remove_cvref_t<A>...>;
};

// `int Get(Key, Value *) const` of DeviceMemory: the key a request carries and
// the value the answer carries.
template<class> struct LookupOf;
// Matches only getters of exactly this shape; any other signature fails to compile when used in
// lookup<>.
template<class K, class V> struct LookupOf<int (DeviceMemory::*)(K, V *) const>
{
    using Key = std::remove_cvref_t<K>;
    using Value = V;
};

} // namespace

struct DeviceHandler::Route
{
    Opcode opcode;
    Handler handler;
};

Frame DeviceHandler::handle(const Frame &request)
{
    // The answer echoes opcode, id and address so the caller can pair it with its request; the
    // payload is whatever the handler packed, possibly nothing.
    Frame answer;
    answer.kind = FrameKind::Answer;
    answer.opcode = request.opcode;
    answer.id = request.id;
    answer.address = request.address;
    QByteArray out;
    answer.status = quint16(dispatch(request.opcode, request.payload, &out));
    answer.payload = out;
    return answer;
}

QByteArray DeviceHandler::cartridgeImage(const DeviceMemory &memory, bool *fits)
{
    // The image is a 4-byte length, the compressed packed records, then zero padding up to the
    // model's memory size: with 65536 bytes of memory and 1000 compressed bytes, 1004 bytes of
    // content and 64532 zeros.
    const int size = ModelTable::memoria(memory.configuracao().Expansion);
    QByteArray packed = qCompress(pack(memory.registros()));
    QByteArray image = pack(quint32(packed.size())) + packed;
    *fits = image.size() <= size;
    if (!*fits)
        return {};
    image.append(QByteArray(size - image.size(), '\0'));
    return image;
}

int DeviceHandler::restoreImage(DeviceMemory &memory, const QByteArray &image)
{
    // Only an image of exactly this model's memory size is accepted, so one taken from a
    // differently expanded device is refused.
    if (image.size() != ModelTable::memoria(memory.configuracao().Expansion))
        return ErroImagemIncompativel;
    PayloadReader r(image);
    quint32 n = 0;
    r(n);
    // The stored length must lie within the bytes after its own 4, so a corrupt length cannot read
    // past the image.
    if (!r.ok() || n > quint32(image.size() - 4))
        return ErroParametro;
    QList<SRegistro> records;
    if (!unpack(qUncompress(image.mid(4, n)), records))
        return ErroParametro;
    return memory.restoreRecords(records);
}

// ---- operations that differ only by the memory function they call

template<auto Get>
int DeviceHandler::answer(const QByteArray &, QByteArray *out)
{
    *out = pack((m_memory.*Get)());
    return ErroNenhum;
}

template<auto Set>
int DeviceHandler::store(const QByteArray &in, QByteArray *)
{
    using Setter = SetterOf<decltype(Set)>;
    // The request payload is unpacked into one value per setter parameter, in order; a payload
    // that does not decode gives ErroParametro without calling the setter.
    typename Setter::Values values;
    if (!std::apply([&in](auto &...v) { return unpack(in, v...); }, values))
        return ErroParametro;
    const auto call = [this](auto &...v) { return (m_memory.*Set)(v...); };
    // A void setter always succeeds; otherwise its int result becomes the answer's status.
    if constexpr (std::is_void_v<typename Setter::Result>) {
        std::apply(call, values);
        return ErroNenhum;
    } else {
        return std::apply(call, values);
    }
}

template<auto Get>
int DeviceHandler::lookup(const QByteArray &in, QByteArray *out)
{
    using Lookup = LookupOf<decltype(Get)>;
    typename Lookup::Key key{};
    typename Lookup::Value value{};
    if (!unpack(in, key))
        return ErroParametro;
    const int rc = (m_memory.*Get)(key, &value);
    // The value is packed only on success, so a failed lookup answers with its code and an empty
    // payload.
    if (rc == ErroNenhum)
        *out = pack(value);
    return rc;
}

// ---- the table

std::span<const DeviceHandler::Route> DeviceHandler::routes()
{
    using M = DeviceMemory;
    using H = DeviceHandler;
    // Sorted by opcode, as the catalogue; an opcode not here (events, numbers
    // outside the catalogue) is not supported.
    static constexpr Route table[] = {
        // Line and session
        {Opcode::Hello, &H::hello},
        {Opcode::Ping, &H::ping},
        {Opcode::AlteraVelocidade, &H::alteraVelocidade},
        {Opcode::DetectaVelocidade, &H::detectaVelocidade},
        {Opcode::IniciaOperacao, &H::iniciaOperacao},
        {Opcode::FinalizaOperacao, &H::finalizaOperacao},
        // Single commands
        {Opcode::EnviaBip, &H::enviaBip},
        {Opcode::EnviaDataHora, &H::store<&M::EnviaDataHora>},
        {Opcode::EnviaDataHoraVerao, &H::store<&M::EnviaDataHoraVerao>},
        {Opcode::RecebeDataHora, &H::answer<&M::RecebeDataHora>},
        {Opcode::RecebeStatusCatraca, &H::answer<&M::statusCatraca>},
        {Opcode::EnviaStatusCatraca, &H::store<&M::EnviaStatusCatraca>},
        {Opcode::EnviaControlador, &H::store<&M::EnviaControlador>},
        {Opcode::RecebeControlador, &H::lookup<&M::RecebeControlador>},
        {Opcode::EnviaInterface, &H::store<&M::EnviaInterface>},
        {Opcode::RecebeInterface, &H::lookup<&M::RecebeInterface>},
        {Opcode::AcionaRele, &H::store<&M::AcionaRele>},
        // Records and storage media
        {Opcode::QuantidadeRegistros, &H::answer<&M::QuantidadeRegistros>},
        {Opcode::VerificaRegistros, &H::answer<&M::QuantidadeRegistros>},
        {Opcode::VerificaRegistrosCatraca, &H::verificaRegistrosCatraca},
        {Opcode::RecebePacote, &H::recebePacote},
        {Opcode::ApagaPacote, &H::store<&M::ApagaPacote>},
        {Opcode::RecuperaRegistros, &H::recuperaRegistros},
        {Opcode::AfdInicio, &H::afdInicio},
        {Opcode::AfdBloco, &H::afdBloco},
        {Opcode::AbortaColeta, &H::abortaColeta},
        {Opcode::BackupCartucho, &H::backup},
        {Opcode::BackupUsb, &H::backup},
        {Opcode::RestauraUsb, &H::restauraUsb},
        // Format and configuration
        {Opcode::RecebeFormato, &H::answer<&M::formato>},
        {Opcode::FormataEquipamento, &H::store<&M::FormataEquipamento>},
        {Opcode::RecebeConfiguracao, &H::answer<&M::configuracao>},
        {Opcode::EnviaConfiguracao, &H::store<&M::EnviaConfiguracao>},
        {Opcode::RecebeConfigBio, &H::answer<&M::configBio>},
        {Opcode::EnviaConfigBio, &H::store<&M::EnviaConfigBio>},
        {Opcode::RecebeConfigBioEx, &H::answer<&M::configBioEx>},
        {Opcode::EnviaConfigBioEx, &H::store<&M::EnviaConfigBioEx>},
        {Opcode::EnviaEmpregador, &H::store<&M::EnviaEmpregador>},
        {Opcode::RecebeEmpregador, &H::answer<&M::empregador>},
        // Master-data lists
        {Opcode::EnviaListaAcesso, &H::store<&M::EnviaListaAcesso>},
        {Opcode::RecebeListaAcesso, &H::answer<&M::listaAcesso>},
        {Opcode::EnviaPeriodos, &H::store<&M::EnviaPeriodos>},
        {Opcode::RecebePeriodos, &H::answer<&M::periodos>},
        {Opcode::EnviaHorarios, &H::store<&M::EnviaHorarios>},
        {Opcode::RecebeHorarios, &H::recebeHorarios},
        {Opcode::EnviaAcionamentos, &H::store<&M::EnviaAcionamentos>},
        {Opcode::RecebeAcionamentos, &H::answer<&M::acionamentos>},
        {Opcode::EnviaFuncoes, &H::store<&M::EnviaFuncoes>},
        {Opcode::RecebeFuncoes, &H::answer<&M::funcoes>},
        {Opcode::EnviaFuncoesEsp, &H::store<&M::EnviaFuncoesEsp>},
        {Opcode::RecebeFuncoesEsp, &H::answer<&M::funcoesEsp>},
        {Opcode::EnviaFeriados, &H::store<&M::EnviaFeriados>},
        {Opcode::RecebeFeriados, &H::answer<&M::feriados>},
        {Opcode::EnviaMsgPadrao, &H::store<&M::EnviaMsgPadrao>},
        {Opcode::RecebeMsgPadrao, &H::answer<&M::msgPadrao>},
        {Opcode::EnviaMsgEspecificas, &H::store<&M::EnviaMsgEspecificas>},
        {Opcode::RecebeMsgEspecificas, &H::answer<&M::msgEspecificas>},
        {Opcode::EnviaUsuario, &H::enviaUsuario},
        {Opcode::RecebeUsuarios, &H::recebeUsuarios},
        // Fingerprint users
        {Opcode::DefineCapacidadeLista, &H::defineCapacidadeLista},
        {Opcode::EspacoDisponivelBio, &H::answer<&M::EspacoDisponivelBio>},
        {Opcode::QuantidadeUsuariosBio, &H::answer<&M::QuantidadeUsuariosBio>},
        {Opcode::ListaUsuariosBio, &H::answer<&M::listaUsuariosBio>},
        {Opcode::RecebeUsuarioBio, &H::recebeUsuarioBio},
        {Opcode::RecebeTemplate, &H::lookup<&M::RecebeTemplate>},
        {Opcode::EnviaTemplate, &H::store<&M::EnviaTemplate>},
        {Opcode::EnviaUsuarioBio, &H::enviaUsuarioBio},
        {Opcode::ApagaUsuarioBio, &H::store<&M::ApagaUsuarioBio>},
        {Opcode::ApagaTodosUsuariosBio, &H::apagaTodosUsuariosBio},
    };
    // Strictly increasing, so that a binary search finds every entry.
    static_assert(std::ranges::adjacent_find(table, std::ranges::greater_equal{}, &Route::opcode)
                  == std::ranges::end(table));
    // The table is built once, at compile time; QuantidadeRegistros and VerificaRegistros share
    // one getter, just as BackupCartucho and BackupUsb share backup().
    return table;
}

int DeviceHandler::dispatch(quint16 opcode, const QByteArray &in, QByteArray *out)
{
    const std::span<const Route> table = routes();
    // lower_bound gives the first entry not below the opcode, and only an exact match runs, so an
    // opcode falling in a gap answers ErroNaoSuportado.
    const auto route = std::ranges::lower_bound(table, Opcode(opcode), {}, &Route::opcode);
    if (route == table.end() || route->opcode != Opcode(opcode))
        return ErroNaoSuportado;
    return (this->*route->handler)(in, out);
}

// ---- line and session

int DeviceHandler::hello(const QByteArray &in, QByteArray *out)
{
    quint8 version = 0;
    if (!unpack(in, version))
        return ErroParametro;
    // The device's number names it: a GPRS listener takes no other caller.
    *out = pack(kProtocolVersion, m_memory.modelo(), m_memory.configuracao().Firmware, m_memory.numero());
    // The identity is packed even when the versions differ, so the caller learns what the device
    // speaks along with ErroVersaoProtocolo.
    return version == kProtocolVersion ? ErroNenhum : ErroVersaoProtocolo;
}

int DeviceHandler::ping(const QByteArray &, QByteArray *)
{
    return ErroNenhum;
}

int DeviceHandler::alteraVelocidade(const QByteArray &in, QByteArray *)
{
    int code = 0;
    // Only codes 0 to 3 are kept; detectaVelocidade reports the last one stored.
    if (!unpack(in, code) || code < 0 || code > 3)
        return ErroParametro;
    m_speed = code;
    return ErroNenhum;
}

int DeviceHandler::detectaVelocidade(const QByteArray &, QByteArray *out)
{
    *out = pack(m_speed);
    return ErroNenhum;
}

int DeviceHandler::iniciaOperacao(const QByteArray &, QByteArray *)
{
    m_busy = true;
    return ErroNenhum;
}

int DeviceHandler::finalizaOperacao(const QByteArray &, QByteArray *)
{
    m_busy = false;
    return ErroNenhum;
}

// ---- single commands

int DeviceHandler::enviaBip(const QByteArray &in, QByteArray *)
{
    int kind = 0;
    // Kinds 0 and 1 are accepted and anything else is a parameter error; nothing else happens.
    return unpack(in, kind) && (kind == 0 || kind == 1) ? ErroNenhum : ErroParametro;
}

// ---- records and storage media

int DeviceHandler::verificaRegistrosCatraca(const QByteArray &, QByteArray *out)
{
    int turns = 0;
    for (const SRegistro &r : m_memory.registros())
        turns += r.Flag == 4 ? 1 : 0;
    *out = pack(turns);
    return ErroNenhum;
}

int DeviceHandler::recebePacote(const QByteArray &in, QByteArray *out)
{
    int max = 0;
    if (!unpack(in, max))
        return ErroParametro;
    *out = pack(m_memory.RecebePacote(max));
    return ErroNenhum;
}

int DeviceHandler::recuperaRegistros(const QByteArray &, QByteArray *)
{
    return m_memory.RecuperaRegistros();
}

int DeviceHandler::afdInicio(const QByteArray &in, QByteArray *out)
{
    bool filtered = false;
    QDateTime start;
    if (!unpack(in, filtered, start))
        return ErroParametro;
    int events = 0;
    // The whole AFD text is built here and kept in m_afd, and only its size is answered; afdBloco
    // then hands it out piece by piece. A failure leaves no text behind.
    const int rc = m_memory.afdFile(filtered, start, &m_afd, &events);
    if (rc != ErroNenhum) {
        m_afd.clear();
        return rc;
    }
    *out = pack(qint64(m_afd.size()));
    return ErroNenhum;
}

int DeviceHandler::afdBloco(const QByteArray &in, QByteArray *out)
{
    qint64 offset = 0;
    // The offset may equal the size, which yields an empty last block.
    if (!unpack(in, offset) || offset < 0 || offset > m_afd.size())
        return ErroParametro;
    // Empty text means no collection is running: never started, aborted, or already finished by
    // its last block.
    if (m_afd.isEmpty())
        return ErroColetaCancelada;
    qsizetype end = std::min<qsizetype>(m_afd.size(), offset + kAfdBlock);
    // A block ends after the last newline inside it so lines are not split: with a 40-byte limit
    // and a newline at 37, the block is bytes 0 to 37 and the next offset is 38. A block without a
    // newline, or the final block, keeps its full length.
    const qsizetype lineEnd = m_afd.lastIndexOf('\n', end - 1);
    if (end < m_afd.size() && lineEnd >= offset)
        end = lineEnd + 1;
    const QByteArray block = m_afd.mid(offset, end - offset);
    const bool last = end >= m_afd.size();
    *out = pack(block, eventsIn(block), last);
    // Clearing after the last block makes any further request answer ErroColetaCancelada.
    if (last)
        m_afd.clear();
    return ErroNenhum;
}

int DeviceHandler::abortaColeta(const QByteArray &, QByteArray *)
{
    m_afd.clear();
    return ErroNenhum;
}

// BackupCartucho and BackupUsb: the same image.
int DeviceHandler::backup(const QByteArray &, QByteArray *out)
{
    bool fits = false;
    const QByteArray image = cartridgeImage(m_memory, &fits);
    if (!fits)
        return ErroMemoriaInsuficiente;
    *out = pack(image);
    return ErroNenhum;
}

int DeviceHandler::restauraUsb(const QByteArray &in, QByteArray *)
{
    QByteArray image;
    return unpack(in, image) ? restoreImage(m_memory, image) : ErroParametro;
}

// ---- master-data lists

int DeviceHandler::recebeHorarios(const QByteArray &, QByteArray *out)
{
    *out = pack(QList<QString>(m_memory.horarios()), m_memory.escalas());
    return ErroNenhum;
}

int DeviceHandler::enviaUsuario(const QByteArray &in, QByteArray *out)
{
    SUsuarioEquipamento u;
    if (!unpack(in, u))
        return ErroParametro;
    QString refusal;
    const int rc = m_memory.EnviaUsuario(u, &refusal);
    // The refusal text travels back only with ErroUsuarioRecusado; other codes answer an empty
    // payload.
    if (rc == ErroUsuarioRecusado)
        *out = pack(refusal);
    return rc;
}

// A page of the user list from the asked position, as many users as fit the
// page budget (at least one, so every page moves the reader on).
int DeviceHandler::recebeUsuarios(const QByteArray &in, QByteArray *out)
{
    int first = 0;
    if (!unpack(in, first) || first < 0)
        return ErroParametro;
    const QList<SUsuarioEquipamento> users = m_memory.usuarios();
    QList<SUsuarioEquipamento> page;
    qsizetype bytes = 0;
    // A start past the end gives an empty page; the total count always goes with it so the reader
    // knows when to stop.
    for (qsizetype i = first; i < users.size(); ++i) {
        const qsizetype size = pack(users.at(i)).size();
        // The first user is taken even when larger than kUserPageBytes; after that, a user that
        // would pass the budget ends the page.
        if (!page.isEmpty() && bytes + size > kUserPageBytes)
            break;
        bytes += size;
        page.append(users.at(i));
    }
    *out = pack(int(users.size()), page);
    return ErroNenhum;
}

// ---- fingerprint users

int DeviceHandler::defineCapacidadeLista(const QByteArray &in, QByteArray *)
{
    int n = 0;
    if (!unpack(in, n) || n < 0)
        return ErroParametro;
    m_memory.DefineCapacidadeLista(n);
    return ErroNenhum;
}

int DeviceHandler::recebeUsuarioBio(const QByteArray &in, QByteArray *out)
{
    QString key;
    if (!unpack(in, key))
        return ErroParametro;
    const auto u = m_memory.RecebeUsuarioBio(key);
    *out = pack(u.has_value(), u.value_or(SUsuarioBioEx{}));
    return ErroNenhum;
}

int DeviceHandler::enviaUsuarioBio(const QByteArray &in, QByteArray *out)
{
    bool first = false;
    if (!unpack(in, first))
        return ErroParametro;
    SUsuarioBioEx u;
    // The request's flag goes to memory as is, and the flag memory returns is packed ahead of the
    // user it filled.
    const bool more = m_memory.EnviaUsuarioBio(first, &u);
    *out = pack(more, u);
    return ErroNenhum;
}

int DeviceHandler::apagaTodosUsuariosBio(const QByteArray &, QByteArray *)
{
    m_memory.ApagaTodosUsuariosBio();
    return ErroNenhum;
}

} // namespace q9::sim
