#pragma once

#include "device/comdetalhes.h"
#include "device/criaequipamento.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace q9::db {
class TdmMain;
}

namespace q9::device {

// The kind buttons of the new-device wizard.
enum class TipoNovoEquip { Nenhum = -1, Relogio = 0, Catraca = 1, Concentrador = 2, FamiliaIp = 3 };

// The rules of the new-device wizard: page order and skips, when "Avançar"
// is enabled, the conflicts checked on leaving a page and what is created at
// the end. The window only shows the model's state and forwards input.
class NovoEquipamentoModel
{
public:
    enum Pagina { Welcome = 0, Model, ComType, Details, ComMode, ArqSaida, Name, Ultima = Name };

    struct Configuracao
    {
        int codigo = 0;
        QString descricao;
    };

    // What the window gathers before the wizard opens.
    struct Contexto
    {
        bool advancedMode = false;
        bool showId = false;
        bool usbDisponivel = true;
        QStringList portasSeriais;    // the device library's list
        bool comecarNaPagina1 = false; // "Iniciar na próxima página"
    };

    // What one press of "Avançar" led to.
    struct Passo
    {
        bool concluido = false; // devices created: close the wizard
        bool falhou = false;    // creation failed (reported already)
        QString balao;          // a balloon to show beside the page for 10 s
        bool balaoInfo = false; // information balloon (the GPRS hint) rather than a warning
    };

    static constexpr int kMaxNome = 20;
    static constexpr int kSegundosBalao = 10;

    NovoEquipamentoModel(db::TdmMain &dm, Contexto contexto);

    // Free serial ports and output configurations; false (logged) on a database error.
    bool carrega();

    // The preference behind "Iniciar na próxima página".
    static bool iniciarNaProximaPagina();
    static void setIniciarNaProximaPagina(bool on);

    Pagina pagina() const { return m_pagina; }
    bool podeAvancar() const;
    bool podeVoltar() const { return m_pagina != Welcome; }
    QString textoAvancar() const; // translated
    Passo avancar();
    void voltar();

    // Page 1
    void setTipo(TipoNovoEquip tipo) { m_tipo = tipo; }
    TipoNovoEquip tipo() const { return m_tipo; }

    // Page 2 (communication types as stored: kernel::TipoComunicacao)
    bool tipoComHabilitado(int tipoCom) const;
    void setTipoCom(int tipoCom) { m_tipoCom = tipoCom; }
    int tipoCom() const { return m_tipoCom; }

    // Page 3
    const QStringList &portasSeriais() const { return m_portasLivres; } // also the modem ports
    QList<int> numerosDisponiveis() const;
    bool listaNumerosVisivel() const;
    bool portaTcpVisivel() const { return m_contexto.advancedMode; } // and the ICMP check box
    void setPorta(const QString &porta) { m_porta = porta; }
    void setNumero(int numero) { m_numero = numero; }
    void setNumeros485(const QList<int> &numeros) { m_numeros485 = numeros; }
    void setVelocidade(int codigo) { m_velocidade = codigo; }
    void setIp(const QString &ip) { m_ip = ip; }
    void setPortaTcp(const QString &porta) { m_portaTcp = porta; }
    void setIcmpDesativado(bool on) { m_icmpDesativado = on; }
    void setFone(const QString &fone) { m_fone = fone; }
    void setPortaGprs(const QString &porta) { m_portaGprs = porta; }
    // From the device search: IP and TCP port, and the MAC, which is written
    // only while the IP is still the one found.
    void setDaBusca(const QString &ip, int porta, const QString &mac);
    // The balloon for the GPRS or TcpIP port field as typed, empty when none is due.
    QString balaoPortaGprs() const { return balaoPorta(m_portaGprs); }
    QString balaoPortaTcp() const { return balaoPorta(m_portaTcp); }

    // Page 4
    void setModo(int modo) { m_modo = modo; }
    int modo() const { return m_modo; }

    // Page 5
    const QList<Configuracao> &configuracoes() const { return m_configuracoes; }
    bool escolhaManualHabilitada() const { return !m_configuracoes.isEmpty(); }
    void setAutomatico(bool on) { m_automatico = on; }
    bool automatico() const { return m_automatico || !escolhaManualHabilitada(); }
    void setConfiguracoesMarcadas(const QList<int> &codigos) { m_marcadas = codigos; }

    // Page 6
    void setNome(const QString &nome) { m_nome = nome.left(kMaxNome); }

    // What CriaEquipamento receives, and the devices it created.
    NovoEquipamento montaNovoEquipamento() const;
    const QList<int> &criados() const { return m_criados; }

private:
    static QString balaoPorta(const QString &porta);
    void entra(int pagina);
    int modeloPorTipo() const;
    int portaTcp() const;
    bool daBusca() const; // the IP is still the one the search found
    bool detalhesValidos() const;
    Passo confereSaidaDetalhes();
    Passo cria();

    db::TdmMain &m_dm;
    Contexto m_contexto;
    Pagina m_pagina = Welcome;
    QStringList m_portasLivres;
    QList<int> m_numerosSerialUsados;
    QList<Configuracao> m_configuracoes;

    TipoNovoEquip m_tipo = TipoNovoEquip::Nenhum;
    int m_tipoCom = -1;
    QString m_porta;
    int m_numero = 0;
    QList<int> m_numeros485;
    int m_velocidade = -1;
    QString m_ip;
    QString m_portaTcp = QString::number(kPortaTcpPadrao);
    bool m_icmpDesativado = false;
    QString m_fone;
    QString m_portaGprs;
    QString m_ipBusca;
    QString m_mac;
    int m_portaBusca = 0;
    int m_modo = -1;
    bool m_automatico = true;
    QList<int> m_marcadas;
    QString m_nome;
    QList<int> m_criados;
};

} // namespace q9::device
