/*
 * Turns records and scalar values into a byte payload and back through one field list per record,
 * so writer and reader cannot drift apart. PayloadWriter and PayloadReader each wrap a QDataStream
 * set up the same way and offer a variadic call operator that sends each argument to an overloaded
 * put or get. Records reach their io function, which lists the fields in wire order and is
 * instantiated once for each side. pack and unpack are one-shot wrappers, and unpack succeeds only
 * when the stream read every byte without error.
 */
#pragma once

// Payload serialisation of every record, symmetric: the library and the device
// side use the same functions. Big-endian QDataStream (fixed version) for the
// scalar types; lists are a quint32 count followed by the items, and a reader
// refuses a count that cannot fit in the bytes left, so corrupt input never
// allocates more than the frame already holds.

#include "kernel/records.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <array>

namespace q9::kernel::protocol {

class PayloadWriter
{
public:
    PayloadWriter();
    QByteArray data() const { return m_data; }

    // The comma fold calls put from left to right, so values land on the wire in argument order,
    // and an io field list therefore fixes the byte layout. Example: pack(int(7), true) gives the
    // five bytes 00 00 00 07 01.
    template<typename... T>
    PayloadWriter &operator()(const T &...v)
    {
        (put(v), ...);
        return *this;
    }

    void put(bool v) { m_s << v; }
    // int is always written as exactly 32 bits, so its size does not depend on the platform;
    // get(int&) reads the same qint32 back.
    void put(int v) { m_s << qint32(v); }
    void put(quint8 v) { m_s << v; }
    void put(quint16 v) { m_s << v; }
    void put(quint32 v) { m_s << v; }
    void put(qint64 v) { m_s << v; }
    void put(quint64 v) { m_s << v; }
    void put(const QString &v) { m_s << v; }
    void put(const QByteArray &v) { m_s << v; }
    void put(const QDate &v) { m_s << v; }
    void put(const QTime &v) { m_s << v; }
    void put(const QDateTime &v) { m_s << v; }
    // Arrays write no count because both sides know N from the type, so SFormato's eight quint16
    // addresses take exactly 16 bytes.
    template<typename T, std::size_t N>
    void put(const std::array<T, N> &a)
    {
        for (const T &v : a)
            put(v);
    }
    template<typename T>
    void put(const QList<T> &list)
    {
        // The count is a quint32, so a list is 4 bytes plus its items, and an empty list is just
        // four zero bytes.
        m_s << quint32(list.size());
        for (const T &v : list)
            put(v);
    }
    // io is found by argument-dependent lookup, so a new record type needs an io overload in its
    // own namespace before this overload accepts it.
    template<typename R>
        requires requires(PayloadWriter &w, R &r) { io(w, r); }
    void put(const R &r)
    {
        // io takes a non-const reference because the reader shares it; the writer's put overloads
        // only read the fields they are given.
        io(*this, const_cast<R &>(r));
    }

private:
    // Declared before m_s so the array exists when the constructor builds the stream over it;
    // swapping the two members would build the stream on an array that is not yet constructed.
    QByteArray m_data;
    QDataStream m_s;
};

class PayloadReader
{
public:
    explicit PayloadReader(const QByteArray &data);
    // True when every read so far succeeded.
    bool ok() const { return m_s.status() == QDataStream::Ok; }
    // True when everything was read and nothing is left over.
    bool complete() const { return ok() && m_s.atEnd(); }

    template<typename... T>
    PayloadReader &operator()(T &...v)
    {
        (get(v), ...);
        return *this;
    }

