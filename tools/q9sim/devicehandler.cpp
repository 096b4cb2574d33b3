#include "devicehandler.h"

#include "kernel/modeltable.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"

namespace q9::sim {

using namespace q9::kernel::protocol;

namespace {

// Event lines (types 2-5) in a block of AFD text.
int eventsIn(const QByteArray &block)
{
    int n = 0;
    for (const QByteArray &line : block.split('\n')) {
        if (line.size() >= 10 && line.at(9) >= '2' && line.at(9) <= '5')
            ++n;
    }
    return n;
}

} // namespace

Frame DeviceHandler::handle(const Frame &request)
{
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
    if (image.size() != ModelTable::memoria(memory.configuracao().Expansion))
        return ErroImagemIncompativel;
    PayloadReader r(image);
    quint32 n = 0;
    r(n);
    if (!r.ok() || n > quint32(image.size() - 4))
        return ErroParametro;
    QList<SRegistro> records;
    if (!unpack(qUncompress(image.mid(4, n)), records))
        return ErroParametro;
    return memory.restoreRecords(records);
}

int DeviceHandler::dispatch(quint16 opcode, const QByteArray &in, QByteArray *out)
{
    DeviceMemory &m = m_memory;
    switch (Opcode(opcode)) {
    case Opcode::Hello: {
        quint8 version = 0;
        if (!unpack(in, version))
            return ErroParametro;
        *out = pack(kProtocolVersion, m.modelo(), m.configuracao().Firmware);
        return version == kProtocolVersion ? ErroNenhum : ErroVersaoProtocolo;
    }
    case Opcode::Ping:
        return ErroNenhum;
    case Opcode::AlteraVelocidade: {
        int code = 0;
        if (!unpack(in, code) || code < 0 || code > 3)
            return ErroParametro;
        m_speed = code;
        return ErroNenhum;
    }
    case Opcode::DetectaVelocidade:
        *out = pack(m_speed);
        return ErroNenhum;
    case Opcode::IniciaOperacao:
        m_busy = true;
        return ErroNenhum;
    case Opcode::FinalizaOperacao:
        m_busy = false;
        return ErroNenhum;

    case Opcode::EnviaBip: {
        int kind = 0;
        return unpack(in, kind) && (kind == 0 || kind == 1) ? ErroNenhum : ErroParametro;
    }
    case Opcode::EnviaDataHora: {
        QDateTime when;
        return unpack(in, when) ? m.EnviaDataHora(when) : ErroParametro;
    }
    case Opcode::EnviaDataHoraVerao: {
        SDataHora dh;
        return unpack(in, dh) ? m.EnviaDataHoraVerao(dh) : ErroParametro;
    }
    case Opcode::RecebeDataHora:
        *out = pack(m.RecebeDataHora());
        return ErroNenhum;
    case Opcode::RecebeStatusCatraca:
        *out = pack(m.statusCatraca());
        return ErroNenhum;
    case Opcode::EnviaStatusCatraca: {
        SStatusCatraca s;
        return unpack(in, s) ? m.EnviaStatusCatraca(s) : ErroParametro;
    }
    case Opcode::EnviaControlador: {
        int n = 0;
        SControlador c;
        return unpack(in, n, c) ? m.EnviaControlador(n, c) : ErroParametro;
    }
    case Opcode::RecebeControlador: {
        int n = 0;
        SControlador c;
        if (!unpack(in, n))
            return ErroParametro;
        const int rc = m.RecebeControlador(n, &c);
        if (rc == ErroNenhum)
            *out = pack(c);
        return rc;
    }
    case Opcode::EnviaInterface: {
        int n = 0;
        SCodigosSeguranca c;
        return unpack(in, n, c) ? m.EnviaInterface(n, c) : ErroParametro;
    }
    case Opcode::RecebeInterface: {
        int n = 0;
        SCodigosSeguranca c;
        if (!unpack(in, n))
            return ErroParametro;
        const int rc = m.RecebeInterface(n, &c);
        if (rc == ErroNenhum)
            *out = pack(c);
        return rc;
    }
    case Opcode::AcionaRele: {
        int n = 0, times = 0;
        return unpack(in, n, times) ? m.AcionaRele(n, times) : ErroParametro;
    }

    case Opcode::QuantidadeRegistros:
        *out = pack(m.QuantidadeRegistros());
        return ErroNenhum;
    case Opcode::VerificaRegistros:
        *out = pack(m.QuantidadeRegistros());
        return ErroNenhum;
    case Opcode::VerificaRegistrosCatraca: {
        int turns = 0;
        for (const SRegistro &r : m.registros())
            turns += r.Flag == 4 ? 1 : 0;
        *out = pack(turns);
        return ErroNenhum;
    }
    case Opcode::RecebePacote: {
        int max = 0;
        if (!unpack(in, max))
            return ErroParametro;
        *out = pack(m.RecebePacote(max));
        return ErroNenhum;
    }
    case Opcode::ApagaPacote: {
        quint64 last = 0;
        return unpack(in, last) ? m.ApagaPacote(last) : ErroParametro;
    }
    case Opcode::RecuperaRegistros:
        return m.RecuperaRegistros();
    case Opcode::AfdInicio: {
        bool filtered = false;
        QDateTime start;
        if (!unpack(in, filtered, start))
            return ErroParametro;
        int events = 0;
        const int rc = m.afdFile(filtered, start, &m_afd, &events);
        if (rc != ErroNenhum) {
            m_afd.clear();
            return rc;
        }
        *out = pack(qint64(m_afd.size()));
        return ErroNenhum;
    }
    case Opcode::AfdBloco: {
        qint64 offset = 0;
        if (!unpack(in, offset) || offset < 0 || offset > m_afd.size())
            return ErroParametro;
        if (m_afd.isEmpty())
            return ErroColetaCancelada;
        qsizetype end = std::min<qsizetype>(m_afd.size(), offset + kAfdBlock);
        const qsizetype lineEnd = m_afd.lastIndexOf('\n', end - 1);
        if (end < m_afd.size() && lineEnd >= offset)
            end = lineEnd + 1;
        const QByteArray block = m_afd.mid(offset, end - offset);
        const bool last = end >= m_afd.size();
        *out = pack(block, eventsIn(block), last);
        if (last)
            m_afd.clear();
        return ErroNenhum;
    }
    case Opcode::AbortaColeta:
        m_afd.clear();
        return ErroNenhum;
    case Opcode::BackupCartucho:
    case Opcode::BackupUsb: {
        bool fits = false;
        const QByteArray image = cartridgeImage(m, &fits);
        if (!fits)
            return ErroMemoriaInsuficiente;
        *out = pack(image);
        return ErroNenhum;
    }
    case Opcode::RestauraUsb: {
        QByteArray image;
        return unpack(in, image) ? restoreImage(m, image) : ErroParametro;
    }

    case Opcode::RecebeFormato:
        *out = pack(m.formato());
        return ErroNenhum;
    case Opcode::FormataEquipamento: {
        SFormato f;
        return unpack(in, f) ? m.FormataEquipamento(f) : ErroParametro;
    }
    case Opcode::RecebeConfiguracao:
        *out = pack(m.configuracao());
        return ErroNenhum;
    case Opcode::EnviaConfiguracao: {
        SConfiguracao c;
        return unpack(in, c) ? m.EnviaConfiguracao(c) : ErroParametro;
    }
    case Opcode::RecebeConfigBio:
        *out = pack(m.configBio());
        return ErroNenhum;
    case Opcode::EnviaConfigBio: {
        SConfigBio c;
        return unpack(in, c) ? m.EnviaConfigBio(c) : ErroParametro;
    }
    case Opcode::RecebeConfigBioEx:
        *out = pack(m.configBioEx());
        return ErroNenhum;
    case Opcode::EnviaConfigBioEx: {
        SConfigBioEx c;
        if (!unpack(in, c))
            return ErroParametro;
        m.EnviaConfigBioEx(c);
        return ErroNenhum;
    }
    case Opcode::EnviaEmpregador: {
        SEmpregador e;
        return unpack(in, e) ? m.EnviaEmpregador(e) : ErroParametro;
    }
    case Opcode::RecebeEmpregador:
        *out = pack(m.empregador());
        return ErroNenhum;

    case Opcode::EnviaListaAcesso: {
        QList<SItemAcesso> l;
        return unpack(in, l) ? m.EnviaListaAcesso(l) : ErroParametro;
    }
    case Opcode::RecebeListaAcesso:
        *out = pack(m.listaAcesso());
        return ErroNenhum;
    case Opcode::EnviaPeriodos: {
        QList<SPeriodo> l;
        return unpack(in, l) ? m.EnviaPeriodos(l) : ErroParametro;
    }
    case Opcode::RecebePeriodos:
        *out = pack(m.periodos());
        return ErroNenhum;
    case Opcode::EnviaHorarios: {
        QList<QString> h;
        QList<SEscala> e;
        return unpack(in, h, e) ? m.EnviaHorarios(h, e) : ErroParametro;
    }
    case Opcode::RecebeHorarios:
        *out = pack(QList<QString>(m.horarios()), m.escalas());
        return ErroNenhum;
    case Opcode::EnviaAcionamentos: {
        QList<SAcionamento> l;
        return unpack(in, l) ? m.EnviaAcionamentos(l) : ErroParametro;
    }
    case Opcode::RecebeAcionamentos:
        *out = pack(m.acionamentos());
        return ErroNenhum;
    case Opcode::EnviaFuncoes: {
        QList<SFuncao> l;
        return unpack(in, l) ? m.EnviaFuncoes(l) : ErroParametro;
    }
    case Opcode::RecebeFuncoes:
        *out = pack(m.funcoes());
        return ErroNenhum;
    case Opcode::EnviaFuncoesEsp: {
        QList<SUsuarioFuncoesEsp> l;
        return unpack(in, l) ? m.EnviaFuncoesEsp(l) : ErroParametro;
    }
    case Opcode::RecebeFuncoesEsp:
        *out = pack(m.funcoesEsp());
        return ErroNenhum;
    case Opcode::EnviaFeriados: {
        QList<QDate> l;
        return unpack(in, l) ? m.EnviaFeriados(l) : ErroParametro;
    }
    case Opcode::RecebeFeriados:
        *out = pack(m.feriados());
        return ErroNenhum;
    case Opcode::EnviaMsgPadrao: {
        SMsgPadrao p;
        if (!unpack(in, p))
            return ErroParametro;
        m.EnviaMsgPadrao(p);
        return ErroNenhum;
    }
    case Opcode::RecebeMsgPadrao:
        *out = pack(m.msgPadrao());
        return ErroNenhum;
    case Opcode::EnviaMsgEspecificas: {
        QList<SMsgEspecifica> l;
        return unpack(in, l) ? m.EnviaMsgEspecificas(l) : ErroParametro;
    }
    case Opcode::RecebeMsgEspecificas:
        *out = pack(m.msgEspecificas());
        return ErroNenhum;
    case Opcode::EnviaUsuario: {
        SUsuarioEquipamento u;
        if (!unpack(in, u))
            return ErroParametro;
        QString refusal;
        const int rc = m.EnviaUsuario(u, &refusal);
        if (rc == ErroUsuarioRecusado)
            *out = pack(refusal);
        return rc;
    }
    case Opcode::RecebeUsuarios:
        *out = pack(m.usuarios());
        return ErroNenhum;

    case Opcode::DefineCapacidadeLista: {
        int n = 0;
        if (!unpack(in, n) || n < 0)
            return ErroParametro;
        m.DefineCapacidadeLista(n);
        return ErroNenhum;
    }
    case Opcode::EspacoDisponivelBio:
        *out = pack(m.EspacoDisponivelBio());
        return ErroNenhum;
    case Opcode::QuantidadeUsuariosBio:
        *out = pack(m.QuantidadeUsuariosBio());
        return ErroNenhum;
    case Opcode::ListaUsuariosBio:
        *out = pack(m.listaUsuariosBio());
        return ErroNenhum;
    case Opcode::RecebeUsuarioBio: {
        QString key;
        if (!unpack(in, key))
            return ErroParametro;
        const auto u = m.RecebeUsuarioBio(key);
        *out = pack(u.has_value(), u.value_or(SUsuarioBioEx{}));
        return ErroNenhum;
    }
    case Opcode::RecebeTemplate: {
        QString key;
        STemplateQ9 t;
        if (!unpack(in, key))
            return ErroParametro;
        const int rc = m.RecebeTemplate(key, &t);
        if (rc == ErroNenhum)
            *out = pack(t);
        return rc;
    }
    case Opcode::EnviaTemplate: {
        STemplateQ9 t;
        return unpack(in, t) ? m.EnviaTemplate(t) : ErroParametro;
    }
    case Opcode::EnviaUsuarioBio: {
        bool first = false;
        if (!unpack(in, first))
            return ErroParametro;
        SUsuarioBioEx u;
        const bool more = m.EnviaUsuarioBio(first, &u);
        *out = pack(more, u);
        return ErroNenhum;
    }
    case Opcode::ApagaUsuarioBio: {
        QString key;
        bool master = false;
        return unpack(in, key, master) ? m.ApagaUsuarioBio(key, master) : ErroParametro;
    }
    case Opcode::ApagaTodosUsuariosBio:
        m.ApagaTodosUsuariosBio();
        return ErroNenhum;

    default:
        return ErroNaoSuportado;
    }
}

} // namespace q9::sim
