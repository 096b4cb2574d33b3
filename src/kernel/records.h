#pragma once

// Value records exchanged with the device library. Texts are QString, the
// 16-bit booleans of the original packed records are plain bool, dates and
// times are Qt types. Every record travels on the wire through
// protocol/payload.h; the field order there is the order below.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <array>
#include <cstdint>

namespace q9::kernel {

// Communication types (KV01_NR_TIPOCOM).
enum TipoComunicacao : int {
    ComSerial = 0,
    ComTcpIp = 1,   // also Zigbee
    ComUsb = 2,     // removable cartridge: a folder of files
    ComModem = 3,
    ComSerial485 = 4,
    ComGprs = 5,
};

// Model codes (KV01_NR_MODELO).
enum Modelo : int {
    ModeloVornI = 0,
    ModeloVornII = 1,
    ModeloVornIII = 2,
    ModeloAfd = 3,          // keeps an AFD and event records
    ModeloVornV = 4,
    Modelo5 = 5,
    ModeloSenvia = 6,       // IP access device
    ModeloConcentrador = 7, // 8 controllers
    ModeloPravo = 8,        // IP access device with security codes
};

// ---- Channel -------------------------------------------------------------

struct SComTcpip {
    QString IP;
    int Porta = 0;
    QString MAC;
    bool operator==(const SComTcpip &) const = default;
};

struct SComSerial {
    int Numero = 0;     // device number on the line (RS-485), 1 for TCP
    QString Porta;      // port name, e.g. "/dev/ttyS0"
    int Velocidade = 0; // speed code 0-3
    bool operator==(const SComSerial &) const = default;
};

struct SComModem {
    QString Telefone;
    QString Porta;
    bool operator==(const SComModem &) const = default;
};

// What AdicionaEquipamento needs to open a channel.
struct SComConfig {
    SComTcpip Tcpip;
    SComSerial Serial;
    int Modo = 0;
    SComModem Modem;
    int TipoComunicacao = ComTcpIp;
    int PortaTcp = 0;
    bool Catraca = false;
    bool operator==(const SComConfig &) const = default;
};

// ---- Configuration -------------------------------------------------------

struct SRele {
    int Status = 0;
    int NaNf = 0;
    int Tempo = 1;
    bool operator==(const SRele &) const = default;
};

struct SConfigBarCode {
    bool PadraoD = false;
    bool Letras = false;
    bool PadraoLivre = false;
    bool DigitosAuto = false;
    bool PadraoT = false;
    bool HideSel = false;
    QString ArquivoPadraoT;
    bool operator==(const SConfigBarCode &) const = default;
};

struct SSensor {
    bool Ativo = false;
    bool Porta = false;
    bool Botao = false;
    std::array<bool, 5> Rele{};
    bool operator==(const SSensor &) const = default;
};

struct SConfiguracao {
    QString Firmware;
    int Modelo = 0;
    bool Expansion = false;
    int Modo = 0;
    int Teclado = 0;
    std::array<SRele, 5> Rele{};
    int Leitor1 = 0;
    int Leitor2 = 0;
    int Leitor3 = 0;
    int NivelAcesso = 0;
    SConfigBarCode BarCode;
    int NumDigitos = 0;
    int RevistaTipo = 0;
    int RevistaPerc = 5;
    bool SenhaAtiva = false;
    QString Senha = QStringLiteral("00000");
    QString Digitos;                  // SDigitos
    std::array<QString, 5> Empresas;  // SEmpresas
    int Biometria = -1;
    int CtrlAcesso = 0;
    int CtrlGravacao = 0;
    bool AtivaMaster = false;
    bool Sinaliza50Per = false;
    bool PassRequired = false;
    bool Catraca = false;
    bool CatracaInv = false;
    bool CatracaDupla = false;
    int ToquesAtend = 0;
    bool TrataBloqueio = false;
    bool ServerMatch = false;
    bool FuncsEspec = false;
    bool CatBioLibAmbos = false;
    bool Visitante = false;
    bool Touch = false;
    int AutoOn = 0;
    bool Digitais11 = false;
    bool LeitorNotVerifDig = false;
    int Reservado = 0;                // travels as received
    bool Apb = false;
    bool ApbModoEntSai = false;
    int ApbTempo = 0;
    SSensor Sensor1;
    SSensor Sensor2;
    bool AutoOff = false;
    int AutoOffTempo = 0;
    QString Ctrls;
    bool Tarvik = false;
    bool Faixa = false;
    int ProcOnlineTimeout = 5;
    int LatenciaOffline = 1;
    bool operator==(const SConfiguracao &) const = default;
};

// Biometric settings of types 0 and 1.
struct SConfigBio {
    int NivelVerif = 0;
    int NivelIdent = 0;
    int QualCad = 30;
    int QualVerif = 10;
    int HighSecurity = 0;
    int SmartCapture = 0;
    int Brightness = 16;
    int Gain = 0;
    bool operator==(const SConfigBio &) const = default;
};

// Biometric settings of type 3.
struct SConfigBioEx {
    int NivelVerif = 80;
    int FastMode = 54;
    int QualCadastro = 49;
    int Sensitivity = 55;
    bool InDoor = true;
    bool operator==(const SConfigBioEx &) const = default;
};

// ---- Master data ---------------------------------------------------------

struct SEmpregador {
    int TipoDocumento = 49; // '1' CPF, '2' CNPJ
    QString Documento;
    QString Cei;
    QString RazaoSocial;
    QString Local;
    bool operator==(const SEmpregador &) const = default;
};

enum OperacaoUsuario : int { OperacaoInclusao = 0, OperacaoAlteracao = 1, OperacaoExclusao = 2 };

struct SUsuarioEquipamento {
    QString Matriculas; // "ref1;ref2;badge"
    QString Pis;
    QString Nome;
    bool VerificaDigital = false;
    int Operacao = OperacaoInclusao;
    bool operator==(const SUsuarioEquipamento &) const = default;
};

using SDias = std::array<bool, 8>; // Sunday..Saturday, holiday

struct SItemAcesso {
    QString Matricula;
    int Horario = 255;        // schedule index, 255 = none
    int Acesso = 126;         // 126 free, 127 blocked, 2 schedule, 128 scale, 96 range start
    bool VerificaDigital = false;
    bool Bloqueio = false;
    QDate InicioBloqueio;
    QDate FimBloqueio;
    std::array<bool, 3> Rele{};
    bool Master = false;
    bool Visitante = false;
    std::array<bool, 8> Controladores{};
    bool operator==(const SItemAcesso &) const = default;
};

struct SPeriodo {
    QTime Inicio;
    int Duracao = 0; // minutes 0-255
    SDias Dias{};
    bool operator==(const SPeriodo &) const = default;
};

struct SEscala {
    QDate PrimeiroDia;
    QString Dias; // three characters per day: schedule position or "###"
    bool operator==(const SEscala &) const = default;
};

struct SAcionamento {
    QTime Horario;
    int Duracao = 1; // seconds
    SDias Dias{};
    bool operator==(const SAcionamento &) const = default;
};

struct SMensagem {
    int Estilo = 190;
    QString Linha1;
    QString Linha2;
    int Duracao = 1;
    bool operator==(const SMensagem &) const = default;
};

struct SMsgPadrao {
    SMensagem Padrao;
    SMensagem Entrada;
    SMensagem Saida;
    bool operator==(const SMsgPadrao &) const = default;
};

struct SMsgEspecifica {
    int Estilo = 0;
    QString Linha1;
    QString Linha2;
    int Duracao = 1;
    QDate Data;
    bool TodosDias = false;
    QString Matriculas; // 20 characters per badge, concatenated
    bool operator==(const SMsgEspecifica &) const = default;
};

struct SFuncao {
    bool Ativa = false;
    bool LibAcesso = false;
    QString Mensagem;
    int Tempo = 0;
    bool operator==(const SFuncao &) const = default;
};

struct SFuncaoEx {
    QString Mensagem;
    int Tempo = 0;
    int Atalho = 0;
    bool operator==(const SFuncaoEx &) const = default;
};

// A user's specific functions (AdicionaUsuarioFuncoesEsp + AdicionaFuncaoEsp).
struct SUsuarioFuncoesEsp {
    QString Matricula;
    QList<SFuncaoEx> Funcoes;
    bool operator==(const SUsuarioFuncoesEsp &) const = default;
};

// ---- Records and online --------------------------------------------------

enum OrigemRegistro : int { OrigemTeclado = 0, OrigemCracha = 1, OrigemDigital1N = 2, OrigemDigital11 = 3 };
enum TipoNegacao : int { NegacaoSenha = 0, NegacaoNivel = 1, NegacaoHorario = 2, NegacaoEmpresa = 3, NegacaoNenhum = 4 };

// One punch or access record, collected or sent online.
struct SRegistro {
    QString Matricula;
    QDateTime DataHora;
    int Funcao = 255;         // 255 = no function
    quint32 Flag = 0;         // 4 = the turnstile turned; 5 = ignore
    int Endereco = 0;         // device number on its line (byte 17)
    bool Saida = false;
    bool LiberadoMaster = false;
    int Origem = OrigemCracha;
    bool LiberadoFuncao = false;
    bool Negado = false;
    int TipoNegacao = NegacaoNenhum;
    int Controlador = 0;      // 1-8 on concentrators (byte 34), 0 = none
    // Per-device increasing number: a re-delivered packet carries the same
    // numbers, so a collector can store each record once.
    quint64 Sequencia = 0;
    bool operator==(const SRegistro &) const = default;
};

enum DecisaoResposta : int {
    RespostaNegado = 0,
    RespostaEntrada = 1,
    RespostaSaida = 2,
    RespostaFuncao = 4,
    RespostaMensagem = 127,
    RespostaAmbos = 129,
};

// Which request an answer is for: the device's event number and, on a shared
// line, the number of the device that asked. Several requests of one channel
// may wait at once (a concentrator's controllers, an RS-485 line).
struct OnlineRequestId {
    quint32 eventId = 0;
    quint8 address = 0;
    // When the library received the request (steady clock, ms): the device's
    // time-out runs from about then, whatever waits in the program's queue.
    qint64 receivedMs = 0;
    static qint64 clockMs(); // the clock of receivedMs
    bool operator==(const OnlineRequestId &o) const { return eventId == o.eventId && address == o.address; }
};

struct SResposta {
    int Decisao = RespostaNegado;
    QString Mensagem;
    int TempoDisplay = 0;
    int Controlador = 0;
    std::array<int, 3> TempoRele{};
    bool operator==(const SResposta &) const = default;
};

// ---- Single commands -----------------------------------------------------

struct SDataHora {
    QDateTime DataHora;
    bool Verao = false;
    QDate InicioVerao; // null when daylight saving is off
    QDate FimVerao;
    bool operator==(const SDataHora &) const = default;
};

struct SStatusCatraca {
    int Status = 0;   // 0 blocked, 1-3 timed release, 4-6 untimed
    int Segundos = 0; // 1-255, 0 without time limit
    bool operator==(const SStatusCatraca &) const = default;
};

struct SSensorControlador {
    bool Ativo = false;
    int Tipo = 0; // 0 door, 1 button
    std::array<bool, 3> Rele{};
    bool operator==(const SSensorControlador &) const = default;
};

// One controller of a concentrator.
struct SControlador {
    bool Catraca = false;
    bool TrabalhaOffline = false;
    std::array<int, 3> TempoRele{}; // 0 = relay disabled
    std::array<SSensorControlador, 3> Sensor{};
    std::array<bool, 3> Leitora1Rele{};
    std::array<bool, 3> Leitora2Rele{};
    bool operator==(const SControlador &) const = default;
};

// Ten facility codes 0-255; -1 marks an unused slot.
struct SCodigosSeguranca {
    std::array<int, 10> Codigos{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool operator==(const SCodigosSeguranca &) const = default;
};

// Start addresses of the eight sectors; 0 = no such sector.
enum Setor : int {
    SetorFuncoes = 0,
    SetorFeriados = 1,
    SetorAcionamentos = 2,
    SetorListaAcesso = 3,
    SetorPeriodos = 4,
    SetorHorarios = 5,
    SetorMsgEspecificas = 6,
    SetorRegistros = 7,
};

struct SFormato {
    std::array<quint16, 8> Enderecos{};
    bool operator==(const SFormato &) const = default;
};

// ---- Biometrics ----------------------------------------------------------

struct STemplateQ9 {
    QString Matricula;
    bool Master = false;
    QString Template;
    int TipoBiometria = 0;
    int Dedo = 0; // letter 0-9
    bool operator==(const STemplateQ9 &) const = default;
};

struct SUsuarioBio {
    QString Matricula;
    QString Template;
    bool Master = false;
    int Dedo = 0;
    bool operator==(const SUsuarioBio &) const = default;
};

struct SUsuarioBioEx {
    QString Matricula;
    QString Template;
    bool Master = false;
    int Dedo = 0;
    QString Chave; // the device's key of the user
    bool operator==(const SUsuarioBioEx &) const = default;
};

} // namespace q9::kernel
