#pragma once

#include "devicememory.h"
#include "kernel/protocol/frame.h"

#include <span>

namespace q9::sim {

// Answers one request frame from a device's memory: decodes the payload with
// the library's own serialisation, applies the operation and encodes the
// answer. Pure; the server adds time, faults and events.
class DeviceHandler
{
public:
    explicit DeviceHandler(DeviceMemory &memory) : m_memory(memory) {}

    // The answer to a request (same opcode and id; status 0 or an error code).
    q9::kernel::protocol::Frame handle(const q9::kernel::protocol::Frame &request);

    // Size of one AFD block; blocks end at line ends.
    static constexpr int kAfdBlock = 4096;
    // Bytes of users in one page of the user list: well below the frame limit.
    static constexpr qsizetype kUserPageBytes = 256 * 1024;
    // The cartridge image has the size of the device memory.
    static QByteArray cartridgeImage(const DeviceMemory &memory, bool *fits);
    static int restoreImage(DeviceMemory &memory, const QByteArray &image);

private:
    // One operation: the request payload in, the answer payload out; returns
    // the status. Registered by opcode in the table of devicehandler.cpp.
    using Handler = int (DeviceHandler::*)(const QByteArray &in, QByteArray *out);
    struct Route;
    // Every handled opcode with its handler, sorted by opcode.
    static std::span<const Route> routes();

    // Looks the opcode up in the table; ErroNaoSuportado when it has no handler.
    int dispatch(quint16 opcode, const QByteArray &in, QByteArray *out);

    // Operations whose handling is the same but for the memory function they
    // call: the payload's types are that function's parameter types.
    // Answers the value of a getter; the request payload is not read.
    template<auto Get> int answer(const QByteArray &in, QByteArray *out);
    // Decodes the parameters of a setter and calls it: its status, or 0 for a void one.
    template<auto Set> int store(const QByteArray &in, QByteArray *out);
    // Decodes a key, calls `int Get(key, Value *)` and answers the value when it gives 0.
    template<auto Get> int lookup(const QByteArray &in, QByteArray *out);

    // Line and session.
    int hello(const QByteArray &in, QByteArray *out);
    int ping(const QByteArray &in, QByteArray *out);
    int alteraVelocidade(const QByteArray &in, QByteArray *out);
    int detectaVelocidade(const QByteArray &in, QByteArray *out);
    int iniciaOperacao(const QByteArray &in, QByteArray *out);
    int finalizaOperacao(const QByteArray &in, QByteArray *out);
    // Single commands.
    int enviaBip(const QByteArray &in, QByteArray *out);
    // Records and storage media.
    int verificaRegistrosCatraca(const QByteArray &in, QByteArray *out);
    int recebePacote(const QByteArray &in, QByteArray *out);
    int recuperaRegistros(const QByteArray &in, QByteArray *out);
    int afdInicio(const QByteArray &in, QByteArray *out);
    int afdBloco(const QByteArray &in, QByteArray *out);
    int abortaColeta(const QByteArray &in, QByteArray *out);
    int backup(const QByteArray &in, QByteArray *out);
    int restauraUsb(const QByteArray &in, QByteArray *out);
    // Master-data lists.
    int recebeHorarios(const QByteArray &in, QByteArray *out);
    int enviaUsuario(const QByteArray &in, QByteArray *out);
    int recebeUsuarios(const QByteArray &in, QByteArray *out);
    // Fingerprint users.
    int defineCapacidadeLista(const QByteArray &in, QByteArray *out);
    int recebeUsuarioBio(const QByteArray &in, QByteArray *out);
    int enviaUsuarioBio(const QByteArray &in, QByteArray *out);
    int apagaTodosUsuariosBio(const QByteArray &in, QByteArray *out);

    DeviceMemory &m_memory;
    int m_speed = 0;
    bool m_busy = false;
    QByteArray m_afd;           // the file of the running event collection
};

} // namespace q9::sim
