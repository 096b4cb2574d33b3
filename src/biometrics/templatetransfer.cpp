/*
 * Moves fingerprint templates between TemplateRepository and one device channel of TKernel,
 * reporting through whichever TransferReporter callbacks are set. Every device step goes through
 * attempt. send and receive walk their list from a start index. When they stop on a failed step, a
 * full device or a cancel, they leave in the result the index to resume from. receive saves in
 * repository batches, so everything before that index is already stored.
 */
#include "biometrics/templatetransfer.h"

#include "biometrics/biometrictexts.h"
#include "core/translate.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"

#include <QThread>

namespace q9::biometrics {

using online::CorLog;

namespace {

// Tries per device step. n counts from 0, so the retry texts are indexed 0 to kAttempts - 2.
constexpr int kAttempts = 4;
constexpr int kListAttempts = 5;
// Indexes per repository transaction in receive, corrupt ones included.
constexpr int kBatch = 200;

} // namespace

TemplateTransfer::TemplateTransfer(kernel::TKernel &kernel, TemplateRepository &repo, TransferReporter reporter)
    : m_kernel(kernel), m_repo(repo), m_reporter(std::move(reporter))
{
}

void TemplateTransfer::status(const QString &shown) const
{
    if (m_reporter.status)
        m_reporter.status(shown);
}

void TemplateTransfer::log(const QString &shown, CorLog cor) const
{
    if (m_reporter.log)
        m_reporter.log({shown, cor});
}

// Calls call(0), call(1), … until one returns true. It returns false once times calls have failed,
// or at once when times is zero.
template<typename Call>
bool TemplateTransfer::attempt(int times, Call call)
{
    for (int i = 0; i < times; ++i) {
        if (call(i))
            return true;
    }
    return false;
}

SendResult TemplateTransfer::send(int ti, int tipo, const QList<StoredTemplate> &templates, int from)
{
    SendResult r;
    const int total = int(templates.size());
    QString lastSent;
    for (int i = from; i < total; ++i) {
        const StoredTemplate &t = templates.at(i);
        const QString letra = texts::letraDedo(t.Dedo);
        kernel::STemplateQ9 item{t.Matricula, t.Master, {}, tipo, t.Dedo};
        // A failed conversion marks the stored template corrupt and skips it without touching the
        // device.
        if (!m_kernel.ConverteTemplate(tipo, t.Template, item.Template)) {
            const QString notice = texts::templateCorrompida(t.Matricula, letra, t.Master);
            if (m_reporter.corrupt)
                m_reporter.corrupt(notice);
            r.corrupt << t.Matricula;
            continue;
        }
        // Only the first of consecutive templates of one registration looks the user up and
        // deletes him; lastSent moves only on a successful send.
        if (t.Matricula != lastSent) {
            bool exists = false;
            kernel::SUsuarioBioEx found;
            // A step still failing after every try stops here, and a resume from failedAt repeats
            // the lookup.
            if (!attempt(kAttempts, [&](int) { return m_kernel.RecebeUsuarioBio(ti, t.Matricula, exists, found); })) {
                r.failedAt = i;
                return r;
            }
            if (exists) {
                log(core::TranslateFill(t.Master ? texts::kExcluindoMaster : texts::kExcluindoUsuario, {t.Matricula}),
                    CorLog::Azul);
                if (!attempt(kAttempts, [&](int) { return m_kernel.ApagaUsuarioBio(ti, t.Matricula, false); })) {
                    r.failedAt = i;
                    return r;
                }
            }
        }
        log(core::TranslateFill(texts::kEnviandoUsuario, {t.Matricula}), CorLog::Azul);
        int code = kernel::ErroNenhum;
        // A corrupt or full refusal ends the retries as true. code tells it apart from success,
        // where code is ErroNenhum or the error of an earlier failed try.
        const bool sent = attempt(kAttempts, [&](int n) {
            const QString &text = n == 0 ? texts::kEnviando : texts::kEnviandoTentativa[n - 1];
            status(core::TranslateFill(text, {QString::number(i + 1), QString::number(total)}));
            if (n > 0 && m_retryDelay.count() > 0)
                QThread::msleep(m_retryDelay.count());
            if (m_kernel.EnviaTemplate(ti, item))
                return true;
            code = m_kernel.UltimoErro(ti);
            // Neither comes right by asking again.
            return code == kernel::ErroTemplateCorrompido || code == kernel::ErroLimiteTemplates;
        });
        if (sent && code == kernel::ErroTemplateCorrompido) {
            if (m_reporter.corrupt)
                m_reporter.corrupt(texts::templateCorrompida(t.Matricula, letra, t.Master));
            r.corrupt << t.Matricula;
        } else if (sent && code == kernel::ErroLimiteTemplates) {
            r.full = true;
            r.failedAt = i;
            log(kernel::TKernel::DescricaoErro(code), CorLog::Vermelho);
            return r;
        } else if (!sent) {
            r.failedAt = i;
            return r;
        } else {
            ++r.sent;
            lastSent = t.Matricula;
        }
        if (m_reporter.progress)
            m_reporter.progress(i + 1, total);
        // A cancel after the last template is ignored. Otherwise a cancel after index 4 of 10
        // gives failedAt 5.
        if (cancelled() && i + 1 < total) {
            r.cancelled = true;
            r.failedAt = i + 1;
            status(core::Translate(texts::kAbortado));
            return r;
        }
    }
    return r;
}

// Placeholder users are deleted on the device by key, with the result ignored, and left out of the
// list. Registrations not in only are left out too.
std::optional<QList<kernel::SUsuarioBioEx>> TemplateTransfer::listUsers(int ti, const QSet<QString> *only)
{
    log(core::Translate(texts::kRecebendoLista), CorLog::Azul);
    if (!attempt(kListAttempts, [&](int) { return m_kernel.IniciaListaUsuariosBio(ti); })) {
        log(core::Translate(texts::kFalhaCarregarLista), CorLog::Vermelho);
        return std::nullopt;
    }
    log(core::Translate(texts::kCarregandoListaCurta), CorLog::Azul);
    QList<kernel::SUsuarioBioEx> out;
    kernel::SUsuarioBioEx u;
    while (m_kernel.ProximoUsuarioBio(ti, u)) {
        if (u.Matricula == TemplateRepository::kMatriculaVazia) {
            m_kernel.ApagaUsuarioBio(ti, u.Chave, false);
            continue;
        }
        if (only && !only->contains(u.Matricula))
            continue;
        out.append(u);
    }
    // An empty list fails only when the device reports an error, which tells an empty device from
    // a broken listing.
    if (out.isEmpty()) {
        log(core::Translate(texts::kNenhumUsuario), CorLog::Azul);
        if (m_kernel.UltimoErro(ti) != kernel::ErroNenhum) {
            log(core::Translate(texts::kFalhaOperacaoLista), CorLog::Vermelho);
            return std::nullopt;
        }
    } else {
        log(core::Translate(texts::kListaCarregada), CorLog::Azul);
    }
    return out;
}

ReceiveResult TemplateTransfer::receive(int ti, int tipo, const QList<kernel::SUsuarioBioEx> &users, int from,
                                        bool stamp)
{
    ReceiveResult r;
    const int total = int(users.size());
    // Stored in batches; a batch that cannot be committed is received again.
    int batchStart = from;
    int batchReceived = 0;
    bool batchOpen = false;
    // No open batch counts as committed. A failed commit sets failedAt to batchStart, so the whole
    // batch is fetched again.
    auto commit = [&]() {
        if (!batchOpen)
            return true;
        batchOpen = false;
        if (m_repo.endBatch()) {
            r.received += batchReceived;
            batchReceived = 0;
            return true;
        }
        r.failedAt = batchStart;
        return false;
    };
    // The open batch is committed first; i stands only if that commit worked.
    auto fail = [&](int i) {
        if (commit())
            r.failedAt = i;
        return r;
    };
    for (int i = from; i < total; ++i) {
        if (!batchOpen) {
            batchOpen = m_repo.beginBatch();
            batchStart = i;
        }
        const kernel::SUsuarioBioEx &u = users.at(i);
        kernel::STemplateQ9 t;
        int code = kernel::ErroNenhum;
        const bool got = attempt(kAttempts, [&](int n) {
            const QString &text = n == 0 ? texts::kRecebendo : texts::kRecebendoTentativa[n - 1];
            // Counts run from the resume point: with from 10 of 50, the status shows 1 of 40 at i
            // = 10, while progress reports 11 of 50.
            status(core::TranslateFill(text, {QString::number(i - from + 1), QString::number(total - from)}));
            if (m_kernel.RecebeTemplate(ti, u.Chave.isEmpty() ? u.Matricula : u.Chave, t))
                return true;
            code = m_kernel.UltimoErro(ti);
            return code == kernel::ErroTemplateCorrompido;
        });
        if (!got)
            return fail(i);
        // A corrupt device template is reported and not saved, yet it counts toward batch size and
        // progress.
        if (code == kernel::ErroTemplateCorrompido) {
            if (m_reporter.corrupt)
                m_reporter.corrupt(texts::templateCorrompida(u.Matricula, QString::number(u.Dedo), u.Master));
        } else {
            kernel::SUsuarioBioEx received = u;
            received.Template = t.Template;
            // A failed save rolls the whole batch back, so none of it counts and the resume point
            // is its start.
            if (!m_repo.SaveTemplateEx(received, tipo, stamp)) {
                batchReceived = 0;
                m_repo.endBatch(); // rolls the batch back
                batchOpen = false;
                r.failedAt = batchStart;
                return r;
            }
            ++batchReceived;
        }
        if (m_reporter.progress)
            m_reporter.progress(i + 1, total);
        // With batchStart 0 the commit comes after index 199.
        if ((i + 1 - batchStart) >= kBatch && !commit())
            return r;
        // The open batch is committed before the cancel is reported, so everything before failedAt
        // is stored.
        if (cancelled() && i + 1 < total) {
            if (!commit())
                return r;
            r.cancelled = true;
            r.failedAt = i + 1;
            status(core::Translate(texts::kAbortado));
            return r;
        }
    }
    commit();
    return r;
}

} // namespace q9::biometrics