    void get(bool &v) { m_s >> v; }
    // x starts at 0, so v is always assigned a defined value even when the read fails.
    void get(int &v) { qint32 x = 0; m_s >> x; v = x; }
    void get(quint8 &v) { m_s >> v; }
    void get(quint16 &v) { m_s >> v; }
    void get(quint32 &v) { m_s >> v; }
    void get(qint64 &v) { m_s >> v; }
    void get(quint64 &v) { m_s >> v; }
    void get(QString &v) { m_s >> v; }
    void get(QByteArray &v) { m_s >> v; }
    void get(QDate &v) { m_s >> v; }
    void get(QTime &v) { m_s >> v; }
    void get(QDateTime &v) { m_s >> v; }
    template<typename T, std::size_t N>
    void get(std::array<T, N> &a)
    {
        for (T &v : a)
            get(v);
    }
    template<typename T>
    void get(QList<T> &list)
    {
        // The list is emptied first, so on any failure the caller sees an empty list rather than a
        // partial or stale one.
        list.clear();
        quint32 n = 0;
        m_s >> n;
        // Every item takes at least one byte.
        if (!ok() || n > quint64(remaining())) {
            // Marking the stream corrupt makes ok() false, which stops the item loops and makes
            // unpack fail. Example: a count of 1000 with 12 bytes left is refused before reserve
            // allocates anything.
            m_s.setStatus(QDataStream::ReadCorruptData);
            return;
        }
        list.reserve(n);
        // The loop stops at the first failed item, and the check after it then discards what was
        // already read.
        for (quint32 i = 0; i < n && ok(); ++i) {
            T v{};
            get(v);
            list.append(std::move(v));
        }
        if (!ok())
            list.clear();
    }
    template<typename R>
        requires requires(PayloadReader &r, R &x) { io(r, x); }
    void get(R &r)
    {
        io(*this, r);
    }

private:
    // Bytes between the device position and its end, or 0 when the stream has no device.
    qint64 remaining() const;

    // The stream reads from this member copy; it is declared first so it is built before m_s.
    QByteArray m_data;
    QDataStream m_s;
};

template<typename... T>
QByteArray pack(const T &...v)
{
    // A fresh writer for each call, so nothing carries over between payloads.
    PayloadWriter w;
    w(v...);
    return w.data();
}

// Reads exactly the given values; false when the payload is short, corrupt or
// longer than expected.
template<typename... T>
bool unpack(const QByteArray &payload, T &...v)
{
    PayloadReader r(payload);
    r(v...);
    // For instance, unpacking a single int from the five bytes 00 00 00 07 01 fails because one
    // byte is left over.
    return r.complete();
}

} // namespace q9::kernel::protocol

