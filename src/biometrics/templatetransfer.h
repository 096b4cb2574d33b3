#pragma once

#include "biometrics/matchingstoreloader.h"
#include "biometrics/templaterepository.h"
#include "kernel/records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace q9::kernel {
class TKernel;
}

namespace q9::biometrics {

// Where a transfer reports to: the status line, the event log, the overall
// progress and the corrupt-template notice (balloon and error log).
struct TransferReporter
{
    std::function<void(const QString &shown)> status;
    std::function<void(const BioLogLine &line)> log;
    std::function<void(int done, int total)> progress;
    std::function<void(const QString &shown)> corrupt;
};

struct SendResult
{
    int sent = 0;
    int failedAt = -1;        // index of the template that failed, -1 if none
    bool full = false;        // the device refused a template as full (601)
    bool cancelled = false;
    QStringList corrupt;      // registrations whose stored template is corrupt (skipped)
    bool done() const { return failedAt < 0 && !full && !cancelled; }
};

struct ReceiveResult
{
    int received = 0;
    int failedAt = -1;        // position in the user list, -1 if none
    bool cancelled = false;
    bool done() const { return failedAt < 0 && !cancelled; }
};

// Moves templates between the database and one device channel. Each step is
// tried four times; a corrupt stored template (602) is reported and skipped
// so that it never stops the others; a full device stops the transfer.
class TemplateTransfer
{
public:
    TemplateTransfer(kernel::TKernel &kernel, TemplateRepository &repo, TransferReporter reporter);

    // The pause between attempts of a refused send.
    void setRetryDelay(std::chrono::milliseconds delay) { m_retryDelay = delay; }
    void setCancel(const std::atomic<bool> *cancel) { m_cancel = cancel; }

    // In list order, from `from`. A user on the device is deleted before his
    // first template goes, so that stale fingers do not stay.
    SendResult send(int ti, int tipo, const QList<StoredTemplate> &templates, int from = 0);
    // The device's users (one entry per template); the placeholder user
    // "000…0" is deleted on the device. only: keep just these registrations.
    std::optional<QList<kernel::SUsuarioBioEx>> listUsers(int ti, const QSet<QString> *only = nullptr);
    // Stores each received template at once (SaveTemplateEx).
    ReceiveResult receive(int ti, int tipo, const QList<kernel::SUsuarioBioEx> &users, int from, bool stamp);

private:
    bool cancelled() const { return m_cancel && m_cancel->load(); }
    void status(const QString &shown) const;
    void log(const QString &shown, online::CorLog cor) const;
    template<typename Call>
    bool attempt(int times, Call call);

    kernel::TKernel &m_kernel;
    TemplateRepository &m_repo;
    TransferReporter m_reporter;
    const std::atomic<bool> *m_cancel = nullptr;
    std::chrono::milliseconds m_retryDelay{1000};
};

} // namespace q9::biometrics
