#pragma once

#include "db/tq9options.h"
#include "online/onlinerepository.h"
#include "kernel/records.h"
#include "records/tmarcacao.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace q9::core {
class Clock;
}

namespace q9::device {
class TThreadData;
}

namespace q9::online {


// Access modes of KV02_FL_ACESSO and KV36_FL_ACESSO.
enum ModoAcesso : int {
    AcessoHorario = 2,
    AcessoLivre = 126,
    AcessoBloqueado = 127,
    AcessoEscala = 128,
};

// The person a request is decided for. Code -1 is an unknown badge; code 0
// a badge that an access range holds.
struct TFuncionario
{
    int code = -1;
    int horario = 255;
    QString nome;
    QString matricula;
    int acesso = 0;
    BloqueioOnline bloqueio;
    bool visitante = false;
    bool listado = false;
    bool daFaixa = false;
    // Beside the person: presence state and concentrator controllers.
    bool dentro = false;
    QDateTime ultimoAcesso;
    QString controladores;
};

// What one request gets: the answer, the punch to store and the request's
// log line. `erro` set means the decision failed: the caller answers the
// error text, stores nothing and rolls back what the decision wrote.
struct OnlineOutcome
{
    kernel::SResposta resposta;
    records::TMarcacao marcacao;
    QString textoEquipamento; // the device as the log names it; empty before it is known
    QString erro;             // for the error log
    // The passage slot the decision took (0: none). It goes back with the
    // request's savepoint when the punch cannot be stored.
    int vaga = 0;
    // The badge's presence as the decision read it, before the punch moves it.
    std::optional<EstadoPessoa> presencaAntes;
    bool ok() const { return erro.isEmpty(); }
};

// Decides online requests of one device at a time: who the person is, whether
// the rules let them pass, in which direction, and what the display says.
// Runs on the decision thread; reads and writes only through the repository
// (inside the caller's transaction) and takes "now" from the clock.
class OnlineDecider
{
public:
    OnlineDecider(OnlineRepository &repo, const core::Clock &clock);

    // From the completion of the punch to the answer text, for a device that
    // was found while the database is connected.
    OnlineOutcome decide(const device::TThreadData &device, const db::Q9OptionsData &options,
                         const kernel::SRegistro &request);

    // A function key on a device with specific functions: the person's
    // message for it, answered with decision 4. Nothing is stored.
    kernel::SResposta FuncaoEspecial(int funcao, const QString &matricula, QString *erro);

    // The rules by access mode; a repository failure is reported through `erro`.
    int VerificaAcesso(const TFuncionario &f, bool saida, bool trataBloqueio,
                       const QDateTime &dataHora, QString *erro);
    bool VerificaHorario(int horario, const QDateTime &dataHora, QString *erro);
    bool VerificaEscala(int escala, const QDateTime &dataHora, QString *erro);
    static bool VerificaBloqueio(const TFuncionario &f, const QDateTime &dataHora);

    // The device as log lines name it; a concentrator adds its controller.
    static QString TextoEquipamento(const device::TThreadData &device, int controlador);

private:
    class Run;

    OnlineRepository &m_repo;
    const core::Clock &m_clock;
};

} // namespace q9::online
