/*
 * Holds the state of one simulated device: configuration, memory layout, master-data lists, the
 * user list, fingerprint templates, punch records and an AFD event log. Each setter validates its
 * whole input before storing anything, and list setters ask ModelTable whether the list fits its
 * sector. Time is the injected clock plus an offset set by EnviaDataHora. On AFD devices,
 * employer, clock, user and punch changes each append a line stamped with the next NSR, and
 * afdFile wraps the selected lines in a header and trailer. Records get rising sequence numbers,
 * and ApagaPacote moves deleted ones aside for RecuperaRegistros.
 */
#include "devicememory.h"

#include "core/clock.h"
#include "core/cp1252codec.h"
#include "kernel/modeltable.h"
#include "kernel/templatestore.h"
#include "records/afdevento.h"

#include <QSet>
#include <algorithm>

namespace q9::sim {

using q9::records::afd::TRegAjuste;
using q9::records::afd::TRegEmpresa;
using q9::records::afd::TRegPonto;
using q9::records::afd::TRegUsuarioEquipamento;

namespace {

// Counts three-character items, rounding up: "001002" (6 characters) gives 2, a 7-character text
// gives 3.
int perThree(const QString &text)
{
    return int((text.size() + 2) / 3);
}

// Rounds the length up to groups of 20 characters: a 41-character text gives (41 + 19) / 20 = 3.
int badgesIn(const QString &matriculas)
{
    return int((matriculas.size() + 19) / 20);
}

// Three characters per item: a schedule's period positions ("001002"), a
// scale's schedule per day, where "###" marks a day without one.
bool tripletsValid(const QString &text, bool allowNone)
{
    // A trailing partial triple refuses the whole text; an empty text passes because the loop
    // never runs.
    if (text.size() % 3 != 0)
        return false;
    for (qsizetype i = 0; i < text.size(); i += 3) {
        const QString t = text.mid(i, 3);
        // Without allowNone a "###" falls through to the digit test and fails on its '#'.
        if (allowNone && t == QLatin1String("###"))
            continue;
        for (const QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
    }
    return true;
}

QString digitsOnly(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.isDigit())
            out.append(c);
    return out;
}

} // namespace

// Firmware starts at the model's minimum version from ModelTable, until setHardware replaces it.
DeviceMemory::DeviceMemory(int modelo, int numero, const q9::core::Clock &clock)
    : m_clock(clock)
    , m_numero(numero)
{
    m_cfg.Modelo = modelo;
    m_cfg.Firmware = ModelTable::VersaoMinimaFirmware(m_cfg);
    m_formato = defaultFormat();
}

void DeviceMemory::setHardware(const SimHardware &hw)
{
    // An empty firmware keeps the current one; the other hardware flags are always copied.
    if (!hw.firmware.isEmpty())
        m_cfg.Firmware = hw.firmware;
    m_cfg.Expansion = hw.expansao;
    m_cfg.Biometria = hw.biometria;
    m_cfg.Catraca = hw.catraca;
    m_cfg.Tarvik = hw.tarvik;
}

SFormato DeviceMemory::defaultFormat()
{
    // Room for about 100 functions, holidays and activations, 3000 access-list
    // entries, 256 periods and 8 KB each of schedules and specific messages.
    SFormato f;
    // Start addresses indexed by sector, which must pass FormataEquipamento's checks.
    f.Enderecos = {512, 2512, 2712, 3112, 39112, 40136, 48328, 56520};
    return f;
}

// ---- format and configuration

int DeviceMemory::FormataEquipamento(const SFormato &f)
{
    // The records start must lie between kDataStart and kDataStart + kDataMax, both inclusive.
    const int records = f.Enderecos[SetorRegistros];
    if (records < ModelTable::kDataStart || records - ModelTable::kDataStart > ModelTable::kDataMax)
        return ErroParametro;
    QSet<int> starts;
    // A zero start means the sector is absent; any other start must lie below the records start
    // and differ from every earlier one.
    for (int s = 0; s < SetorRegistros; ++s) {
        const int start = f.Enderecos[s];
        if (start == 0)
            continue;
        if (start < ModelTable::kDataStart || start >= records || starts.contains(start))
            return ErroParametro;
        starts.insert(start);
    }
    // A concentrator has no functions, activations or specific messages.
    if (isConcentrator()
        && (f.Enderecos[SetorFuncoes] || f.Enderecos[SetorAcionamentos] || f.Enderecos[SetorMsgEspecificas]))
        return ErroSetorInexistente;
    // Every check runs before anything changes, so a refused format leaves layout and lists as
    // they were.
    m_formato = f;
    // A new layout makes the old contents meaningless.
    m_access.clear();
    m_periods.clear();
    m_schedules.clear();
    m_scales.clear();
    m_activations.clear();
    m_functions.clear();
    m_specificFunctions.clear();
    m_holidays.clear();
    m_specificMessages.clear();
    m_records.clear();
    m_deleted.clear();
    return ErroNenhum;
}

int DeviceMemory::EnviaConfiguracao(const SConfiguracao &cfg)
{
    // The model is fixed at construction and cannot change through a configuration.
    if (cfg.Modelo != m_cfg.Modelo)
        return ErroModeloIncompativel;
    // Accepted timeout range is 2 to 15, both inclusive.
    if (cfg.ProcOnlineTimeout < 2 || cfg.ProcOnlineTimeout > 15)
        return ErroParametro;
    // Stored records would be read with other digits: the device locks these
    // settings until its records are collected.
    const bool digitsChange = cfg.NumDigitos != m_cfg.NumDigitos || cfg.Digitos != m_cfg.Digitos
        || cfg.BarCode.Letras != m_cfg.BarCode.Letras;
    // The lock holds only while uncollected records remain; deleted-but-recoverable ones do not
    // count.
    if (digitsChange && !m_records.isEmpty())
        return ErroDigitosBloqueados;
    // Only Firmware and Expansion are kept from the current configuration; every other field comes
    // from cfg.
    SConfiguracao next = cfg;
    // Hardware facts are the device's own.
    next.Firmware = m_cfg.Firmware;
    next.Expansion = m_cfg.Expansion;
    m_cfg = next;
    return ErroNenhum;
}

int DeviceMemory::EnviaConfigBio(const SConfigBio &cfg)
{
    // Both levels must lie in 0 to 9.
    if (cfg.NivelVerif < 0 || cfg.NivelVerif > 9 || cfg.NivelIdent < 0 || cfg.NivelIdent > 9)
        return ErroParametro;
    m_bio = cfg;
    return ErroNenhum;
}

int DeviceMemory::EnviaEmpregador(const SEmpregador &e)
{
    // Only document types '1' and '2' are accepted.
    if (e.TipoDocumento != '1' && e.TipoDocumento != '2')
        return ErroParametro;
    m_employer = e;
    // Each AFD event takes the next NSR from one counter shared by all event kinds, is stamped to
    // the minute, and keeps its full time for afdFile's filter.
    if (isAfdDevice()) {
        TRegEmpresa ev;
        ev.employer().setIdentifierKind(QChar(e.TipoDocumento));
        ev.employer().setCnpjCpf(e.Documento);
        ev.employer().setCei(e.Cei);
        ev.employer().setCompanyName(e.RazaoSocial);
        ev.employer().setPlace(e.Local);
        const QDateTime t = now();
        ev.setNsr(m_nextNsr++);
        ev.setDate(t.date());
        ev.setTime(t.time().hour(), t.time().minute());
        appendAfd(ev.ToLine(), t);
    }
    return ErroNenhum;
}

// ---- clock, turnstile, controllers

QDateTime DeviceMemory::now() const
{
    // The offset keeps the simulated clock running after it is set instead of freezing it.
    return m_clock.now().addMSecs(m_clockOffsetMs);
}

int DeviceMemory::EnviaDataHora(const QDateTime &when)
{
    if (!when.isValid())
        return ErroParametro;
    // Taken before the offset changes, so the event carries the old time as its date and the new
    // one as the adjusted value: at 10:00 a set to 10:30 stores an offset of 1,800,000 ms and logs
    // 10:00 adjusted to 10:30.
    const QDateTime before = now();
    m_clockOffsetMs = m_clock.now().msecsTo(when);
    if (isAfdDevice()) {
        TRegAjuste ev;
        ev.setNsr(m_nextNsr++);
        ev.setDate(before.date());
        ev.setTime(before.time().hour(), before.time().minute());
        ev.setAdjusted(when.date(), when.time().hour(), when.time().minute());
        appendAfd(ev.ToLine(), before);
    }
    return ErroNenhum;
}

SDataHora DeviceMemory::RecebeDataHora() const
{
    // The summer-time fields come from the last EnviaDataHoraVerao; the date and time are always
    // the current simulated time.
    SDataHora dh = m_dst;
    dh.DataHora = now();
    return dh;
}

int DeviceMemory::EnviaDataHoraVerao(const SDataHora &dh)
{
    // With summer time on, both dates must be valid and the start not after the end; with it off
    // the dates are not checked and are cleared below.
    if (dh.Verao && (!dh.InicioVerao.isValid() || !dh.FimVerao.isValid() || dh.InicioVerao > dh.FimVerao))
        return ErroParametro;
    // The clock is set first, which also logs an adjustment on AFD devices; if that fails the
    // summer-time settings stay unchanged.
    const int rc = EnviaDataHora(dh.DataHora);
    if (rc != ErroNenhum)
        return rc;
    m_dst = dh;
    if (!dh.Verao)
        m_dst.InicioVerao = m_dst.FimVerao = QDate();
    return ErroNenhum;
}

int DeviceMemory::EnviaStatusCatraca(const SStatusCatraca &s)
{
    // Status must lie in 0 to 6 and seconds in 0 to 255.
    if (s.Status < 0 || s.Status > 6 || s.Segundos < 0 || s.Segundos > 255)
        return ErroParametro;
    m_turnstile = s;
    return ErroNenhum;
}

int DeviceMemory::EnviaControlador(int controlador, const SControlador &c)
{
    // Only concentrators have controllers; numbers 1 to 8 map to slots 0 to 7.
    if (!isConcentrator())
        return ErroNaoSuportado;
    if (controlador < 1 || controlador > 8)
        return ErroParametro;
    m_controllers[controlador - 1] = c;
    return ErroNenhum;
}

int DeviceMemory::RecebeControlador(int controlador, SControlador *out) const
{
    if (!isConcentrator())
        return ErroNaoSuportado;
    if (controlador < 1 || controlador > 8)
        return ErroParametro;
    *out = m_controllers[controlador - 1];
    return ErroNenhum;
}

namespace {

// Concentrators address the interface of a controller, IP access devices their one interface 95.
int checkInterface(const DeviceMemory &d, int numero)
{
    // Returns zero on success, so callers can return any nonzero result directly.
    if (d.isConcentrator())
        return (numero >= 1 && numero <= 8) ? ErroNenhum : ErroParametro;
    if (d.isAccessDevice())
        return numero == 95 ? ErroNenhum : ErroParametro;
    return ErroNaoSuportado;
}

} // namespace

int DeviceMemory::EnviaInterface(int numero, const SCodigosSeguranca &c)
{
    if (const int rc = checkInterface(*this, numero))
        return rc;
    // Each code must lie in -1 to 255.
    for (int code : c.Codigos)
        if (code < -1 || code > 255)
            return ErroParametro;
    m_interfaces[numero] = c;
    return ErroNenhum;
}

int DeviceMemory::RecebeInterface(int numero, SCodigosSeguranca *out) const
{
    if (const int rc = checkInterface(*this, numero))
        return rc;
    *out = m_interfaces.value(numero);
    return ErroNenhum;
}

int DeviceMemory::AcionaRele(int controlador, int tempos)
{
    // Concentrators accept controllers 1 to 8, other devices 0 or 1; activations are only logged,
    // never checked against earlier ones.
    const bool ok = isConcentrator() ? (controlador >= 1 && controlador <= 8)
                                     : (controlador == 0 || controlador == 1);
    if (!ok || tempos < 0)
        return ErroParametro;
    m_relayActivations.append({controlador, tempos});
    return ErroNenhum;
}

// ---- lists

int DeviceMemory::checkSector(int setor, int bytesNeeded, int items) const
{
    // An empty list always fits, even when the format has no such sector, so a list can be cleared
    // anywhere.
    if (items == 0)
        return ErroNenhum;
    // Capacity depends on the format and the expansion flag; zero or less means the layout gives
    // this sector no room.
    const int room = ModelTable::CapacidadeSetor(m_formato, setor, m_cfg.Expansion);
    if (room <= 0)
        return ErroSetorInexistente;
    return bytesNeeded > room ? ErroSetorCheio : ErroNenhum;
}

int DeviceMemory::EnviaListaAcesso(const QList<SItemAcesso> &items)
{
    for (const SItemAcesso &i : items) {
        // The first bad item refuses the whole list and nothing is stored.
        if (i.Matricula.isEmpty() || i.Horario < 0 || i.Horario > 255)
            return ErroParametro;
    }
    const int n = int(items.size());
    if (const int rc = checkSector(SetorListaAcesso, ModelTable::SetoresListaAcesso(m_cfg, n), n))
        return rc;
    m_access = items;
    return ErroNenhum;
}

int DeviceMemory::EnviaPeriodos(const QList<SPeriodo> &items)
{
    for (const SPeriodo &p : items)
        if (!p.Inicio.isValid() || p.Duracao < 0 || p.Duracao > 255)
            return ErroParametro;
    const int n = int(items.size());
    if (const int rc = checkSector(SetorPeriodos, ModelTable::SetoresPeriodos(m_cfg, n), n))
        return rc;
    m_periods = items;
    return ErroNenhum;
}

int DeviceMemory::EnviaHorarios(const QStringList &horarios, const QList<SEscala> &escalas)
{
    // Concentrators take schedules but no scales.
    if (isConcentrator() && !escalas.isEmpty())
        return ErroNaoSuportado;
    int bytes = 0;
    for (const QString &h : horarios) {
        if (!tripletsValid(h, false))
            return ErroParametro;
        // Each schedule is sized alone and the sizes summed: "001002" counts as one schedule with
        // two periods.
        bytes += ModelTable::SetoresHorarios(m_cfg, 1, perThree(h), 0, 0);
    }
    for (const SEscala &e : escalas) {
        if (!e.PrimeiroDia.isValid() || !tripletsValid(e.Dias, true))
            return ErroParametro;
        bytes += ModelTable::SetoresHorarios(m_cfg, 0, 0, 1, perThree(e.Dias));
    }
    // The count is schedules plus scales, so sending both empty clears both.
    if (const int rc = checkSector(SetorHorarios, bytes, int(horarios.size() + escalas.size())))
        return rc;
    m_schedules = horarios;
    m_scales = escalas;
    return ErroNenhum;
}

int DeviceMemory::EnviaAcionamentos(const QList<SAcionamento> &items)
{
    for (const SAcionamento &a : items)
        if (!a.Horario.isValid() || a.Duracao < 0 || a.Duracao > 255)
            return ErroParametro;
    const int n = int(items.size());
    if (const int rc = checkSector(SetorAcionamentos, ModelTable::SetoresAcionamentos(m_cfg, n), n))
        return rc;
    m_activations = items;
    return ErroNenhum;
}

int DeviceMemory::EnviaFuncoes(const QList<SFuncao> &items)
{
    const int n = int(items.size());
    // Functions are not validated item by item; only their size is checked.
    if (const int rc = checkSector(SetorFuncoes, ModelTable::SetoresFuncoes(m_cfg, n), n))
        return rc;
    m_functions = items;
    return ErroNenhum;
}

int DeviceMemory::EnviaFuncoesEsp(const QList<SUsuarioFuncoesEsp> &items)
{
    int bytes = 0;
    for (const SUsuarioFuncoesEsp &u : items) {
        if (u.Matricula.isEmpty())
            return ErroParametro;
        bytes += ModelTable::SetoresFuncoesEsp(m_cfg, 1, int(u.Funcoes.size()));
    }
    // Sized against the functions sector, from this list's own bytes alone.
    if (const int rc = checkSector(SetorFuncoes, bytes, int(items.size())))
        return rc;
    m_specificFunctions = items;
    return ErroNenhum;
}

int DeviceMemory::EnviaFeriados(const QList<QDate> &items)
{
    for (const QDate &d : items)
        if (!d.isValid())
            return ErroParametro;
    const int n = int(items.size());
    if (const int rc = checkSector(SetorFeriados, ModelTable::SetoresFeriados(m_cfg, n), n))
        return rc;
    m_holidays = items;
    return ErroNenhum;
}

int DeviceMemory::EnviaMsgEspecificas(const QList<SMsgEspecifica> &items)
{
    int bytes = 0;
    // A message's size grows with the number of badge groups in its registration text.
    for (const SMsgEspecifica &m : items)
        bytes += ModelTable::SetoresMsgEspecificas(m_cfg, 1, badgesIn(m.Matriculas));
    if (const int rc = checkSector(SetorMsgEspecificas, bytes, int(items.size())))
        return rc;
    m_specificMessages = items;
    return ErroNenhum;
}

// ---- device user list

int DeviceMemory::EnviaUsuario(const SUsuarioEquipamento &u, QString *refusal)
{
    // The PIS is reduced to its digits: "123.456.789-0" becomes "1234567890"; empty, all-zero or
    // longer-than-12 results are refused.
    const QString pis = digitsOnly(u.Pis);
    if (pis.isEmpty() || QString(pis).remove(QLatin1Char('0')).isEmpty() || pis.size() > 12) {
        if (refusal)
            *refusal = QStringLiteral("PIS inválido");
        return ErroUsuarioRecusado;
    }
    // Padding to 12 digits makes "123" and "000000000123" the same user.
    const QString key = pis.rightJustified(12, QLatin1Char('0'));
    const bool present = m_users.contains(key);
    int afdOperation = 0;
    // Inclusion needs an absent key and free room, change and deletion a present key; the number
    // set here is the operation written into the AFD event.
    switch (u.Operacao) {
    case OperacaoInclusao:
        if (present)
            return ErroUsuarioExistente;
        // refusal may be null and is filled only for an invalid PIS or a full list, not for
        // duplicate or missing users.
        if (m_users.size() >= kUserListCapacity) {
            if (refusal)
                *refusal = QStringLiteral("Lista de usuários cheia");
            return ErroUsuarioRecusado;
        }
        m_users.insert(key, u);
        afdOperation = 2;
        break;
    case OperacaoAlteracao:
        if (!present)
            return ErroUsuarioInexistente;
        m_users.insert(key, u);
        afdOperation = 3;
        break;
    case OperacaoExclusao:
        if (!present)
            return ErroUsuarioInexistente;
        m_users.remove(key);
        afdOperation = 4;
        break;
    default:
        return ErroParametro;
    }
    if (isAfdDevice()) {
        TRegUsuarioEquipamento ev;
        const QDateTime t = now();
        ev.setNsr(m_nextNsr++);
        ev.setDate(t.date());
        ev.setTime(t.time().hour(), t.time().minute());
        ev.user().setOperation(afdOperation);
        // The event carries the padded key, not the PIS as it was sent.
        ev.user().setPis(key);
        ev.user().setName(u.Nome);
        appendAfd(ev.ToLine(), t);
    }
    return ErroNenhum;
}

// ---- fingerprints

int DeviceMemory::EspacoDisponivelBio() const
{
    // Never negative, even when the capacity has dropped below the stored count.
    return std::max(0, m_bioCapacity - int(m_templates.size()));
}

int DeviceMemory::QuantidadeUsuariosBio() const
{
    // Counts distinct registrations, so a user with three fingers counts once while using three
    // templates of space.
    QSet<QString> keys;
    for (const STemplateQ9 &t : m_templates)
        keys.insert(t.Matricula);
    return int(keys.size());
}

namespace {

// A user's key names one stored template: "registration/finger/M|N". A
// bare registration names the user as a whole (his first template).
QString templateKey(const STemplateQ9 &t)
{
    // Registration "77", finger 3, master gives "77/3/M".
    return t.Matricula + QLatin1Char('/') + QString::number(t.Dedo) + QLatin1Char('/')
           + (t.Master ? QLatin1Char('M') : QLatin1Char('N'));
}

QString registrationOf(const QString &key)
{
    // The part before the first '/', or the whole key when it has none.
    return key.section(QLatin1Char('/'), 0, 0);
}

bool sameTemplate(const STemplateQ9 &a, const STemplateQ9 &b)
{
    return a.Matricula == b.Matricula && a.Dedo == b.Dedo && a.Master == b.Master;
}

SUsuarioBioEx toUser(const STemplateQ9 &t, bool withTemplate)
{
    SUsuarioBioEx u;
    u.Matricula = t.Matricula;
    u.Master = t.Master;
    u.Dedo = t.Dedo;
    u.Chave = templateKey(t);
    if (withTemplate)
        u.Template = t.Template;
    return u;
}

} // namespace

QList<SUsuarioBioEx> DeviceMemory::listaUsuariosBio() const
{
    // One entry per stored template, so that a user with several fingers and
    // a master template is received back whole.
    QList<SUsuarioBioEx> out;
    for (const STemplateQ9 &t : m_templates) {
        // A list capacity of zero or less means no limit; otherwise the list stops at that many
        // entries, without template data.
        if (m_listCapacity > 0 && out.size() >= m_listCapacity)
            break;
        out.append(toUser(t, false));
    }
    return out;
}

std::optional<SUsuarioBioEx> DeviceMemory::RecebeUsuarioBio(const QString &key) const
{
    // Only the registration in the key matters: the first stored template of that registration is
    // answered whatever finger the key names.
    const QString matricula = registrationOf(key);
    for (const STemplateQ9 &t : m_templates)
        if (t.Matricula == matricula)
            return toUser(t, true);
    return std::nullopt;
}

int DeviceMemory::RecebeTemplate(const QString &key, STemplateQ9 *out) const
{
    // A bare registration matches its first template; a full key must match registration, finger
    // and master flag exactly.
    const bool whole = !key.contains(QLatin1Char('/'));
    for (const STemplateQ9 &t : m_templates) {
        if (whole ? t.Matricula == key : templateKey(t) == key) {
            *out = t;
            return ErroNenhum;
        }
    }
    return ErroUsuarioInexistente;
}

int DeviceMemory::EnviaTemplate(const STemplateQ9 &t)
{
    // Finger must lie in 0 to 9 and the template must decode through TemplateStore.
    if (t.Matricula.isEmpty() || t.Dedo < 0 || t.Dedo > 9)
        return ErroParametro;
    if (!TemplateStore::decode(t.Template))
        return ErroTemplateCorrompido;
    // A template with the same registration, finger and master flag is replaced in place, so
    // resending one succeeds even when storage is full.
    for (STemplateQ9 &old : m_templates) {
        if (sameTemplate(old, t)) {
            old = t;
            return ErroNenhum;
        }
    }
    if (m_templates.size() >= m_bioCapacity)
        return ErroLimiteTemplates;
    m_templates.append(t);
    return ErroNenhum;
}

std::optional<QString> DeviceMemory::identifyFinger(const QString &templateText) const
{
    // The store is rebuilt from every template on each call.
    TemplateStore store;
    for (const STemplateQ9 &t : m_templates)
        store.carrega(t.Template);
    const auto found = store.identifica(templateText);
    if (!found)
        return std::nullopt;
    // The store names the registration the template was made for; the device
    // answers with the key it stored the template under.
    for (const STemplateQ9 &t : m_templates) {
        const auto d = TemplateStore::decode(t.Template);
        if (d && d->matricula == *found)
            return t.Matricula;
    }
    return found;
}

bool DeviceMemory::EnviaUsuarioBio(bool first, SUsuarioBioEx *out)
{
    // The cursor is an index into the live list: first restarts it, each call hands out one
    // template with its data, and false marks the end.
    if (first)
        m_bioCursor = 0;
    if (m_bioCursor >= m_templates.size())
        return false;
    *out = toUser(m_templates.at(m_bioCursor++), true);
    return true;
}

int DeviceMemory::ApagaUsuarioBio(const QString &key, bool)
{
    const QString matricula = registrationOf(key);
    // Removes every template of the registration, all fingers and the master one.
    const qsizetype removed = m_templates.removeIf([&](const STemplateQ9 &t) { return t.Matricula == matricula; });
    return removed ? ErroNenhum : ErroUsuarioInexistente;
}

// ---- records

int DeviceMemory::capacidadeRegistros() const
{
    return ModelTable::capacidadeRegistros(m_formato, m_cfg);
}

int DeviceMemory::registrosPorPacote() const
{
    return ModelTable::registrosPorPacote(m_cfg.Modelo);
}

QString DeviceMemory::pisForBadge(const QString &badge) const
{
    for (const SUsuarioEquipamento &u : m_users) {
        // The first user whose ';'-separated registrations hold the badge gives the PIS; otherwise
        // the badge's last 12 digits are used, so "A1234" gives "1234".
        if (u.Matriculas.split(QLatin1Char(';')).contains(badge))
            return u.Pis;
    }
    return digitsOnly(badge).right(12);
}

bool DeviceMemory::addPunch(SRegistro r)
{
    // A full memory refuses the punch without using a sequence number or NSR.
    if (m_records.size() >= capacidadeRegistros())
        return false;
    r.Sequencia = m_nextSequence++;
    r.Endereco = m_numero;
    if (!r.DataHora.isValid())
        r.DataHora = now();
    m_records.append(r);
    if (isAfdDevice()) {
        TRegPonto ev;
        ev.setNsr(m_nextNsr++);
        ev.setDate(r.DataHora.date());
        ev.setTime(r.DataHora.time().hour(), r.DataHora.time().minute());
        ev.user().setPis(pisForBadge(r.Matricula));
        appendAfd(ev.ToLine(), r.DataHora);
    }
    return true;
}

void DeviceMemory::fillRecords(int count)
{
    const QDateTime end = now();
    for (int i = 0; i < count; ++i) {
        SRegistro r;
        // Synthetic punches cycle over badges 1000 to 1049, one minute apart and ending now, with
        // direction flipping every 50; count 3 gives now minus 3, 2 and 1 minutes.
        r.Matricula = QString::number(1000 + i % 50);
        r.DataHora = end.addSecs(-60LL * (count - i));
        r.Saida = (i / 50) % 2 == 1;
        r.Controlador = isConcentrator() ? 1 + i % 8 : 0;
        // Filling stops at the first punch memory refuses.
        if (!addPunch(r))
            break;
    }
}

QList<SRegistro> DeviceMemory::RecebePacote(int max) const
{
    // In cartridge mode every record is answered at once, max ignored, and ApagaPacote is refused.
    if (m_cartridge)
        return m_records;
    // max of zero or less means a full package; package size 100 with max 30 answers the 30
    // oldest.
    int n = registrosPorPacote();
    if (max > 0)
        n = std::min(n, max);
    return m_records.mid(0, n);
}

int DeviceMemory::ApagaPacote(quint64 lastSequence)
{
    if (m_cartridge)
        return ErroOperacaoRecusada;
    qsizetype n = 0;
    // Relies on ascending sequence numbers from the front: records 5, 6, 7 with last 6 delete two;
    // none matching means the package was already deleted.
    while (n < m_records.size() && m_records.at(n).Sequencia <= lastSequence)
        ++n;
    if (n == 0)
        return ErroPacoteJaApagado;
    // Deleted records are kept for recovery, trimmed to the record capacity by dropping the
    // oldest.
    m_deleted.append(m_records.mid(0, n));
    m_records.remove(0, n);
    const qsizetype keep = capacidadeRegistros();
    if (m_deleted.size() > keep)
        m_deleted.remove(0, m_deleted.size() - keep);
    return ErroNenhum;
}

int DeviceMemory::RecuperaRegistros()
{
    // Recovered punches are stored again as the newest records, so the next
    // collection delivers them under numbers it has not seen.
    for (SRegistro r : std::as_const(m_deleted)) {
        if (m_records.size() >= capacidadeRegistros())
            break;
        r.Sequencia = m_nextSequence++;
        m_records.append(r);
    }
    m_deleted.clear();
    return ErroNenhum;
}

void DeviceMemory::resetRecords()
{
    m_records.clear();
    m_deleted.clear();
    // Sequence numbers restart at 1; the AFD log and NSR counter are not touched.
    m_nextSequence = 1;
}

int DeviceMemory::restoreRecords(const QList<SRegistro> &records)
{
    // Restored records keep their sequence numbers, and the next number moves past the highest so
    // new punches never repeat one.
    if (records.size() > capacidadeRegistros())
        return ErroMemoriaInsuficiente;
    m_records = records;
    for (const SRegistro &r : records)
        m_nextSequence = std::max(m_nextSequence, r.Sequencia + 1);
    return ErroNenhum;
}

// ---- AFD

void DeviceMemory::appendAfd(const QString &line, const QDateTime &when)
{
    // The two lists run in parallel: each line's time sits at the same index.
    m_afd.append(line);
    m_afdTimes.append(when);
}

int DeviceMemory::afdFile(bool filtered, const QDateTime &start, QByteArray *file, int *events) const
{
    if (!isAfdDevice())
        return ErroNaoSuportado;
    QStringList lines;
    int counts[6] = {};
    QDateTime first, last;
    for (qsizetype i = 0; i < m_afd.size(); ++i) {
        // Filters on the time stored with the event, not the date inside its line; only strictly
        // earlier events are left out.
        if (filtered && m_afdTimes.at(i) < start)
            continue;
        lines.append(m_afd.at(i));
        // The type is the character after the nine-digit NSR; only types 2 to 5 are counted for
        // the trailer.
        const int type = m_afd.at(i).mid(9, 1).toInt();
        if (type >= 2 && type <= 5)
            ++counts[type];
        // First and last follow append order, so a later clock adjustment can make first newer
        // than last.
        if (!first.isValid())
            first = m_afdTimes.at(i);
        last = m_afdTimes.at(i);
    }
    // With nothing selected the outputs are left untouched.
    if (lines.isEmpty())
        return ErroSemEventos;
    q9::records::afd::TEmpregador emp;
    emp.setIdentifierKind(QChar(m_employer.TipoDocumento));
    emp.setCnpjCpf(m_employer.Documento);
    emp.setCei(m_employer.Cei);
    emp.setCompanyName(m_employer.RazaoSocial);
    const QDateTime generated = now();
    // Device number 7 gives the identifier "Q9SIM000000000007" after the employer fields; dates of
    // the first and last events and the generation time follow.
    const QString header = QStringLiteral("000000000") + QLatin1Char('1') + emp.afdIdentifierKind()
        + q9::records::afd::AfdText::digitsField(emp.cnpjCpf(), 14)
        + emp.cei() + q9::records::afd::AfdText::nameField(emp.companyName(), 150)
        + QStringLiteral("Q9SIM%1").arg(m_numero, 12, 10, QLatin1Char('0'))
        + first.toString(QStringLiteral("ddMMyyyy")) + last.toString(QStringLiteral("ddMMyyyy"))
        + generated.toString(QStringLiteral("ddMMyyyyHHmm"));
    // Nine 9s, then four nine-digit counts for types 2 to 5, then '9': three type-3 events fill
    // the second count with "000000003".
    QString trailer = QStringLiteral("999999999");
    for (int t = 2; t <= 5; ++t)
        trailer += QString::number(counts[t]).rightJustified(9, QLatin1Char('0'));
    trailer += QLatin1Char('9');

    // Every line, the trailer included, ends in CR LF, and the whole text is encoded as CP1252.
    QString text = header + QStringLiteral("\r\n");
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    text += trailer + QStringLiteral("\r\n");
    *file = q9::core::Cp1252Codec::encode(text);
    *events = int(lines.size());
    return ErroNenhum;
}

} // namespace q9::sim
