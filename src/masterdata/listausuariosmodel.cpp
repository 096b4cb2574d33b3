/*
 * Drives the user-list window for one device. It loads the rows of a chosen group on the operation
 * pool, edits membership and flags on those rows, and sends users to or receives them from the
 * device. Pooled jobs start with inicia and end with termina in their GUI-side callback, and
 * m_ocupado blocks new work in between. A receive runs in two stages: the worker reads and plans,
 * then aplica asks each conflict question on the GUI thread before a second job writes the
 * answers. After a receive, m_recebido is set and later loads pass it to CarregaUsuarios.
 */
#include "masterdata/listausuariosmodel.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "device/deviceregistry.h"
#include "device/tthreaddata.h"
#include "operations/operationpool.h"

#include <QPointer>
#include <QTime>
#include <algorithm>
#include <memory>
#include <numeric>

namespace q9::masterdata {

using core::Translate;
using core::TranslateFill;

namespace {

const QString kTitulo = QStringLiteral("Lista de Usuários - [%s]");
const QString kProcessados = QStringLiteral("Processados %d");
const QString kProcessadosDe = QStringLiteral("Processados %d de %d");
const QString kConcluido = QStringLiteral("Concluído");
const QString kConcluidoEm = QStringLiteral("Concluído em:");
const QString kSemReferencias = QStringLiteral("O usuário não possui referências auxiliares.");
const QString kReferencias = QStringLiteral("Referências auxiliares: ");
const QString kInvalidosBanco = QStringLiteral(
    "Existem funcionários com o nome ou o PIS inválidos em seu banco de dados. Esses usuários não podem ser enviados "
    "ao equipamento e não serão mostrados nessa lista.\rClique aqui para visualizar os usuários inválidos.");
const QString kFalhaGravar = QStringLiteral("Falha ao salvar");
const QString kFalhaCarregar = QStringLiteral("Falha ao carregar a lista de usuários");

} // namespace

ListaUsuariosModel::ListaUsuariosModel(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                       operations::OperationPool &pool, db::TdmMain &dm, int deviceCode,
                                       QString invalidFile, QObject *parent)
    : QObject(parent), m_registry(registry), m_kernel(kernel), m_pool(pool), m_dm(dm), m_code(deviceCode),
      m_invalidFile(std::move(invalidFile))
{
}

device::TThreadData ListaUsuariosModel::dispositivo() const
{
    const std::optional<device::TThreadData> rec = m_registry.snapshot(m_code);
    return rec ? *rec : device::TThreadData(m_code);
}

int ListaUsuariosModel::chave() const
{
    return operations::OperationPool::chave(m_code, dispositivo().threadIndex);
}

QString ListaUsuariosModel::titulo() const
{
    return TranslateFill(kTitulo, {dispositivo().description});
}

QList<GrupoUsuarios> ListaUsuariosModel::grupos()
{
    return CarregaGrupos(m_dm).value;
}

void ListaUsuariosModel::inicia()
{
    m_ocupado = true;
    Q_EMIT ocupadoMudou(true);
}

void ListaUsuariosModel::termina()
{
    m_ocupado = false;
    Q_EMIT ocupadoMudou(false);
}

void ListaUsuariosModel::abreGrupo(int grupo)
{
    if (m_ocupado)
        return;
    inicia();
    m_grupo = grupo;
    // The timer starts before the job is queued, so the time carregado shows includes both waiting
    // and loading.
    m_loadTimer.start();
    auto result = std::make_shared<db::ReadResult<UsuariosDoGrupo>>();
    QPointer<ListaUsuariosModel> self(this);
    const int code = m_code;
    // m_recebido is copied on the GUI thread, so the worker doesn't read the member.
    const bool recebido = m_recebido;
    m_pool.enqueue(
        chave(),
        [result, code, grupo, recebido, self](db::TdmMain &dm) {
            *result = CarregaUsuarios(dm, code, grupo, recebido, [self](int n) {
                // Only counts that are multiples of 1000 post a message: n = 2500 posts none, and
                // n = 3000 posts one.
                if (n % 1000 == 0 && self)
                    QMetaObject::invokeMethod(self, [self, n] {
                        if (self)
                            Q_EMIT self->status(TranslateFill(kProcessados, {QString::number(n)}));
                    }, Qt::QueuedConnection);
            });
        },
        this, [this, result] {
            termina();
            if (!result->ok) {
                Q_EMIT status(Translate(kFalhaCarregar));
                return;
            }
            carregado(result->value);
        });
}

void ListaUsuariosModel::carregado(const UsuariosDoGrupo &grupo)
{
    m_rows = grupo.usuarios;
    Q_EMIT linhasMudaram();
    // GravaInvalidos is called on each successful load, including with an empty list.
    GravaInvalidos(m_invalidFile, grupo.invalidos);
    if (!grupo.invalidos.isEmpty()) {
        const QString file = m_invalidFile;
        // The opener and path are copied into the click handler, so the balloon holds no reference
        // to the model. With no opener set, the balloon has no click action.
        auto open = m_abreArquivo;
        core::Notifier::instance().showBalloon(titulo(), Translate(kInvalidosBanco), core::BalloonKind::Warning, 10,
                                           open ? core::BalloonClick([open, file] { open(file); })
                                                : core::BalloonClick());
    }
    // The elapsed milliseconds become a time of day. With mm:ss:zzz, 75500 ms reads 01:15:500, and
    // left(8) keeps 01:15:50, so hours and the last digit are lost.
    const QTime elapsed = QTime(0, 0).addMSecs(int(m_loadTimer.elapsed()));
    Q_EMIT status(Translate(kConcluidoEm) + QLatin1Char(' ') + elapsed.toString(QStringLiteral("mm:ss:zzz")).left(8));
}

void ListaUsuariosModel::fechaGrupo()
{
    if (m_ocupado)
        return;
    m_grupo = -2;
    m_rows.clear();
    Q_EMIT linhasMudaram();
}

void ListaUsuariosModel::defineListado(const QList<int> &indexes, bool listado)
{
    if (m_ocupado || indexes.isEmpty())
        return;
    // A failed write shows a box, but linhasMudaram is emitted either way.
    if (!DefineListado(m_dm, m_code, m_rows, indexes, listado))
        core::fncMensagem(kFalhaGravar, core::BoxKind::ErrorOk);
    Q_EMIT linhasMudaram();
}

void ListaUsuariosModel::defineVerificaDigital(const QList<int> &indexes, bool verifica)
{
    if (m_ocupado || indexes.isEmpty())
        return;
    if (!DefineVerificaDigital(m_dm, m_rows, indexes, verifica))
        core::fncMensagem(kFalhaGravar, core::BoxKind::ErrorOk);
    Q_EMIT linhasMudaram();
}

void ListaUsuariosModel::defineOperacao(const QList<int> &indexes, int operacao)
{
    if (m_ocupado)
        return;
    // Operacao changes only in memory. The indexes must be valid row positions, since m_rows[i] is
    // used directly.
    for (int i : indexes)
        m_rows[i].Operacao = operacao;
    Q_EMIT linhasMudaram();
}

void ListaUsuariosModel::selecionaTodos()
{
    if (m_ocupado || m_rows.isEmpty())
        return;
    // If every row is already listed the call unlists all of them; otherwise it lists all. For
    // example, 3 of 4 listed sets all four to listed.
    const bool all = std::all_of(m_rows.cbegin(), m_rows.cend(), [](const TUsuarioEquipamento &u) { return u.Listado; });
    QList<int> indexes(m_rows.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    inicia();
    Q_EMIT status(TranslateFill(kProcessadosDe, {QString::number(0), QString::number(m_rows.size())}));
    // Thousands of rows are thousands of statements: on the worker, not here.
    struct Job
    {
        QList<TUsuarioEquipamento> rows;
        db::ExecResult result;
    };
    auto job = std::make_shared<Job>();
    // The worker edits a copy of the rows, and m_rows is replaced only on success, so a failure
    // leaves the shown list as it was.
    job->rows = m_rows;
    const int code = m_code;
    m_pool.enqueue(
        chave(), [job, code, indexes, all](db::TdmMain &dm) { job->result = DefineListado(dm, code, job->rows, indexes, !all); },
        this, [this, job] {
            termina();
            if (!job->result) {
                core::fncMensagem(kFalhaGravar, core::BoxKind::ErrorOk);
                return;
            }
            m_rows = job->rows;
            Q_EMIT linhasMudaram();
            Q_EMIT status(Translate(kConcluido));
        });
}

QString ListaUsuariosModel::textoReferencias(int index) const
{
    const QStringList refs = m_rows.value(index).Referencias;
    if (refs.isEmpty())
        return Translate(kSemReferencias);
    QString text = Translate(kReferencias);
    for (const QString &r : refs)
        text += QLatin1Char('\r') + r;
    return text;
}

void ListaUsuariosModel::envia()
{
    // Sending needs an open group; -2 means the group list is showing.
    if (m_ocupado || m_grupo == -2)
        return;
    // Asked before the device is touched: a box must not hold the channel.
    if (TemInvalidoMarcado(m_rows))
        core::fncMensagem(kUsuariosInvalidosEnvio, core::BoxKind::WarningOk);
    inicia();
    struct Job
    {
        QList<TUsuarioEquipamento> rows;
        EnvioUsuarios result;
    };
    auto job = std::make_shared<Job>();
    // The worker gets a copy of the rows, and the callback puts that copy back into m_rows
    // whatever the result.
    job->rows = m_rows;
    QPointer<ListaUsuariosModel> self(this);
    const device::TThreadData device = dispositivo();
    m_pool.enqueue(
        chave(),
        [job, device, self, &kernel = m_kernel, window = m_window](db::TdmMain &dm) {
            // Each progress text is posted as it comes, with no 1000-step filter; the two counts
            // are ignored.
            job->result = EnviaUsuarios(kernel, dm, device, job->rows, window, [self](const QString &text, int, int) {
                QMetaObject::invokeMethod(self, [self, text] {
                    if (self)
                        Q_EMIT self->status(text);
                }, Qt::QueuedConnection);
            });
        },
        this, [this, job] {
            termina();
            m_rows = job->rows;
            Q_EMIT linhasMudaram();
            Q_EMIT status(job->result.mostrado);
        });
}

void ListaUsuariosModel::recebe()
{
    if (m_ocupado)
        return;
    inicia();
    struct Job
    {
        operations::TransferResult read;
        db::ReadResult<PlanoRecepcao> plano;
    };
    auto job = std::make_shared<Job>();
    const device::TThreadData device = dispositivo();
    m_pool.enqueue(
        chave(),
        [job, device, &kernel = m_kernel, window = m_window](db::TdmMain &dm) {
            // Users are read into a local list and only planned on the worker; nothing is written
            // in this job.
            QList<kernel::SUsuarioEquipamento> users;
            job->read = RecebeListaUsuarios(kernel, device, window, users);
            if (job->read.ok)
                job->plano = PlanejaRecepcao(dm, users);
        },
        this, [this, job] {
            // On success termina is not called here. The model stays busy through aplica's
            // questions and its write job, whose callback ends the busy state.
            if (!job->read.ok || !job->plano.ok) {
                termina();
                Q_EMIT status(Translate(kFalhaReceberLista));
                return;
            }
            aplica(job->plano.value);
        });
}

void ListaUsuariosModel::aplica(const PlanoRecepcao &plano)
{
    // Every question before any write; then one transaction on the worker.
    const QList<bool> answers = PerguntaConflitos(plano, [](const Conflito &c) {
        return core::showMessage(c.texto, core::BoxKind::InfoYesNo) == core::BoxButton::Yes;
    });
    auto result = std::make_shared<db::ReadResult<RecepcaoAplicada>>();
    const int code = m_code;
    m_pool.enqueue(
        chave(), [result, code, plano, answers](db::TdmMain &dm) { *result = AplicaRecepcao(dm, code, plano, answers); },
        this, [this, result] {
            termina();
            if (!result->ok) {
                Q_EMIT status(Translate(config::kRecebidoNaoGravado));
                return;
            }
            // The flag is set before the reload, so abreGrupo passes it to CarregaUsuarios.
            // abreGrupo runs after termina, so the busy check lets it through.
            m_recebido = true;
            if (m_grupo != -2)
                abreGrupo(m_grupo);
        });
}

} // namespace q9::masterdata
