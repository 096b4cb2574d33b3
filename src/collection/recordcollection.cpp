#include "collection/recordcollection.h"

#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "kernel/errorcodes.h"
#include "kernel/modeltable.h"
#include "operations/onlinedemand.h"
#include "kernel/tkernel.h"
#include "records/tpersistregs.h"

#include <QRegularExpression>

namespace q9::collection {

namespace {

// How long a packet waits, at most, for online requests before it is stored.
constexpr std::chrono::milliseconds kCedeOnline{50};

// Fills each "%d" or "%s" of a translated text in turn.
QString preenche(const QString &text, const QStringList &values)
{
    static const QRegularExpression slot(QStringLiteral("%[ds]"));
    QString out;
    qsizetype from = 0;
    int next = 0;
    QRegularExpressionMatchIterator it = slot.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        out += next < values.size() ? values.at(next++) : m.captured();
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

QString tr(const char *text, const QStringList &values = {})
{
    return preenche(core::Translate(QString::fromUtf8(text)), values);
}

QString n(qint64 value)
{
    return QString::number(value);
}

} // namespace

RecordCollection::RecordCollection(kernel::TKernel &kernel, db::TdmMain &dm,
                                   const device::TThreadData &device,
                                   const db::Q9OptionsData &options, bool agendada)
    : m_kernel(kernel), m_dm(dm), m_device(device), m_options(options), m_agendada(agendada),
      m_ti(device.threadIndex)
{
}

QString RecordCollection::TextoFalha(int estado)
{
    const char *what = nullptr;
    switch (estado) {
    case ColetaFalhaQuantidade: what = "verificar quantidade de registros"; break;
    case ColetaFalhaPacote: what = "receber pacote de registros"; break;
    case ColetaFalhaGravacao: what = "gravar registros"; break;
    case ColetaFalhaExclusao: what = "excluir pacote"; break;
    case ColetaBancoIndisponivel: what = "banco indisponível"; break;
    case ColetaOnline: return tr("Coleta foi agendada por solicitação Online");
    default: return tr("Falha desconhecida ao coletar");
    }
    return tr("Falha ao %s", {tr(what)});
}

void RecordCollection::status(const QString &text)
{
    // After the user's abort no status text is shown any more.
    if (!abortada() && m_callbacks.status)
        m_callbacks.status(text);
}

void RecordCollection::selecionaLinha()
{
    if (m_device.commType == kernel::ComSerial485)
        m_kernel.SelecionaNumero485(m_ti, m_device.number);
}

CollectionOutcome RecordCollection::Executa()
{
    CollectionOutcome out;
    if (m_ti < 0) {
        // No channel (device inactive): nothing to talk to.
        m_device.flags->collecting = false;
        out.estado = ColetaFalhaQuantidade;
        relatorio(out);
        return out;
    }
    m_kernel.IniciaOperacao(m_ti);
    int reinicios = 0;
    for (;;) {
        out.estado = UmaPassagem();
        ++out.passes;
        if (out.estado != ColetaReiniciar)
            break;
        // The user's abort comes before another start; and a device that keeps
        // asking to start over is given up after a few tries.
        if (abortada())
            break;
        if (++reinicios > kMaxReinicios) {
            core::LogError(QStringLiteral("TfrmColetaOff"), TextoFalha(ColetaFalhaPacote),
                           QStringLiteral("%1: restart asked %2 times").arg(m_device.description).arg(reinicios));
            out.estado = ColetaFalhaPacote;
            break;
        }
    }
    m_kernel.FinalizaOperacao(m_ti);
    if (m_agendada && m_device.commType == kernel::ComModem)
        m_kernel.DefineConectado(m_ti, false);
    out.abortada = abortada();
    out.coletados = m_coletados;
    out.restantes = m_restantes;
    relatorio(out);
    return out;
}

bool RecordCollection::Contagem(int &pacotes)
{
    pacotes = 0;
    int quantidade = 0;
    if (m_device.commType == kernel::ComUsb) {
        status(tr("Verificando existência de registros..."));
        if (!m_kernel.VerificaRegistros(m_ti, quantidade))
            return false;
        pacotes = quantidade != 0 ? 1 : 0;
        return true;
    }
    const int porPacote = kernel::ModelTable::registrosPorPacote(m_device.configuration.Modelo);
    for (int tentativa = 1; tentativa <= 2; ++tentativa) {
        status(tr("Recebendo quantidade de registros (%d° Tentativa)... ", {n(tentativa)}));
        if (!podeSeguir())
            return false;
        if (m_kernel.QuantidadeRegistros(m_ti, quantidade) && m_kernel.UltimoErro(m_ti) == 0) {
            m_restantes = quantidade;
            pacotes = (quantidade + porPacote - 1) / porPacote;
            return true;
        }
    }
    return false;
}

int RecordCollection::UmaPassagem()
{
    const std::shared_ptr<device::DeviceRunFlags> flags = m_device.flags;
    flags->mayProceed = true;
    flags->collecting = true;
    int estado = ColetaSucesso;
    try {
        selecionaLinha();
        const bool usb = m_device.commType == kernel::ComUsb;
        int pacotes = 0;
        if (!Contagem(pacotes))
            estado = podeSeguir() ? ColetaFalhaQuantidade : ColetaOnline;
        else if (pacotes == 0)
            estado = ColetaSemRegistros;

        for (int indice = 0; estado == ColetaSucesso && indice < pacotes; ++indice) {
            if (m_callbacks.pacotes)
                m_callbacks.pacotes(indice, pacotes);
            status(usb ? tr("Verificando cartucho...")
                       : tr("Recebendo %d de %d pacotes...", {n(indice + 1), n(pacotes)}));

            bool reiniciar = false;
            for (int tentativa = 0; tentativa < 3; ++tentativa) {
                if (!podeSeguir()) {
                    estado = ColetaOnline;
                    break;
                }
                estado = ColetaFalhaPacote;
                if (m_kernel.RecebePacote(m_ti)) {
                    estado = ColetaSucesso;
                    break;
                }
                if (m_kernel.UltimoErro(m_ti) == kernel::ErroReiniciarColeta) {
                    reiniciar = true;
                    estado = ColetaReiniciar;
                    break;
                }
            }
            if (estado == ColetaSucesso && !podeSeguir())
                estado = ColetaOnline;
            // Nothing was received on a restart: no packet to read or delete.
            if (estado != ColetaSucesso)
                break;

            records::TRegList list;
            const int quantidade = m_kernel.QuantidadeRegistrosPacote(m_ti);
            status(tr("Transferindo %d registros...", {n(quantidade)}));
            kernel::SRegistro registro;
            while (m_kernel.ProximoRegistro(m_ti, registro)) {
                records::TMarcacao punch;
                punch.Registro = registro;
                punch.NumeroEquipamento = m_device.number;
                punch.Catraca = m_device.fncCatraca();
                list << records::TRegClass(punch);
                if (!podeSeguir()) {
                    estado = ColetaOnline;
                    break;
                }
            }
            // A packet read in part is neither stored nor deleted: it comes whole next time.
            if (estado != ColetaSucesso)
                break;

            estado = GravaPacote(list);
            if (estado != ColetaSucesso)
                break;

            if (usb) {
                m_coletados += int(list.size());   // a cartridge is never emptied
            } else {
                status(tr("Apagando registros..."));
                for (int tentativa = 0; tentativa < 4; ++tentativa) {
                    if (!podeSeguir()) {
                        estado = ColetaOnline;
                        break;
                    }
                    estado = ColetaFalhaExclusao;
                    if (m_kernel.ApagaPacote(m_ti) || m_kernel.UltimoErro(m_ti) == kernel::ErroPacoteJaApagado) {
                        estado = ColetaSucesso;
                        m_coletados += int(list.size());
                        break;
                    }
                }
                if (estado != ColetaSucesso)
                    break;
                int restantes = 0;
                for (int tentativa = 0; tentativa < 4; ++tentativa) {
                    if (!podeSeguir()) {
                        estado = ColetaOnline;
                        break;
                    }
                    estado = ColetaFalhaQuantidade;
                    if (m_kernel.QuantidadeRegistros(m_ti, restantes) && m_kernel.UltimoErro(m_ti) == 0) {
                        m_restantes = restantes;
                        estado = ColetaSucesso;
                        break;
                    }
                }
            }
            if (reiniciar) {
                estado = ColetaReiniciar;
                break;
            }
            if (estado == ColetaSucesso && !podeSeguir())
                estado = ColetaOnline;
            if (abortada())
                break;
        }
    } catch (const std::exception &e) {
        core::LogError(QStringLiteral("TfrmColetaOff"), QString::fromLocal8Bit(e.what()),
                       m_device.description);
        estado = -1;
    }
    flags->collecting = false;
    return estado;
}

int RecordCollection::GravaPacote(const records::TRegList &list)
{
    if (list.isEmpty())
        return ColetaSucesso;
    if (!m_dm.IsConnected())
        return ColetaBancoIndisponivel;
    const QString count = n(list.size());
    status(tr("Descriptografando %d registros...", {count}));
    if (m_options.GravaBanco)
        status(tr("Gravando %d registros em banco...", {count}));
    if (m_options.GravaTxt)
        status(tr("Gravando %d registros em arquivo de saída...", {count}));

    // Online requests waiting now write to the same tables and disk; their
    // answers are due within the devices' time-out, this packet is not.
    operations::OnlineDemand::yield(kCedeOnline);
    records::TPersistRegs persist(m_device.code);
    persist.SetList(list);
    persist.SetOptions(m_options);
    if (m_callbacks.gravacao)
        persist.SetProgress([this](int count, int index) { m_callbacks.gravacao(index, count); });
    const records::PersistResult stored = persist.Persist(m_dm);
    const auto balao = [this](const QString &text, core::BalloonKind kind, int seconds) {
        if (m_callbacks.balao)
            m_callbacks.balao(m_device.description, text, kind, seconds);
    };
    const QString verLista = tr("\rClique aqui para exibir a lista de Arquivos de Saída.");
    for (const QString &message : stored.messages)
        balao(message + verLista, core::BalloonKind::Warning, 30);
    if (stored)
        return ColetaSucesso;
    switch (stored.failure) {
    case records::PersistFailure::Database:
        return ColetaBancoIndisponivel;
    case records::PersistFailure::NoOutputConfig:
        balao(tr("O Equipamento: ") + m_device.description + tr(", não possue um arquivo de saída"),
              core::BalloonKind::Warning, 10);
        return ColetaFalhaGravacao;
    default:
        balao(stored.error + verLista, core::BalloonKind::Error, 30);
        return ColetaFalhaGravacao;
    }
}

void RecordCollection::relatorio(CollectionOutcome &out) const
{
    const QString prefixo = m_device.description + QStringLiteral(" / ");
    const auto linha = [&out](const QString &text, CorRelatorio cor) { out.log << CollectionOutcome::Linha{text, cor}; };
    if (out.abortada) {
        linha(prefixo + tr("Coleta Interrompida pelo usuário"), CorRelatorio::Vermelho);
        return;
    }
    switch (out.estado) {
    case ColetaSucesso:
        linha(prefixo + tr("Coleta concluída com sucesso"), CorRelatorio::Azul);
        return;
    case ColetaSemRegistros:
        linha(prefixo + tr("Sem registros"), CorRelatorio::Azul);
        out.statusPrincipal = tr("Nenhum registro encontrado");
        return;
    case ColetaReiniciar:
        return;
    case ColetaBancoIndisponivel:
        break;
    default:
        out.reagendarMinutos = m_agendada ? 5 : 1;
        linha(prefixo + (m_agendada ? tr("A coleta foi reagendada em 5 minutos")
                                    : tr("A coleta será executada em 1 minuto")),
              CorRelatorio::Preto);
        out.statusPainel = tr("Coleta reagendada");
        break;
    }
    if (out.estado == ColetaOnline)
        m_device.flags->mayProceed = true;
    linha(prefixo + TextoFalha(out.estado), CorRelatorio::Vermelho);
    out.statusPainel = tr("Falha ao coletar registros");
}

} // namespace q9::collection
