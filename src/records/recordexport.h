#pragma once

#include "db/sqlresult.h"
#include "records/tconfigsaida.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace q9::db {
class TdmMain;
}

namespace q9::records {

// What the export wizard asks for.
struct ExportRequest
{
    TConfigSaida config;
    bool hasConfig = true;
    bool usePeriod = false;
    QDate start;
    QDate end;
    bool onlyNotExported = false;
    bool markExported = true;
    bool useDeviceNumber = true;   // KV01_NR_NUM (KV40 for a deleted device) instead of the key
    int chunkRows = 10000;
};

struct ExportResult
{
    bool ok = false;
    QString error;          // translated; empty on success
    QStringList messages;   // notices of a successful export, translated
    int selected = 0;       // rows the query matched
    int written = 0;        // rows that got a line (and, when asked, were marked)
    explicit operator bool() const { return ok; }
};

// Writes KV22 rows to one configuration's output file through its layout.
// Rows are read in chunks by key, so memory does not grow with the table;
// each chunk's lines are appended under the file's lock and committed in one
// transaction with the file's new size and the marks of exactly the rows
// that got a line, so a collection writing the same file meanwhile neither
// interleaves its lines nor leaves the committed size behind.
class RecordExport
{
public:
    // A translated progress text ("Gravando %d de %d ...").
    using Progress = std::function<void(const QString &text)>;

    explicit RecordExport(db::TdmMain &dm) : m_dm(dm) {}

    ExportResult Run(const ExportRequest &request, const Progress &progress = {});

    // One chunk's commit: the file's new state and, when asked, the marks of
    // exactly the rows written (keys in selection order), in one transaction.
    db::ExecResult CommitChunk(const ExportRequest &request, const QList<db::SqlStatement> &fileState,
                               const QList<qint64> &keys, const QList<bool> &written);

private:
    // The selection's conditions besides the key, appended with their values.
    QString filter(const ExportRequest &request, QVariantList &params) const;
    int deviceNumber(int deviceCode);

    db::TdmMain &m_dm;
    QHash<int, int> m_numbers;
};

} // namespace q9::records
