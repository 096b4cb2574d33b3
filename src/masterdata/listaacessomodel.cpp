/*
 * Drives the access-list window for one device. It lists groups, schedules and scales from the
 * database and loads an open group's rows on the operation pool. It applies row edits and badge
 * ranges through m_dm, and sends or receives the list through the device. The device record is
 * taken from the registry on each use, so titles and pool keys follow its latest snapshot. inicia
 * and termina bracket each pooled job, and the m_ocupado flag they set makes abreGrupo, ajusta,
 * envia and recebe ignore calls until the job's GUI-side callback runs.
 */
#include "masterdata/listaacessomodel.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "device/deviceregistry.h"
#include "device/tthreaddata.h"
#include "kernel/modeltable.h"
#include "masterdata/accesslistexchange.h"
#include "operations/operationpool.h"

#include <QPointer>
#include <memory>

namespace q9::masterdata {

using core::Translate;
using core::TranslateFill;

namespace {

const QString kFalhaCarregar = QStringLiteral("Falha ao carregar a lista de usuários");
const QString kFalhaGravar = QStringLiteral("Falha ao salvar");
const QString kConcluidoPonto = QStringLiteral("Concluído.");

// Reads the first two columns of each row as a key and a trimmed description.
QList<QPair<int, QString>> pares(db::TdmMain &dm, const QString &sql)
{
    QList<QPair<int, QString>> out;
    for (const QVariantList &row : dm.OpenQuery(sql).rows)
        out.append({row.value(0).toInt(), row.value(1).toString().trimmed()});
    return out;
}

} // namespace

OpcoesLista OpcoesLista::de(const device::TThreadData &device)
{
    const kernel::SConfiguracao &c = device.configuration;
    const int m = c.Modelo;
    // The two IP models lose the type and relay options, and the concentrator loses visitors and
    // relays but gains controllers.
    const bool ip = m == kernel::ModeloSenvia || m == kernel::ModeloPravo;
    OpcoesLista o;
    o.verificaDigital = m >= 2 && m <= 4 && c.Biometria != 5;
    o.tipo = !ip;
    o.visitante = o.tipo && m != kernel::ModeloConcentrador;
    o.reles = !ip && m != kernel::ModeloConcentrador;
    for (size_t i = 0; i < o.rele.size(); ++i)
        o.rele[i] = o.reles && c.Rele[i].Status == 5;
    o.bloqueio = c.TrataBloqueio;
    o.controladores = m == kernel::ModeloConcentrador;
    o.faixa = c.Faixa;
    return o;
}

ListaAcessoModel::ListaAcessoModel(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                   operations::OperationPool &pool, db::TdmMain &dm, int deviceCode, QObject *parent)
    : QObject(parent), m_registry(registry), m_kernel(kernel), m_pool(pool), m_dm(dm), m_code(deviceCode)
{
}

device::TThreadData ListaAcessoModel::dispositivo() const
{
    const std::optional<device::TThreadData> rec = m_registry.snapshot(m_code);
    // With no snapshot for the code, a record built from the code alone is returned, so callers
    // always get a value.
    return rec ? *rec : device::TThreadData(m_code);
}

int ListaAcessoModel::chave() const
{
    // The key comes from the device code together with its current thread index, read fresh from
    // the registry.
    return operations::OperationPool::chave(m_code, dispositivo().threadIndex);
}

QString ListaAcessoModel::titulo() const
{
    return TranslateFill(kTituloListaAcesso, {dispositivo().description});
}

bool ListaAcessoModel::podeTransferir() const
{
    return kernel::ModelTable::CapacidadeSetor(dispositivo().format, kernel::SetorListaAcesso) > 0;
}

QList<GrupoUsuarios> ListaAcessoModel::grupos()
{
    return CarregaGrupos(m_dm).value;
}

QList<QPair<int, QString>> ListaAcessoModel::horarios()
{
    return pares(m_dm, QStringLiteral("SELECT KV11_AT_COD, KV11_ST_DESCHOR FROM KV11 ORDER BY KV11_ST_DESCHOR"));
}

QList<QPair<int, QString>> ListaAcessoModel::escalas()
{
    return pares(m_dm, QStringLiteral("SELECT KV08_AT_COD, KV08_ST_DESCRICAO FROM KV08 ORDER BY KV08_ST_DESCRICAO"));
}

void ListaAcessoModel::inicia()
{
    m_ocupado = true;
    Q_EMIT ocupadoMudou(true);
}

void ListaAcessoModel::termina()
{
    m_ocupado = false;
    Q_EMIT ocupadoMudou(false);
}

void ListaAcessoModel::abreGrupo(int grupo)
{
    // Group -1 is accepted and lower values are ignored; -2 is the closed state that fechaGrupo
    // sets.
    if (m_ocupado || grupo < -1)
        return;
    inicia();
    m_grupo = grupo;
    // The result sits in a shared pointer because the worker lambda fills it and the GUI callback
    // reads it after the job ends.
    auto result = std::make_shared<db::ReadResult<LinhasDoGrupo>>();
    // The device record is copied here on the GUI thread, so the worker reads no registry.
    const device::TThreadData rec = dispositivo();
    m_pool.enqueue(
        chave(), [result, rec, grupo](db::TdmMain &dm) { *result = CarregaLinhas(dm, rec, grupo); }, this,
        [this, result] {
            // termina runs first, so a failed load still clears the busy state.
            termina();
            if (!result->ok) {
                Q_EMIT status(Translate(kFalhaCarregar));
                return;
            }
            m_rows = result->value.linhas;
            Q_EMIT linhasMudaram();
            // Rows beyond the format's capacity raise an info balloon, but the loaded rows still
            // replace the list.
            if (result->value.foraDaCapacidade > 0)
                core::Notifier::instance().showBalloon(titulo(), Translate(kCapacidadeDigitos), core::BalloonKind::Info,
                                                       10);
            Q_EMIT status(Translate(result->value.escalasVazias ? kEscalasVazias : kConcluidoPonto));
        });
}

void ListaAcessoModel::fechaGrupo()
{
    // Back to the group view. Any pending range start is dropped because its badge belonged to the
    // old rows.
    m_grupo = -2;
    m_rows.clear();
    m_faixaInicio.reset();
    Q_EMIT linhasMudaram();
}

void ListaAcessoModel::ajusta(const QList<int> &indexes, const AjusteLinha &ajuste)
{
    if (m_ocupado || indexes.isEmpty())
        return;
    // On a failed write only the status is emitted, and linhasMudaram is skipped.
    if (const db::ExecResult w = AplicaAjuste(m_dm, m_code, m_rows, indexes, ajuste); !w) {
        Q_EMIT status(Translate(kFalhaGravar));
        return;
    }
    Q_EMIT linhasMudaram();
}

void ListaAcessoModel::iniciaFaixa(int index)
{
    // A range row cannot start a range; otherwise the chosen row's badge becomes the start.
    if (index < 0 || index >= m_rows.size() || m_rows.at(index).IsRange)
        return;
    m_faixaInicio = m_rows.at(index).Matricula;
}

void ListaAcessoModel::terminaFaixa(int index)
{
    if (!m_faixaInicio || index < 0 || index >= m_rows.size() || m_rows.at(index).IsRange)
        return;
    // The end row is passed whole along with its badge. A non-empty recusa is a refusal text,
    // shown in place of the write error.
    const NovaFaixa r = CriaFaixa(m_dm, m_code, *m_faixaInicio, m_rows.at(index).Matricula, m_rows.at(index));
    if (!r.recusa.isEmpty()) {
        Q_EMIT status(Translate(r.recusa));
        return;
    }
    if (!r.result) {
        Q_EMIT status(Translate(kFalhaGravar));
        return;
    }
    // The start is cleared only on success, so after a refusal or failure the user can pick
    // another end.
    m_faixaInicio.reset();
    // recarrega reopens the current group on the pool; it does nothing while a job is running.
    recarrega();
}

void ListaAcessoModel::quebraFaixa(int index)
{
    if (index < 0 || index >= m_rows.size() || !m_rows.at(index).IsRange)
        return;
    if (!QuebraFaixa(m_dm, m_rows.at(index).Code)) {
        Q_EMIT status(Translate(kFalhaGravar));
        return;
    }
    recarrega();
}

void ListaAcessoModel::envia()
{
    if (m_ocupado)
        return;
    inicia();
    auto result = std::make_shared<operations::TransferResult>();
    const device::TThreadData rec = dispositivo();
    // The kernel and window go in by pointer because the worker lambda outlives this call. The
    // window is whatever setTransferWindow last set, possibly null.
    kernel::TKernel *kernel = &m_kernel;
    operations::TransferWindowControl *window = m_window;
    // QPointer lets progress queued from the worker be dropped if the model is gone before it
    // reaches the GUI thread.
    QPointer<ListaAcessoModel> self(this);
    m_pool.enqueue(
        chave(),
        [result, rec, kernel, window, self](db::TdmMain &dm) {
            *result = EnviaListaAcesso(*kernel, dm, rec, window, [self](const QString &text) {
                // Progress text crosses to the model's thread as a queued call. The inner check
                // covers deletion between queueing and running.
                QMetaObject::invokeMethod(self, [self, text] {
                    if (self)
                        Q_EMIT self->status(Translate(text));
                }, Qt::QueuedConnection);
            });
        },
        this, [this, result] {
            termina();
            // Only failures are logged, but both outcomes emit the shown text and enviado.
            if (!result->ok)
                core::LogError(QStringLiteral("TfrmListaAcesso"), QStringLiteral("Enviar"), result->mostrado());
            Q_EMIT status(result->mostrado());
            Q_EMIT enviado(result->ok);
        });
}

void ListaAcessoModel::recebe()
{
    if (m_ocupado)
        return;
    inicia();
    // Job holds the device read and the reconciliation together. applied keeps its default when
    // the read fails, which is why the callback checks read first.
    struct Job
    {
        operations::TransferResult read;
        db::ReadResult<Reconciliacao> applied;
    };
    auto job = std::make_shared<Job>();
    const device::TThreadData rec = dispositivo();
    kernel::TKernel *kernel = &m_kernel;
    operations::TransferWindowControl *window = m_window;
    m_pool.enqueue(
        chave(),
        [job, rec, kernel, window](db::TdmMain &dm) {
            ListasRecebidas lists;
            job->read = RecebeListaAcesso(*kernel, rec, window, lists);
            if (job->read.ok)
                job->applied = ReconciliaRecepcao(dm, rec, lists);
        },
        this, [this, job] {
            termina();
            if (!job->read.ok) {
                Q_EMIT status(job->read.mostrado());
                return;
            }
            // A good read whose write failed gets its own message.
            if (!job->applied) {
                Q_EMIT status(Translate(config::kRecebidoNaoGravado));
                return;
            }
            // A received range turns the device's ranges on.
            m_registry.reload(m_code);
            if (!job->applied.value.novos.isEmpty())
                core::Notifier::instance().showBalloon(Translate(kNovosHorariosEscalas),
                                                       job->applied.value.novos.join(QLatin1Char('\r')),
                                                       core::BalloonKind::Info, 10);
            for (const QString &b : job->applied.value.faixasIgnoradas)
                Q_EMIT status(TranslateFill(kFaixaIncompleta, {b}));
            // termina has already run, so the busy check lets recarrega through. The reload
            // happens only while a group is open, since -2 means the group list shows.
            if (m_grupo >= -1)
                recarrega();
            // Completion is shown only when no range was skipped, so the per-range warnings stay
            // as the last status.
            if (job->applied.value.faixasIgnoradas.isEmpty())
                Q_EMIT status(Translate(kConcluidoPonto));
        });
}

} // namespace q9::masterdata