namespace q9::kernel {

// Field lists, one per record, in record order. `Ar` is PayloadWriter or
// PayloadReader.
template<class Ar> void io(Ar &a, SComTcpip &r) { a(r.IP, r.Porta, r.MAC); }
template<class Ar> void io(Ar &a, SComSerial &r) { a(r.Numero, r.Porta, r.Velocidade); }
template<class Ar> void io(Ar &a, SComModem &r) { a(r.Telefone, r.Porta); }
// Nested records such as Tcpip and Serial are written in place through their own io, with no
// length or tag, so adding or reordering a field in a nested record shifts every byte after it on
// both sides.
template<class Ar> void io(Ar &a, SComConfig &r)
{
    a(r.Tcpip, r.Serial, r.Modo, r.Modem, r.TipoComunicacao, r.PortaTcp, r.Catraca);
}
template<class Ar> void io(Ar &a, SRele &r) { a(r.Status, r.NaNf, r.Tempo); }
template<class Ar> void io(Ar &a, SConfigBarCode &r)
{
    a(r.PadraoD, r.Letras, r.PadraoLivre, r.DigitosAuto, r.PadraoT, r.HideSel, r.ArquivoPadraoT);
}
template<class Ar> void io(Ar &a, SSensor &r) { a(r.Ativo, r.Porta, r.Botao, r.Rele); }
template<class Ar> void io(Ar &a, SConfiguracao &r)
{
    // Rele is five SRele records back to back and Empresas is five strings, both without counts;
    // Reservado is carried like any other field.
    a(r.Firmware, r.Modelo, r.Expansion, r.Modo, r.Teclado, r.Rele, r.Leitor1, r.Leitor2,
      r.Leitor3, r.NivelAcesso, r.BarCode, r.NumDigitos, r.RevistaTipo, r.RevistaPerc,
      r.SenhaAtiva, r.Senha, r.Digitos, r.Empresas, r.Biometria, r.CtrlAcesso, r.CtrlGravacao,
      r.AtivaMaster, r.Sinaliza50Per, r.PassRequired, r.Catraca, r.CatracaInv, r.CatracaDupla,
      r.ToquesAtend, r.TrataBloqueio, r.ServerMatch, r.FuncsEspec, r.CatBioLibAmbos,
      r.Visitante, r.Touch, r.AutoOn, r.Digitais11, r.LeitorNotVerifDig, r.Reservado, r.Apb,
      r.ApbModoEntSai, r.ApbTempo, r.Sensor1, r.Sensor2, r.AutoOff, r.AutoOffTempo, r.Ctrls,
      r.Tarvik, r.Faixa, r.ProcOnlineTimeout, r.LatenciaOffline);
}
template<class Ar> void io(Ar &a, SConfigBio &r)
{
    a(r.NivelVerif, r.NivelIdent, r.QualCad, r.QualVerif, r.HighSecurity, r.SmartCapture,
      r.Brightness, r.Gain);
}
template<class Ar> void io(Ar &a, SConfigBioEx &r)
{
    a(r.NivelVerif, r.FastMode, r.QualCadastro, r.Sensitivity, r.InDoor);
}
template<class Ar> void io(Ar &a, SEmpregador &r)
{
    a(r.TipoDocumento, r.Documento, r.Cei, r.RazaoSocial, r.Local);
}
template<class Ar> void io(Ar &a, SUsuarioEquipamento &r)
{
    a(r.Matriculas, r.Pis, r.Nome, r.VerificaDigital, r.Operacao);
}
template<class Ar> void io(Ar &a, SItemAcesso &r)
{
    a(r.Matricula, r.Horario, r.Acesso, r.VerificaDigital, r.Bloqueio, r.InicioBloqueio,
      r.FimBloqueio, r.Rele, r.Master, r.Visitante, r.Controladores);
}
template<class Ar> void io(Ar &a, SPeriodo &r) { a(r.Inicio, r.Duracao, r.Dias); }
template<class Ar> void io(Ar &a, SEscala &r) { a(r.PrimeiroDia, r.Dias); }
template<class Ar> void io(Ar &a, SAcionamento &r) { a(r.Horario, r.Duracao, r.Dias); }
template<class Ar> void io(Ar &a, SMensagem &r) { a(r.Estilo, r.Linha1, r.Linha2, r.Duracao); }
template<class Ar> void io(Ar &a, SMsgPadrao &r) { a(r.Padrao, r.Entrada, r.Saida); }
template<class Ar> void io(Ar &a, SMsgEspecifica &r)
{
    a(r.Estilo, r.Linha1, r.Linha2, r.Duracao, r.Data, r.TodosDias, r.Matriculas);
}
template<class Ar> void io(Ar &a, SFuncao &r) { a(r.Ativa, r.LibAcesso, r.Mensagem, r.Tempo); }
template<class Ar> void io(Ar &a, SFuncaoEx &r) { a(r.Mensagem, r.Tempo, r.Atalho); }
// Funcoes is the only list among these records: a quint32 count, then each SFuncaoEx through its
// io, and a reader refuses a count larger than the bytes left.
template<class Ar> void io(Ar &a, SUsuarioFuncoesEsp &r) { a(r.Matricula, r.Funcoes); }
template<class Ar> void io(Ar &a, SRegistro &r)
{
    // Flag and Sequencia keep their quint32 and quint64 widths through the matching overloads,
    // while every int field travels as qint32.
    a(r.Matricula, r.DataHora, r.Funcao, r.Flag, r.Endereco, r.Saida, r.LiberadoMaster, r.Origem,
      r.LiberadoFuncao, r.Negado, r.TipoNegacao, r.Controlador, r.Sequencia);
}
template<class Ar> void io(Ar &a, SResposta &r)
{
    a(r.Decisao, r.Mensagem, r.TempoDisplay, r.Controlador, r.TempoRele);
}
template<class Ar> void io(Ar &a, SDataHora &r) { a(r.DataHora, r.Verao, r.InicioVerao, r.FimVerao); }
template<class Ar> void io(Ar &a, SStatusCatraca &r) { a(r.Status, r.Segundos); }
template<class Ar> void io(Ar &a, SSensorControlador &r) { a(r.Ativo, r.Tipo, r.Rele); }
template<class Ar> void io(Ar &a, SControlador &r)
{
    a(r.Catraca, r.TrabalhaOffline, r.TempoRele, r.Sensor, r.Leitora1Rele, r.Leitora2Rele);
}
template<class Ar> void io(Ar &a, SCodigosSeguranca &r) { a(r.Codigos); }
template<class Ar> void io(Ar &a, SFormato &r) { a(r.Enderecos); }
template<class Ar> void io(Ar &a, STemplateQ9 &r)
{
    a(r.Matricula, r.Master, r.Template, r.TipoBiometria, r.Dedo);
}
template<class Ar> void io(Ar &a, SUsuarioBio &r) { a(r.Matricula, r.Template, r.Master, r.Dedo); }
template<class Ar> void io(Ar &a, SUsuarioBioEx &r)
{
    a(r.Matricula, r.Template, r.Master, r.Dedo, r.Chave);
}

} // namespace q9::kernel
