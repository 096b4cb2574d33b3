#pragma once

#include "kernel/errorcodes.h"
#include "kernel/records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>
#include <array>
#include <optional>

namespace q9::core {
class Clock;
}

namespace q9::sim {

using namespace q9::kernel;

// What a device is built with and reports in its configuration, whatever the
// program sends: firmware version, memory expansion, fingerprint reader,
// turnstile and the Tarvik variant. An empty firmware keeps the model's minimum.
struct SimHardware {
    QString firmware;
    bool expansao = false;
    int biometria = -1;
    bool catraca = false;
    bool tarvik = false;
};

// One AcionaRele the device carried out.
struct SimActivation {
    int controlador = 0;
    int tempos = 0; // relay 1 in bits 0-7, relay 2 in 8-15, relay 3 in 16-23
    bool operator==(const SimActivation &) const = default;
};

// The memory of one emulated device: format and sectors, configuration, every
// master-data list, the user and fingerprint lists, the stored records with
// their sequence numbers, the AFD of model 3, clock, turnstile and controllers.
// Pure state and rules, no I/O: every operation returns an error code of the
// device library (0 = done) and changes nothing when it refuses.
class DeviceMemory
{
public:
    DeviceMemory(int modelo, int numero, const q9::core::Clock &clock);

    int modelo() const { return m_cfg.Modelo; }
    int numero() const { return m_numero; }
    bool isAfdDevice() const { return m_cfg.Modelo == ModeloAfd; }
    bool isConcentrator() const { return m_cfg.Modelo == ModeloConcentrador; }
    bool isAccessDevice() const { return m_cfg.Modelo == ModeloSenvia || m_cfg.Modelo == ModeloPravo; }
    // A removable cartridge gives all its records in one packet and is never emptied.
    void setCartridge(bool on) { m_cartridge = on; }
    bool isCartridge() const { return m_cartridge; }

    void setHardware(const SimHardware &hw);
    // A new program installed by the boot loader.
    void setFirmware(const QString &version) { m_cfg.Firmware = version; }

    static SFormato defaultFormat();
    static constexpr int kUserListCapacity = 5000;
    static constexpr int kBioCapacity = 1000;

    // ---- format and configuration
    SFormato formato() const { return m_formato; }
    // Validates the layout and erases every list and record, as a device does.
    int FormataEquipamento(const SFormato &formato);
    SConfiguracao configuracao() const { return m_cfg; }
    int modo() const { return m_cfg.Modo; }
    void setModo(int modo) { m_cfg.Modo = modo; }
    int EnviaConfiguracao(const SConfiguracao &cfg);
    SConfigBio configBio() const { return m_bio; }
    int EnviaConfigBio(const SConfigBio &cfg);
    SConfigBioEx configBioEx() const { return m_bioEx; }
    void EnviaConfigBioEx(const SConfigBioEx &cfg) { m_bioEx = cfg; }
    SEmpregador empregador() const { return m_employer; }
    int EnviaEmpregador(const SEmpregador &e);

    // ---- clock, turnstile, controllers, interfaces
    QDateTime now() const;
    int EnviaDataHora(const QDateTime &when);
    SDataHora RecebeDataHora() const;
    int EnviaDataHoraVerao(const SDataHora &dh);
    SStatusCatraca statusCatraca() const { return m_turnstile; }
    int EnviaStatusCatraca(const SStatusCatraca &s);
    int EnviaControlador(int controlador, const SControlador &c);
    int RecebeControlador(int controlador, SControlador *out) const;
    int EnviaInterface(int numero, const SCodigosSeguranca &c);
    int RecebeInterface(int numero, SCodigosSeguranca *out) const;
    int AcionaRele(int controlador, int tempos);
    int relayActivations() const { return int(m_relayActivations.size()); }
    QList<SimActivation> activations() const { return m_relayActivations; }

    // ---- lists: an Envia replaces the list, refused whole when it does not fit
    int EnviaListaAcesso(const QList<SItemAcesso> &items);
    QList<SItemAcesso> listaAcesso() const { return m_access; }
    int EnviaPeriodos(const QList<SPeriodo> &items);
    QList<SPeriodo> periodos() const { return m_periods; }
    int EnviaHorarios(const QStringList &horarios, const QList<SEscala> &escalas);
    QStringList horarios() const { return m_schedules; }
    QList<SEscala> escalas() const { return m_scales; }
    int EnviaAcionamentos(const QList<SAcionamento> &items);
    QList<SAcionamento> acionamentos() const { return m_activations; }
    int EnviaFuncoes(const QList<SFuncao> &items);
    QList<SFuncao> funcoes() const { return m_functions; }
    int EnviaFuncoesEsp(const QList<SUsuarioFuncoesEsp> &items);
    QList<SUsuarioFuncoesEsp> funcoesEsp() const { return m_specificFunctions; }
    int EnviaFeriados(const QList<QDate> &items);
    QList<QDate> feriados() const { return m_holidays; }
    void EnviaMsgPadrao(const SMsgPadrao &m) { m_standardMessages = m; }
    SMsgPadrao msgPadrao() const { return m_standardMessages; }
    int EnviaMsgEspecificas(const QList<SMsgEspecifica> &items);
    QList<SMsgEspecifica> msgEspecificas() const { return m_specificMessages; }

