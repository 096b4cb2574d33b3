#pragma once

#include "db/sqlresult.h"
#include "kernel/records.h"

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::device {

// Run-time flags of a device that other threads read and write (status
// events, collections). Every copy of a record shares the same flags.
struct DeviceRunFlags
{
    std::atomic<bool> alive{false};              // status 0 seen since the last status 1
    std::atomic<bool> announceConnection{false}; // show " está conecado." at the next status 0
    std::atomic<bool> collecting{false};
    std::atomic<bool> mayProceed{true};
};

// The in-memory record of one registered device: its KV01 row, its
// configuration, format, standard messages, biometric settings and, for
// concentrators, its controllers; plus the channel in the device library.
// Copies are snapshots for other threads; the registry owns the original.
class TThreadData
{
public:
    explicit TThreadData(int code = 0);

    // Full reload. Missing dependent rows (KV21, KV06, KV03, KV16, KV27) are
    // inserted with their defaults and linked in one transaction, then
    // everything is read once. False when the device cannot be read.
    bool Carrega(db::TdmMain &dm);
    QString lastError() const { return m_lastError; }

    // ---- Writers: one checked write each; the record changes only on success.
    db::ExecResult GravaAtivo(db::TdmMain &dm, bool value);
    db::ExecResult GravaConectado(db::TdmMain &dm, bool value);
    // At most 30 characters are kept.
    db::ExecResult GravaDescricao(db::TdmMain &dm, const QString &value);
    db::ExecResult GravaVelocidade(db::TdmMain &dm, int codigo);
    db::ExecResult GravaTempoGprs(db::TdmMain &dm, int value);
    db::ExecResult GravaFormato(db::TdmMain &dm, const kernel::SFormato &value);
    db::ExecResult GravaMsgPadrao(db::TdmMain &dm, const kernel::SMsgPadrao &value);
    db::ExecResult GravaPrioridade(db::TdmMain &dm, int value);
    // The record's own biometric settings, by its biometric type.
    db::ExecResult GravaConfigBio(db::TdmMain &dm);
    db::ExecResult GravaControlador(db::TdmMain &dm, int index, const kernel::SControlador &value);
    db::ExecResult GravaFacility(db::TdmMain &dm, int index, const QStringList &codes);
    // Stores the record's configuration and takes back what the database holds.
    db::ExecResult AtualizaConfiguracao(db::TdmMain &dm);

    // ---- Predicates
    bool fncCatraca() const { return configuration.Catraca; }
    bool fncConcentrador() const { return configuration.Modelo == kernel::ModeloConcentrador; }
    bool fncRegistroEventos() const { return configuration.Modelo == kernel::ModeloAfd; }
    bool fncTemPeriodos() const;
    bool fncFuncoesEspecificas() const { return configuration.FuncsEspec; }
    bool hasChannel() const { return threadIndex >= 0; }

    QString fncNomeModelo() const;
    int fncImagemStatus() const;
    // The channel settings from the record, whatever the communication type.
    kernel::SComConfig MontaComConfig() const;

    // ---- KV01
    int code = 0;
    int configKey = 0;
    bool connected = false;   // the user wants the channel connected
    bool active = false;      // the device has a channel at all
    QString description;
    int commType = 0;
    int workMode = 0;
    int speed = 0;
    quint16 number = 0;
    QString port;
    QString ip;
    QString mac;
    QString phone;
    int tcpPort = 0;
    bool icmp = false;
    bool confirmed = false;
    int priority = 0;
    int gprsTime = 0;         // KV21_NR_RESET

    // ---- Collection state, kept for the collector
    qint64 runningTotal = 0;  // records the last collection took
    int recordCount = 0;      // last QuantidadeRegistros

    // ---- Channel: -1 = none
    int threadIndex = -1;

    // ---- Dependent rows
    kernel::SConfiguracao configuration;
    kernel::SFormato format;        // KV03 sector counts, in SFormato's sector order
    kernel::SMsgPadrao msgPadrao;
    kernel::SStatusCatraca turnstileState;
    kernel::SConfigBio configBio;       // biometric types 0 and 1
    kernel::SConfigBioEx configBioEx;   // biometric type 3
    kernel::SEmpregador employer;       // the linked employer (KV07) and the place (KV21_ST_LOCAL)
    std::array<kernel::SControlador, 8> controllers{};
    std::array<QStringList, 8> facility{};
    std::array<QString, 8> controllerDescription{};

    std::shared_ptr<DeviceRunFlags> flags = std::make_shared<DeviceRunFlags>();

private:
    bool fail(const QString &error);
    bool ensureDependentRows(db::TdmMain &dm, bool *created);
    bool readKv01(db::TdmMain &dm);
    bool readDependentRows(db::TdmMain &dm);
    bool readControllers(db::TdmMain &dm);
    bool readEmployer(db::TdmMain &dm);
    // KV27 rows the device keeps (indexes 0 .. n-1).
    int controllerRows() const;

    QString m_lastError;
};

// Addresses the device on its channel: on an RS-485 line the calling thread
// selects the device's number first. False without a channel.
bool SelecionaEquipamento(kernel::TKernel &kernel, const TThreadData &device);

// The standard messages as stored: two lines of 16 characters in one text of 32.
QString MensagemParaBanco(const kernel::SMensagem &m);
void MensagemDoBanco(const QString &text, kernel::SMensagem &m);

} // namespace q9::device
