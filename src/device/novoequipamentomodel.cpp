/*
 * Steps the new-device wizard through its pages (Welcome, Model, ComType, Details, ComMode,
 * ArqSaida, Name) and keeps the choices made on each. carrega loads free serial ports, the serial
 * numbers in use and the KV17 output configurations. avancar and voltar move between pages and
 * skip the ones that do not apply to the chosen device type and communication type. On the last
 * page, cria builds a NovoEquipamento from the collected state and hands it to CriaEquipamento.
 * The created codes are kept in m_criados.
 */
#include "device/novoequipamentomodel.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "db/tpreference.h"
#include "kernel/records.h"

namespace q9::device {

namespace {
const QString kErrorClass = QStringLiteral("NovoEquipamento");
const QString kPrefSecao = QStringLiteral("WizardNewEquip");
const QString kPrefNome = QStringLiteral("DontShowFirstPage");

// Numbers 1..ultimo without those in `fora`. Example: faixa(5, {2, 4}) → {1, 3, 5}. A value below
// 1 gives an empty list.
QList<int> faixa(int ultimo, const QList<int> &fora = {})
{
    QList<int> out;
    out.reserve(ultimo);
    for (int n = 1; n <= ultimo; ++n) {
        if (!fora.contains(n))
            out << n;
    }
    return out;
}
} // namespace

NovoEquipamentoModel::NovoEquipamentoModel(db::TdmMain &dm, Contexto contexto)
    : m_dm(dm), m_contexto(std::move(contexto))
{
    // When the context asks for it, the Welcome page is skipped and the wizard opens on the model
    // choice.
    m_pagina = m_contexto.comecarNaPagina1 ? Model : Welcome;
}

bool NovoEquipamentoModel::iniciarNaProximaPagina()
{
    return db::TPreference::ReadBool(kPrefSecao, kPrefNome);
}

void NovoEquipamentoModel::setIniciarNaProximaPagina(bool on)
{
    db::TPreference::WriteBool(kPrefSecao, kPrefNome, on);
}

bool NovoEquipamentoModel::carrega()
{
    // Only serial and RS-485 ports are looked up here, not modem ports, so a modem's port can
    // still appear as free.
    const db::ReadResult<QStringList> usadas = PortasEmUso(m_dm, {kernel::ComSerial, kernel::ComSerial485});
    const db::ReadResult<QList<int>> numeros = NumerosEmUso(m_dm, kernel::ComSerial);
    const db::QueryResult configs =
        m_dm.OpenQuery(QStringLiteral("SELECT KV17_AT_COD, KV17_ST_DESCRICAO FROM KV17 ORDER BY KV17_AT_COD"));
    // All three reads are made first. The log names the first failure in the order ports, numbers,
    // configurations, and nothing is replaced.
    if (!usadas.ok || !numeros.ok || !configs.ok) {
        core::LogError(kErrorClass, !usadas.ok ? usadas.error : !numeros.ok ? numeros.error : configs.error);
        return false;
    }
    m_portasLivres.clear();
    for (const QString &porta : m_contexto.portasSeriais) {
        if (!usadas.value.contains(porta))
            m_portasLivres << porta;
    }
    m_numerosSerialUsados = numeros.value;
    m_configuracoes.clear();
    for (int i = 0; i < configs.rowCount(); ++i)
        m_configuracoes.append({int(configs.integer(i, QStringLiteral("KV17_AT_COD"))),
                                configs.text(i, QStringLiteral("KV17_ST_DESCRICAO"))});
    return true;
}

QString NovoEquipamentoModel::textoAvancar() const
{
    return core::Translate(m_pagina == Ultima ? QStringLiteral("Concluir") : QStringLiteral("Avançar"));
}

bool NovoEquipamentoModel::tipoComHabilitado(int tipoCom) const
{
    // Concentrador and FamiliaIp devices may use only TCP/IP. USB also needs the context's
    // usbDisponivel.
    const bool relogioOuCatraca = m_tipo == TipoNovoEquip::Relogio || m_tipo == TipoNovoEquip::Catraca;
    switch (tipoCom) {
    case kernel::ComTcpIp:
        return m_tipo != TipoNovoEquip::Nenhum;
    case kernel::ComUsb:
        return relogioOuCatraca && m_contexto.usbDisponivel;
    case kernel::ComSerial:
    case kernel::ComSerial485:
    case kernel::ComModem:
    case kernel::ComGprs:
        return relogioOuCatraca;
    default:
        return false;
    }
}

QList<int> NovoEquipamentoModel::numerosDisponiveis() const
{
    switch (m_tipoCom) {
    case kernel::ComSerial:
        return faixa(kMaxNumeroSerial, m_numerosSerialUsados);
    case kernel::ComSerial485:
        // RS-485 numbers are not filtered here, because devices on a shared line are numbered per
        // port.
        return faixa(kMaxNumeroSerial);
    case kernel::ComTcpIp:
    case kernel::ComModem:
    case kernel::ComGprs:
        return faixa(kMaxNumeroRede);
    default:
        // USB offers no number list.
        return {};
    }
}

bool NovoEquipamentoModel::listaNumerosVisivel() const
{
    return m_tipoCom == kernel::ComSerial || m_contexto.showId;
}

void NovoEquipamentoModel::setDaBusca(const QString &ip, int porta, const QString &mac)
{
    // m_ipBusca remembers the address the search found. daBusca later compares it with the edited
    // IP to decide whether the found port and MAC still apply.
    m_ip = m_ipBusca = ip;
    m_portaBusca = porta;
    m_portaTcp = QString::number(porta);
    m_mac = mac;
}

QString NovoEquipamentoModel::balaoPorta(const QString &porta)
{
    // An empty field shows no balloon; detalhesValidos still blocks it.
    if (porta.trimmed().isEmpty() || PortaTcpValida(porta))
        return {};
    return core::Translate(QStringLiteral("O número da porta deve estar entre 1 e 65535"));
}

bool NovoEquipamentoModel::detalhesValidos() const
{
    switch (m_tipoCom) {
    case kernel::ComTcpIp:
        // The TCP port is checked only while its field is visible. Otherwise portaTcp falls back
        // to the search result or the default.
        return IpValido(m_ip) && (!portaTcpVisivel() || PortaTcpValida(m_portaTcp));
    case kernel::ComSerial:
        return !m_porta.isEmpty() && (!listaNumerosVisivel() || m_numero > 0) && m_velocidade >= 0;
    case kernel::ComSerial485:
        return !m_porta.isEmpty() && (!listaNumerosVisivel() || !m_numeros485.isEmpty());
    case kernel::ComModem:
        return !m_porta.isEmpty() && !m_fone.trimmed().isEmpty();
    case kernel::ComGprs:
        return PortaTcpValida(m_portaGprs);
    default:
        return true;
    }
}

bool NovoEquipamentoModel::podeAvancar() const
{
    switch (m_pagina) {
    case Welcome:
        return true;
    case Model:
        return m_tipo != TipoNovoEquip::Nenhum;
    case ComType:
        // entra sets m_tipoCom to -1 on entering ComType, so a type must be chosen again before
        // advancing.
        return m_tipoCom >= 0 && tipoComHabilitado(m_tipoCom);
    case Details:
        return detalhesValidos();
    case ComMode:
        return m_modo >= 0;
    case ArqSaida:
        return automatico() || !m_marcadas.isEmpty();
    case Name:
        return !m_nome.trimmed().isEmpty();
    }
    return false;
}

void NovoEquipamentoModel::entra(int pagina)
{
    // Re-entering a page discards its earlier choice. GPRS is kept on ComType.
    m_pagina = Pagina(pagina);
    if (m_pagina == Model)
        m_tipo = TipoNovoEquip::Nenhum;
    else if (m_pagina == ComType && m_tipoCom != kernel::ComGprs)
        m_tipoCom = -1;
}

NovoEquipamentoModel::Passo NovoEquipamentoModel::avancar()
{
    if (!podeAvancar())
        return {};
    // Only one USB device may exist. A failed query also blocks the step, with an error box
    // instead of the warning.
    if (m_pagina == ComType && m_tipoCom == kernel::ComUsb) {
        const db::ReadResult<bool> nenhum = m_dm.IsEmptyResult(
            QStringLiteral("SELECT KV01_NR_TIPOCOM FROM KV01 WHERE KV01_NR_TIPOCOM = ?"), {int(kernel::ComUsb)});
        if (!nenhum.ok || !nenhum.value) {
            core::fncMensagem(nenhum.ok ? QStringLiteral("Já existe outro equipamento USB cadastrado.")
                                        : QStringLiteral("Falha ao salvar"),
                              nenhum.ok ? core::BoxKind::WarningOk : core::BoxKind::ErrorOk);
            return {};
        }
    }
    if (m_pagina == Ultima)
        return cria();
    // A conflicting IP/port or GPRS port keeps the wizard on Details and shows the balloon.
    if (m_pagina == Details) {
        const Passo conflito = confereSaidaDetalhes();
        if (!conflito.balao.isEmpty())
            return conflito;
    }

    // Relies on the pages being numbered in wizard order. The branches below skip pages that do
    // not apply to the choices made.
    entra(m_pagina + 1);
    Passo passo;
    // IP-only types skip ComType and go straight to TCP/IP details.
    if (m_pagina == ComType && (m_tipo == TipoNovoEquip::Concentrador || m_tipo == TipoNovoEquip::FamiliaIp)) {
        m_tipoCom = kernel::ComTcpIp;
        entra(Details);
    } else if (m_pagina == Details && m_tipoCom == kernel::ComUsb) {
        m_modo = 0;
        entra(ArqSaida);
    } else if (m_pagina == Details && m_tipoCom == kernel::ComGprs) {
        passo.balao = core::Translate(
            QStringLiteral("Para maiores informações sobre o modo de comunicação via GPRS clique aqui!"));
        passo.balaoInfo = true;
    } else if (m_pagina == ComMode && m_tipoCom == kernel::ComModem) {
        entra(ArqSaida);
    }
    return passo;
}

NovoEquipamentoModel::Passo NovoEquipamentoModel::confereSaidaDetalhes()
{
    Passo passo;
    if (m_tipoCom == kernel::ComTcpIp) {
        const db::ReadResult<EquipamentoEmUso> uso = EquipamentoPorIpPorta(m_dm, m_ip, portaTcp());
        // A failed lookup shows "Falha ao salvar" as the balloon, which also blocks advancing.
        if (!uso.ok)
            passo.balao = core::Translate(QStringLiteral("Falha ao salvar"));
        else if (uso.found)
            passo.balao = TextoIpPortaEmUso(m_ip.trimmed(), QString::number(portaTcp()), uso.value.descricao);
    } else if (m_tipoCom == kernel::ComGprs) {
        const db::ReadResult<EquipamentoEmUso> uso = EquipamentoPorPortaGprs(m_dm, portaTcp());
        if (!uso.ok)
            passo.balao = core::Translate(QStringLiteral("Falha ao salvar"));
        else if (uso.found)
            passo.balao = TextoPortaGprsEmUso(QString::number(portaTcp()));
    }
    return passo;
}

void NovoEquipamentoModel::voltar()
{
    if (!podeVoltar())
        return;
    // Going back never stops on ComMode: from ArqSaida it goes to ComType, which re-entering
    // clears unless the type is GPRS.
    entra(m_pagina - 1);
    if (m_pagina == ComMode)
        entra(ComType);
    // IP-only types skip ComType on the way back too, landing on Model, which clears the type
    // choice.
    if (m_pagina == ComType && (m_tipo == TipoNovoEquip::Concentrador || m_tipo == TipoNovoEquip::FamiliaIp))
        entra(Model);
}

int NovoEquipamentoModel::modeloPorTipo() const
{
    switch (m_tipo) {
    case TipoNovoEquip::Concentrador:
        return kernel::ModeloConcentrador;
    case TipoNovoEquip::FamiliaIp:
        return kernel::ModeloSenvia;
    default:
        // Relógio and Catraca types, and any other, become a Vorn V.
        return kernel::ModeloVornV;
    }
}

bool NovoEquipamentoModel::daBusca() const
{
    // True only while the typed IP, once normalised, still matches the one the search found.
    return !m_ipBusca.isEmpty() && NormalizaIp(m_ip) == NormalizaIp(m_ipBusca);
}

// Precedence: the GPRS field, then the visible TCP field, then a positive port from a still-valid
// search, then kPortaTcpPadrao. Example: TCP with a hidden field, search port 3001 and the IP
// unchanged → 3001; after the IP is edited → the default.
int NovoEquipamentoModel::portaTcp() const
{
    if (m_tipoCom == kernel::ComGprs)
        return m_portaGprs.trimmed().toInt();
    if (m_tipoCom == kernel::ComTcpIp && portaTcpVisivel())
        return m_portaTcp.trimmed().toInt();
    if (m_tipoCom == kernel::ComTcpIp && daBusca() && m_portaBusca > 0)
        return m_portaBusca;
    return kPortaTcpPadrao;
}

NovoEquipamento NovoEquipamentoModel::montaNovoEquipamento() const
{
    NovoEquipamento n;
    n.nome = m_nome.trimmed();
    n.tipoCom = m_tipoCom;
    n.modo = m_modo >= 0 ? m_modo : 0;
    n.modelo = modeloPorTipo();
    n.catraca = m_tipo == TipoNovoEquip::Catraca;
    const int primeiro = 1;
    // When the number list is hidden, the device gets number 1. RS-485 can create several numbers
    // at once from m_numeros485.
    if (m_tipoCom == kernel::ComSerial485)
        n.numeros = listaNumerosVisivel() ? m_numeros485 : QList<int>{primeiro};
    else
        n.numeros = {listaNumerosVisivel() && m_numero > 0 ? m_numero : primeiro};
    if (m_tipoCom == kernel::ComSerial || m_tipoCom == kernel::ComSerial485 || m_tipoCom == kernel::ComModem)
        n.porta = m_porta;
    if (m_tipoCom == kernel::ComTcpIp) {
        n.ip = m_ip.trimmed();
        // The MAC is kept only when the IP is still the one the search found.
        if (daBusca())
            n.mac = m_mac;
    }
    if (m_tipoCom == kernel::ComModem)
        n.fone = m_fone.trimmed();
    if (m_tipoCom == kernel::ComSerial || m_tipoCom == kernel::ComSerial485)
        n.velocidade = qMax(m_velocidade, 0);
    n.portaTcp = portaTcp();
    // ICMP stays on unless the TCP port field is visible and the user turned ICMP off.
    n.icmp = !(portaTcpVisivel() && m_icmpDesativado);
    // Automatic output leaves configuracoesSaida as default-constructed. Otherwise the marked KV17
    // configurations are passed.
    if (!automatico())
        n.configuracoesSaida = m_marcadas;
    return n;
}

NovoEquipamentoModel::Passo NovoEquipamentoModel::cria()
{
    const NovoEquipamento novo = montaNovoEquipamento();
    // A single call creates every requested number. The codes it returns are kept for the caller
    // after concluido.
    const db::ReadResult<QList<int>> criados = CriaEquipamento(m_dm, novo);
    Passo passo;
    // Failure is logged under the device name and shown as an error box, and falhou tells the
    // wizard to stay open.
    if (!criados.ok) {
        core::LogError(kErrorClass, criados.error, novo.nome);
        core::fncMensagem(QStringLiteral("Falha ao salvar"), core::BoxKind::ErrorOk);
        passo.falhou = true;
        return passo;
    }
    m_criados = criados.value;
    passo.concluido = true;
    return passo;
}

} // namespace q9::device