    // ---- device user list (PIS is the key). 19 not there, 20 already there,
    // 21 refused: `refusal` then says why.
    int EnviaUsuario(const SUsuarioEquipamento &u, QString *refusal = nullptr);
    QList<SUsuarioEquipamento> usuarios() const { return m_users.values(); }

    // ---- fingerprint users (the key is the registration)
    // How many users a listing gives at most; 0 = all.
    void DefineCapacidadeLista(int capacity) { m_listCapacity = capacity; }
    // Templates the reader's memory holds (kBioCapacity unless changed).
    void setBioStorageCapacity(int templates) { m_bioCapacity = templates; }
    int EspacoDisponivelBio() const;
    int QuantidadeUsuariosBio() const;
    // One entry per template, without templates, up to the listing capacity;
    // each carries the key "registration/finger/M|N" of its template.
    QList<SUsuarioBioEx> listaUsuariosBio() const;
    // Keys here and for deleting: a template key or a bare registration; both
    // name the user (every template of his registration).
    std::optional<SUsuarioBioEx> RecebeUsuarioBio(const QString &key) const;
    // A template key gives that template; a bare registration his first one.
    int RecebeTemplate(const QString &key, STemplateQ9 *out) const;
    // 602 for a template the matching store cannot decode; 601 when full.
    int EnviaTemplate(const STemplateQ9 &t);
    // Walks the users with their templates, for backups; false when done.
    bool EnviaUsuarioBio(bool first, SUsuarioBioEx *out);
    int ApagaUsuarioBio(const QString &key, bool master);
    // 1:N identification of a finger read at the device against its templates:
    // the registration found, or nothing.
    std::optional<QString> identifyFinger(const QString &templateText) const;
    void ApagaTodosUsuariosBio() { m_templates.clear(); }

    // ---- records
    // Stores a punch made on the device (sequence and, for model 3, the AFD
    // event); false when the records sector is full.
    bool addPunch(SRegistro r);
    // Synthetic punches: badges cycling over a few numbers, one minute apart.
    void fillRecords(int count);
    int QuantidadeRegistros() const { return int(m_records.size()); }
    int capacidadeRegistros() const;
    int registrosPorPacote() const;
    // The oldest packet (at most `max` records, capped at the model's packet).
    // 16 when there is nothing to give.
    QList<SRegistro> RecebePacote(int max) const;
    // Removes the records up to `lastSequence`; 29 when they are already gone.
    int ApagaPacote(quint64 lastSequence);
    // Puts the deleted records back as the newest ones, under new sequence numbers.
    int RecuperaRegistros();
    QList<SRegistro> registros() const { return m_records; }
    // A cartridge image written back: its records replace the stored ones.
    int restoreRecords(const QList<SRegistro> &records);
    quint64 nextSequence() const { return m_nextSequence; }
    // A device reset or replaced (or an emulator started again): no records,
    // and the next one is numbered 1 again.
    void resetRecords();

    // ---- AFD (model 3)
    QStringList afdLines() const { return m_afd; }
    // The file a collection receives: header, events from `start` (all when
    // not filtered), trailer; CRLF; Windows-1252. 22 when no event qualifies.
    int afdFile(bool filtered, const QDateTime &start, QByteArray *file, int *events) const;
    // An event line as given, dated `when` for the filter (also a line the
    // device wrote wrong).
    void appendAfd(const QString &line, const QDateTime &when);

private:
    int checkSector(int setor, int bytesNeeded, int items) const;
    QString pisForBadge(const QString &badge) const;

    const q9::core::Clock &m_clock;
    int m_numero = 1;
    bool m_cartridge = false;
    SConfiguracao m_cfg;
    SFormato m_formato;
    SConfigBio m_bio;
    SConfigBioEx m_bioEx;
    SEmpregador m_employer;
    qint64 m_clockOffsetMs = 0;
    SDataHora m_dst;
    SStatusCatraca m_turnstile;
    std::array<SControlador, 8> m_controllers{};
    QMap<int, SCodigosSeguranca> m_interfaces;
    QList<SimActivation> m_relayActivations;

    QList<SItemAcesso> m_access;
    QList<SPeriodo> m_periods;
    QStringList m_schedules;
    QList<SEscala> m_scales;
    QList<SAcionamento> m_activations;
    QList<SFuncao> m_functions;
    QList<SUsuarioFuncoesEsp> m_specificFunctions;
    QList<QDate> m_holidays;
    SMsgPadrao m_standardMessages;
    QList<SMsgEspecifica> m_specificMessages;
    QMap<QString, SUsuarioEquipamento> m_users;

    int m_bioCapacity = kBioCapacity;
    int m_listCapacity = 0;
    QList<STemplateQ9> m_templates;
    int m_bioCursor = 0;

    QList<SRegistro> m_records;
    QList<SRegistro> m_deleted;
    quint64 m_nextSequence = 1;

    QStringList m_afd;                 // event lines, types 2-5
    QList<QDateTime> m_afdTimes;       // event date of each line
    qint64 m_nextNsr = 1;
};

} // namespace q9::sim
