#pragma once

#include "db/sqlresult.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTime>
#include <optional>

namespace q9::db {
class TdmMain;
}

namespace q9::online {

// A blocking period: while it applies, the person is denied from its first to its last day.
struct BloqueioOnline
{
    bool ativo = false;
    QDate inicio;
    QDate fim;
};

// The presence state of a badge (KV02), also read alone for a badge found in a range.
struct EstadoPessoa
{
    QString nome;
    bool dentro = false;
    QDateTime ultimoAcesso;
};

// A person's row in KV02 as the access decision reads it.
struct PessoaOnline : EstadoPessoa
{
    int code = -1;
    int horario = 0;         // schedule (access mode 2) or scale (128)
    int acesso = 0;          // KV02_FL_ACESSO codes
    int tipoUsuario = 0;     // 2 = visitor
    BloqueioOnline bloqueio;
    QString controladores;   // KV02_ST_CTRLS
    QString descripto;       // KV02_ST_MATRICULA_DESCRIPTO
};

// An access range of KV36 that holds a badge.
struct FaixaOnline
{
    int horario = 0;
    bool listado = false;
    int acesso = 0;
    int tipoUsuario = 0;
    BloqueioOnline bloqueio;
};

// A period of a schedule: start and end of the window and its day codes
// ("0"-"6" Sunday to Saturday, "7" holidays).
struct PeriodoOnline
{
    QTime inicio;
    QTime fim;
    QString dias;
};

// The periods of a schedule and whether the day asked about is a holiday.
struct HorarioDia
{
    bool feriado = false;
    QList<PeriodoOnline> periodos;
};

// The latest passage of a visitor along a route (KV34).
struct PassagemRota
{
    int rota = 0;
    QDateTime entrada;
    QDateTime saida;
    int nivelAnterior = -1;
    int proximoNivel = 0;
};

// A message found for a person: its text and display time, plus the style
// code of specific messages (0 for function messages).
struct MensagemOnline
{
    QString texto;
    int tempo = 0;
    int status = 0;
};

// What the online decision reads and writes in the database. Every call is
// one statement on the decision thread's connection; a failed statement is
// reported, never read as "no row".
class OnlineRepository
{
public:
    template <typename T>
    using Read = db::ReadResult<T>;

    virtual ~OnlineRepository() = default;

    // Registers an unknown badge; writes nothing (rowsAffected 0) when the
    // number is already someone's badge or auxiliary reference.
    virtual db::ExecResult autoCadastra(const QString &matricula, const QDateTime &dataHora) = 0;
    virtual Read<bool> temFaixa(int equip, const QString &matricula) = 0;
    virtual Read<FaixaOnline> faixa(int equip, const QString &matricula) = 0;
    virtual Read<EstadoPessoa> estadoPessoa(const QString &matricula) = 0;
    virtual Read<PessoaOnline> pessoa(const QString &matricula) = 0;
    virtual Read<bool> listado(int pessoa, int equip) = 0;
    // Holidays recur every year: the day and month decide.
    virtual Read<HorarioDia> horarioDia(int horario, const QDate &dia) = 0;
    // First and last day of a scale; found is false for a scale without days.
    virtual Read<std::pair<QDate, QDate>> limitesEscala(int escala) = 0;
    virtual Read<int> horarioEscala(int escala, const QDate &dia) = 0;
    // Takes a free passage slot of the device for the person; value is the
    // slot taken, 0 when none was free.
    virtual Read<int> ocupaVaga(int equip, int pessoa, const QDateTime &agora) = 0;
    virtual Read<bool> funcaoLibera(int equip, int funcao) = 0;
    // KV32 exists and holds rows.
    virtual Read<bool> temRotas() = 0;
    virtual Read<PassagemRota> ultimaPassagem(const QString &matricula) = 0;
    virtual Read<int> ordemRota(int rota, int equip) = 0;
    virtual Read<MensagemOnline> funcaoEspecial(const QString &matricula, int funcao) = 0;
    // The first message of the device for the person (KV02_AT_COD) on that day.
    virtual Read<MensagemOnline> mensagemEspecifica(int equip, int pessoa, const QDate &dia) = 0;
};

// The repository on a data module (the decision thread's own connection).
class SqlOnlineRepository : public OnlineRepository
{
public:
    explicit SqlOnlineRepository(db::TdmMain &dm) : m_dm(dm) {}

    db::ExecResult autoCadastra(const QString &matricula, const QDateTime &dataHora) override;
    Read<bool> temFaixa(int equip, const QString &matricula) override;
    Read<FaixaOnline> faixa(int equip, const QString &matricula) override;
    Read<EstadoPessoa> estadoPessoa(const QString &matricula) override;
    Read<PessoaOnline> pessoa(const QString &matricula) override;
    Read<bool> listado(int pessoa, int equip) override;
    Read<HorarioDia> horarioDia(int horario, const QDate &dia) override;
    Read<std::pair<QDate, QDate>> limitesEscala(int escala) override;
    Read<int> horarioEscala(int escala, const QDate &dia) override;
    Read<int> ocupaVaga(int equip, int pessoa, const QDateTime &agora) override;
    Read<bool> funcaoLibera(int equip, int funcao) override;
    Read<bool> temRotas() override;
    Read<PassagemRota> ultimaPassagem(const QString &matricula) override;
    Read<int> ordemRota(int rota, int equip) override;
    Read<MensagemOnline> funcaoEspecial(const QString &matricula, int funcao) override;
    Read<MensagemOnline> mensagemEspecifica(int equip, int pessoa, const QDate &dia) override;

    // Time spent in the repository's statements so far, for measurements.
    qint64 readNs() const { return m_readNs; }
    // Inside a transaction, schedules, scales, routes and which devices have
    // free passage slots are read once: the caller forgets them when its
    // transaction ends or goes back to a savepoint, so a change committed
    // before the transaction began is always seen, as a fresh read would.
    void forget();

private:
    Read<HorarioDia> fetchHorarioDia(int horario, const QDate &dia);
    Read<std::pair<QDate, QDate>> fetchLimitesEscala(int escala);
    Read<int> fetchHorarioEscala(int escala, const QDate &dia);
    Read<bool> fetchTemRotas();
    Read<QSet<int>> fetchComVagas();
    db::QueryResult open(const QString &sql, const QVariantList &params);
    Read<bool> exists(const QString &sql, const QVariantList &params);

    db::TdmMain &m_dm;
    std::optional<bool> m_kv32Exists; // the table set does not change while running
    qint64 m_readNs = 0;
    QHash<std::pair<int, QDate>, Read<HorarioDia>> m_horarios;
    QHash<int, Read<std::pair<QDate, QDate>>> m_limites;
    QHash<std::pair<int, QDate>, Read<int>> m_escalaDia;
    std::optional<Read<bool>> m_rotas;
    // Devices with a free passage slot, for the open transaction: one read
    // for all spares a read for each device of a burst that has none.
    std::optional<QSet<int>> m_comVagas;
};

} // namespace q9::online
