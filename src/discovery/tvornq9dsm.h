#pragma once

#include "discovery/dsmconfig.h"
#include "discovery/dsmtransport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace q9::discovery {

// One module that answered a discovery.
struct TBroadCastItem
{
    bool SameSubnet = false;
    QString IP;
    bool Duplicate = false;
    QString MAC;
    QString Name1;
    QString Name2;
    int Index = 0;

    // Direct modules are addressed by unicast; the others only through
    // broadcast selection by MAC.
    bool direct() const { return SameSubnet && !Duplicate; }
};

// Outcome of GravaBasico, numbered as the dialog reads it.
enum class GravaBasicoResult {
    PasswordRefused = 0,
    Failed = 1,
    NeedsFirmwareUpdate = 2,
    Done = 3,
};

// The client of the serial-to-Ethernet modules' UDP management protocol:
// discovery, selection, commands and the settings passes. Blocking calls with
// short deadlines; create and use it on one worker thread (never the GUI
// thread). Only one command is in flight at a time.
class TVornQ9Dsm
{
public:
    static constexpr int kProgressTotal = 39;
    static constexpr int kToleratedFailures = 5;

    using ItemFound = std::function<void(const TBroadCastItem &)>;
    using Progress = std::function<void(int total, int done)>;

    explicit TVornQ9Dsm(DsmOptions options = {});

    bool isOpen() const { return m_transport.isOpen(); }
    QString errorString() const { return m_transport.errorString(); }
    const DsmOptions &options() const { return m_options; }

    // Clears the list, broadcasts "X" and collects replies for `listenMs`;
    // `onFound` hears each new item (also those Escuta collects later).
    bool Descobre(int listenMs, ItemFound onFound = {});
    // Keeps collecting discovery replies for `ms` more.
    void Escuta(int ms);
    const QList<TBroadCastItem> &items() const { return m_items; }
    int indexOfIp(const QString &ip) const; // -1 when not found

    bool EnviaComando(int index, const QString &command, QString *data = nullptr);
    bool Autentica(int index, const QString &password);
    bool PiscaLed(int index);
    bool MudaIp(int index, const QString &newIp, const QString &password);
    QString ConsultaConexao(int index);
    bool LeConfigTibbo(int index, const QString &password, TConfigTibbo &config);
    bool GravaConfigTibbo(int index, const QString &password, const TConfigTibbo &config);
    bool LeBasico(int index, const QString &password, TTibboBasic &basic);
    GravaBasicoResult GravaBasico(int index, const QString &password, const TTibboBasic &basic);
    bool RestauraBaud(int index, const QString &password);

    // True when the last command's reply was the module's refusal "D".
    bool passwordRefused() const { return m_lastRefused; }
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // This computer's address as the module sees it (secure mode's peer).
    QString localIpFor(const TBroadCastItem &item) const;

private:
    enum class WriteOutcome { Done, Refused, NoAnswer, Failed };

    void receive(const DsmDatagram &d);
    void clearLastReply();
    bool waitBroadcastReply();
    QString direct(const TBroadCastItem &item, const QString &command);
    QString selection(const TBroadCastItem &item, const QString &command);
    // Selection asks for the bare "A"; a direct reply only has to start with it.
    bool sendAccepted(int index, const QString &command);
    WriteOutcome writeConfig(int index, const QString &password, const TConfigTibbo &config);
    void progress(int done);
    void pause(int ms);

    DsmOptions m_options;
    DsmTransport m_transport;
    QList<TBroadCastItem> m_items;
    QStringList m_awaited;
    QString m_lastReply;
    bool m_hasReply = false;
    bool m_commandPending = false;
    bool m_lastRefused = false;
    bool m_lastAnswered = false;
    ItemFound m_onFound;
    Progress m_progress;
};

} // namespace q9::discovery
