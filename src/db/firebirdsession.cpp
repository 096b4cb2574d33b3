/*
 * Runs SQL straight through the Firebird client API on a database handle taken from the Qt driver,
 * inside one transaction the caller begins and commits. Each SQL text is prepared once and cached
 * with its input and output descriptors, whose XSQLVARs point into buffers owned by the cached
 * Statement. run binds the parameters into those buffers, executes, reads selected or returned
 * rows into a QueryResult and counts affected rows. begin must come before run; commit or rollback
 * ends the transaction, and the destructor rolls back whatever is still open and frees every
 * cached statement.
 */
#include "db/firebirdsession.h"

#include "db/schema/firebirdstatus.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <ibase.h>

namespace q9::db {

// m_db and m_transaction are stored as unsigned int, so the client library's handle type must be
// that type for the copies in and out to be exact.
static_assert(std::is_same_v<isc_db_handle, unsigned int>, "handles are kept as unsigned int");

namespace {

// ISC_DATE values count days from this date: run writes daysTo it and reads back addDays from it.
const QDate kBaseDate(1858, 11, 17);
// The largest blob segment moved in one call; it fits the unsigned short length the segment calls
// take.
constexpr unsigned short kBlobChunk = 32767;
// Each kept statement holds engine resources; texts are few, so this is
// only a bound against a caller building texts from values.
constexpr size_t kMaxStatements = 256;

// Owns a calloc'd XSQLDA; the client library reads sqln as its capacity and writes sqld as the
// number of variables it needs.
struct Sqlda
{
    XSQLDA *da = nullptr;

    explicit Sqlda(short vars) { resize(vars); }
    ~Sqlda() { std::free(da); }
    Sqlda(const Sqlda &) = delete;
    Sqlda &operator=(const Sqlda &) = delete;

    void resize(short vars)
    {
        std::free(da);
        // At least one slot, so a statement without columns or parameters still has a descriptor
        // to describe into.
        const short n = std::max<short>(vars, 1);
        da = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n)));
        da->version = SQLDA_VERSION1;
        da->sqln = n;
    }
};

// The Qt type a column's values come back as; the low bit of sqltype only flags nullability and is
// masked off, and a negative scale turns an integer column into a double. Used to type the nulls
// of read rows.
QMetaType::Type columnType(const XSQLVAR &var)
{
    const bool scaled = var.sqlscale < 0;
    switch (var.sqltype & ~1) {
    case SQL_VARYING:
    case SQL_TEXT: return QMetaType::QString;
    case SQL_SHORT:
    case SQL_LONG: return scaled ? QMetaType::Double : QMetaType::Int;
    case SQL_INT64: return scaled ? QMetaType::Double : QMetaType::LongLong;
    case SQL_FLOAT:
    case SQL_DOUBLE: return QMetaType::Double;
    case SQL_TIMESTAMP: return QMetaType::QDateTime;
    case SQL_TYPE_TIME: return QMetaType::QTime;
    case SQL_TYPE_DATE: return QMetaType::QDate;
    case SQL_BLOB: return QMetaType::QByteArray;
    case SQL_BOOLEAN: return QMetaType::Bool;
    default: return QMetaType::UnknownType;
    }
}

// ISC_TIME counts tenths of a millisecond since midnight: 01:00:00 is 3,600,000 ms, stored as
// 36,000,000.
ISC_TIME timeOfDay(const QTime &t)
{
    return ISC_TIME(QTime(0, 0).msecsTo(t)) * 10;
}

QTime fromTimeOfDay(ISC_TIME t)
{
    // Dividing by 10 drops the last digit, so times come back to the millisecond.
    return QTime(0, 0).addMSecs(int(t / 10));
}

qint64 scaledInteger(const QVariant &v, short scale)
{
    // Scale -2 with 12.345: 1234.5 plus 0.5 floors to 1235, so halves round up.
    if (scale < 0)
        return qint64(std::floor(0.5 + v.toDouble() * std::pow(10.0, -scale)));
    return v.toLongLong();
}

} // namespace

// A prepared statement and all its execution needs; it lives in m_statements keyed by SQL text, so
// its descriptors and buffers stay in place between runs.
struct FirebirdSession::Statement
{
    isc_stmt_handle handle = 0;
    Sqlda in{1};
    Sqlda out{1};
    // The engine's statement type from isc_info_sql_stmt_type; it decides between fetching,
    // execute2 and a plain execute.
    int type = 0;
    QStringList columns;
    QList<bool> nullable; // per parameter, as described
    // Storage of the input and output values; their XSQLVARs point into it.
    QByteArray inBuffer;
    QByteArray outBuffer;
    // Cleared at the start of each run; a text parameter's sqldata points into an entry here, so
    // the entry must outlive the execute.
    QList<QByteArray> texts; // values that did not fit their column's buffer
};

// When the variant does not hold a handle-sized value, m_db is left unchanged, and begin refuses
// to start while it is 0.
FirebirdSession::FirebirdSession(const QVariant &dbHandle)
{
    // The driver hands its handle out as a variant of the handle's own type.
    if (dbHandle.isValid() && dbHandle.metaType().sizeOf() == sizeof(isc_db_handle))
        m_db = *static_cast<const isc_db_handle *>(dbHandle.constData());
}

FirebirdSession::~FirebirdSession()
{
    // Any open transaction is rolled back first, then each cached statement handle is freed.
    rollback();
    for (auto &entry : m_statements)
        drop(entry.second.get());
}

bool FirebirdSession::begin(QString *error, bool readCommitted)
{
    // Only one transaction at a time, and only on a handle taken from the driver.
    if (m_transaction != 0 || m_db == 0) {
        if (error)
            *error = QStringLiteral("cannot begin a transaction");
        return false;
    }
    ISC_STATUS_ARRAY status;
    isc_db_handle db = m_db;
    isc_tr_handle tr = 0;
    // Write access, read committed seeing the latest committed version of each record, waiting on
    // lock conflicts.
    static const char kReadCommitted[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                          isc_tpb_rec_version, isc_tpb_wait};
    // No parameter block: the engine's default, as the driver begins them.
    const bool failed = readCommitted
                             ? isc_start_transaction(status, &tr, 1, &db, short(sizeof kReadCommitted), kReadCommitted)
                             : isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
    if (failed) {
        if (error)
            *error = firebird::statusText(status);
        return false;
    }
    // Set only on success, so a failed start leaves the session without a transaction.
    m_transaction = tr;
    return true;
}

bool FirebirdSession::commit(QString *error)
{
    if (m_transaction == 0) {
        if (error)
            *error = QStringLiteral("no transaction");
        return false;
    }
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = m_transaction;
    if (isc_commit_transaction(status, &tr)) {
        if (error)
            *error = firebird::statusText(status);
        // A failed commit leaves the transaction open on the engine; rolling it back clears
        // m_transaction so a new begin can succeed.
        rollback();
        return false;
    }
    m_transaction = 0;
    return true;
}

void FirebirdSession::rollback()
{
    if (m_transaction == 0)
        return;
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = m_transaction;
    isc_rollback_transaction(status, &tr);
    // Cleared whatever the rollback call returned.
    m_transaction = 0;
}

void FirebirdSession::drop(Statement *statement)
{
    if (statement->handle == 0)
        return;
    ISC_STATUS_ARRAY status;
    // DSQL_drop releases the handle itself, unlike the DSQL_close run uses to end a cursor.
    isc_dsql_free_statement(status, &statement->handle, DSQL_drop);
    statement->handle = 0;
}

// Returns the cached statement for an identical text, or allocates, prepares and describes a new
// one under the current transaction.
FirebirdSession::Statement *FirebirdSession::prepared(const QString &sql, QString *error)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second.get();
    // Past the bound every cached statement is dropped at once rather than one evicted, so a
    // pointer from an earlier call must not be held across a call.
    if (m_statements.size() >= kMaxStatements) {
        for (auto &entry : m_statements)
            drop(entry.second.get());
        m_statements.clear();
    }
    auto statement = std::make_unique<Statement>();
    ISC_STATUS_ARRAY status;
    isc_db_handle db = m_db;
    isc_tr_handle tr = m_transaction;
    // Fills the caller's error from status and frees a half-made handle; the unique_ptr then
    // deletes the Statement.
    const auto failed = [&](Statement *s) -> Statement * {
        if (error)
            *error = firebird::statusText(status);
        drop(s);
        return nullptr;
    };
    if (isc_dsql_allocate_statement(status, &db, &statement->handle))
        return failed(statement.get());
    const QByteArray text = sql.toUtf8();
    // Prepare fills out as many column descriptions as its sqln allows and sets sqld to the real
    // count.
    if (isc_dsql_prepare(status, &tr, &statement->handle, 0, text.constData(), SQL_DIALECT_V6, statement->out.da))
        return failed(statement.get());
    // More columns than slots: grow and describe again; 5 columns against the single initial slot
    // give a 5-slot descriptor.
    if (statement->out.da->sqld > statement->out.da->sqln) {
        statement->out.resize(statement->out.da->sqld);
        if (isc_dsql_describe(status, &statement->handle, SQL_DIALECT_V6, statement->out.da))
            return failed(statement.get());
    }
    // Parameters are described separately, with the same grow-and-describe-again step.
    if (isc_dsql_describe_bind(status, &statement->handle, SQL_DIALECT_V6, statement->in.da))
        return failed(statement.get());
    if (statement->in.da->sqld > statement->in.da->sqln) {
        statement->in.resize(statement->in.da->sqld);
        if (isc_dsql_describe_bind(status, &statement->handle, SQL_DIALECT_V6, statement->in.da))
            return failed(statement.get());
    }
    const char item = isc_info_sql_stmt_type;
    char info[16];
    if (isc_dsql_sql_info(status, &statement->handle, 1, &item, sizeof info, info))
        return failed(statement.get());
    // The reply is the item byte, a 2-byte little-endian length, then a value of that length.
    const short length = short(isc_vax_integer(info + 1, 2));
    statement->type = int(isc_vax_integer(info + 3, length));

    // Room for every column's value and null flag, aligned for any type.
    const auto layout = [](XSQLDA *da, QByteArray &buffer) {
        qsizetype size = 0;
        // Each variable gets its data (plus the 2-byte length prefix of VARYING) rounded up to 8,
        // then 8 more bytes for its null indicator: VARCHAR(10) takes 12, rounded to 16, plus 8
        // makes 24, with sqlind at byte 16.
        const auto room = [](const XSQLVAR &v) {
            const qsizetype bytes = v.sqllen + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
            return (bytes + 7) / 8 * 8 + 8;
        };
        for (int i = 0; i < da->sqld; ++i)
            size += room(da->sqlvar[i]);
        buffer = QByteArray(size, '\0');
        char *at = buffer.data();
        for (int i = 0; i < da->sqld; ++i) {
            XSQLVAR &v = da->sqlvar[i];
            v.sqldata = at;
            v.sqlind = reinterpret_cast<ISC_SHORT *>(at + room(v) - 8);
            at += room(v);
        }
    };
    // Every sqldata and sqlind now points into outBuffer or inBuffer, which is why these arrays
    // are laid out once per prepare and never replaced.
    layout(statement->out.da, statement->outBuffer);
    layout(statement->in.da, statement->inBuffer);
    // Recorded before run sets each parameter's low bit, so it keeps what the engine described.
    for (int i = 0; i < statement->in.da->sqld; ++i)
        statement->nullable << bool(statement->in.da->sqlvar[i].sqltype & 1);
    for (int i = 0; i < statement->out.da->sqld; ++i) {
        const XSQLVAR &v = statement->out.da->sqlvar[i];
        // Aliases are fixed-length and blank-padded, so simplified trims them.
        statement->columns << QString::fromLatin1(v.aliasname, v.aliasname_length).simplified();
    }
    // The map owns the statement; the pointer stays valid until the cache is cleared or the
    // session is destroyed.
    return m_statements.emplace(sql, std::move(statement)).first->second.get();
}

bool FirebirdSession::run(const QString &sql, const QVariantList &params, QueryResult *rows, int *affected,
                          QString *error)
{
    // Statements are prepared and executed under the current transaction, so one must be open.
    if (m_transaction == 0) {
        if (error)
            *error = QStringLiteral("no transaction");
        return false;
    }
    Statement *statement = prepared(sql, error);
    if (!statement)
        return false;
    ISC_STATUS_ARRAY status;
    isc_db_handle db = m_db;
    isc_tr_handle tr = m_transaction;
    const auto fail = [&]() {
        if (error)
            *error = firebird::statusText(status);
        return false;
    };

    XSQLDA *in = statement->in.da;
    // The count must match exactly; no parameter is filled in by default.
    if (params.size() != in->sqld) {
        if (error)
            *error = QStringLiteral("%1 values for %2 parameters").arg(params.size()).arg(in->sqld);
        return false;
    }
    // The previous run's texts are released here, once that run's execute no longer needs them.
    statement->texts.clear();
    for (int i = 0; i < in->sqld; ++i) {
        XSQLVAR &var = in->sqlvar[i];
        // A null for a parameter that takes none is written as its type's
        // empty value, as the driver always did: stored rows rely on it.
        const bool null = SendsNull(params.at(i));
        // A null for a parameter that takes none becomes an invalid variant, which the conversions
        // below turn into 0, an empty text or an invalid date or time.
        const QVariant value = null && !statement->nullable.at(i) ? QVariant() : params.at(i);
        // Marking every parameter nullable makes the engine read sqlind, for nulls and values
        // alike.
        var.sqltype |= 1;
        if (null && statement->nullable.at(i)) {
            *var.sqlind = -1;
            continue;
        }
        *var.sqlind = 0;
        switch (var.sqltype & ~1) {
        case SQL_VARYING:
        case SQL_TEXT: {
            // Sent as text of its own length: the engine converts it and
            // refuses what does not fit instead of storing it cut.
            statement->texts << value.toString().toUtf8();
            const QByteArray &bytes = statement->texts.constLast();
            // The limit keeps the length within the short that sqllen holds.
            if (bytes.size() > 32765) {
                if (error)
                    *error = QStringLiteral("text value too long");
                return false;
            }
            // A VARYING parameter is sent as TEXT and its sqldata now points into texts instead of
            // inBuffer; the type stays TEXT for later runs of this statement, which take this case
            // again.
            var.sqltype = SQL_TEXT | 1;
            var.sqllen = ISC_SHORT(bytes.size());
            var.sqldata = const_cast<char *>(bytes.constData());
            break;
        }
        case SQL_SHORT: *reinterpret_cast<ISC_SHORT *>(var.sqldata) = ISC_SHORT(scaledInteger(value, var.sqlscale)); break;
        case SQL_LONG: *reinterpret_cast<ISC_LONG *>(var.sqldata) = ISC_LONG(scaledInteger(value, var.sqlscale)); break;
        case SQL_INT64: *reinterpret_cast<ISC_INT64 *>(var.sqldata) = scaledInteger(value, var.sqlscale); break;
        case SQL_FLOAT: *reinterpret_cast<float *>(var.sqldata) = float(value.toDouble()); break;
        case SQL_DOUBLE: *reinterpret_cast<double *>(var.sqldata) = value.toDouble(); break;
        case SQL_TIMESTAMP: {
            // The wall-clock fields, as the driver writes them.
            const QDateTime moment = value.toDateTime();
            auto *ts = reinterpret_cast<ISC_TIMESTAMP *>(var.sqldata);
            // Days since the base date and tenths of milliseconds since midnight; the QDateTime's
            // time zone plays no part.
            ts->timestamp_date = ISC_DATE(kBaseDate.daysTo(moment.date()));
            ts->timestamp_time = timeOfDay(moment.time());
            break;
        }
        case SQL_TYPE_DATE: *reinterpret_cast<ISC_DATE *>(var.sqldata) = ISC_DATE(kBaseDate.daysTo(value.toDate())); break;
        case SQL_TYPE_TIME: *reinterpret_cast<ISC_TIME *>(var.sqldata) = timeOfDay(value.toTime()); break;
        case SQL_BOOLEAN: *reinterpret_cast<FB_BOOLEAN *>(var.sqldata) = value.toBool() ? FB_TRUE : FB_FALSE; break;
        // The blob is written before the statement runs, and its id goes in the parameter's slot.
        case SQL_BLOB: {
            const QByteArray data = value.toByteArray();
            isc_blob_handle blob = 0;
            auto *id = reinterpret_cast<ISC_QUAD *>(var.sqldata);
            if (isc_create_blob2(status, &db, &tr, &blob, id, 0, nullptr))
                return fail();
            // Written in segments of at most 32767 bytes: 70000 bytes go as 32767, 32767 and 4466.
            for (qsizetype at = 0; at < data.size(); at += kBlobChunk) {
                const auto chunk = static_cast<unsigned short>(std::min<qsizetype>(kBlobChunk, data.size() - at));
                if (isc_put_segment(status, &blob, chunk, data.constData() + at)) {
                    // The cancel gets its own status array, so status keeps the error of the
                    // failed put.
                    ISC_STATUS_ARRAY ignored;
                    isc_cancel_blob(ignored, &blob);
                    return fail();
                }
            }
            if (isc_close_blob(status, &blob))
                return fail();
            break;
        }
        default:
            if (error)
                *error = QStringLiteral("unsupported parameter type %1").arg(var.sqltype & ~1);
            return false;
        }
    }

    XSQLDA *out = statement->out.da;
    // A select is read through a cursor; a procedure call with outputs returns its single row
    // straight into out through execute2.
    const bool select = statement->type == isc_info_sql_stmt_select;
    const bool returning = statement->type == isc_info_sql_stmt_exec_procedure && out->sqld > 0;
    if (returning) {
        if (isc_dsql_execute2(status, &tr, &statement->handle, SQL_DIALECT_V6, in, out))
            return fail();
    } else if (isc_dsql_execute(status, &tr, &statement->handle, SQL_DIALECT_V6, in)) {
        return fail();
    }

    // Converts the current contents of out's buffers; false only when a blob cannot be read, with
    // status holding the reason.
    const auto readRow = [&](QVariantList &row) -> bool {
        row.reserve(out->sqld);
        for (int c = 0; c < out->sqld; ++c) {
            const XSQLVAR &var = out->sqlvar[c];
            // A null becomes a null variant of the column's type, so the type is still visible to
            // callers.
            if ((var.sqltype & 1) && *var.sqlind < 0) {
                row << QVariant(QMetaType(columnType(var)));
                continue;
            }
            const char *data = var.sqldata;
            // 10 to the scale undoes the scaling: 1235 stored with scale -2 reads as 12.35.
            const double scale = std::pow(10.0, var.sqlscale);
            switch (var.sqltype & ~1) {
            case SQL_VARYING: {
                const auto length = *reinterpret_cast<const ISC_USHORT *>(data);
                // A VARYING value starts with its 2-byte length.
                row << QString::fromUtf8(data + 2, length);
                break;
            }
            // TEXT is fixed-length, so its padding blanks are kept.
            case SQL_TEXT: row << QString::fromUtf8(data, var.sqllen); break;
            case SQL_SHORT: {
                const ISC_SHORT v = *reinterpret_cast<const ISC_SHORT *>(data);
                row << (var.sqlscale < 0 ? QVariant(v * scale) : QVariant(int(v)));
                break;
            }
            case SQL_LONG: {
                const ISC_LONG v = *reinterpret_cast<const ISC_LONG *>(data);
                row << (var.sqlscale < 0 ? QVariant(v * scale) : QVariant(int(v)));
                break;
            }
            case SQL_INT64: {
                const ISC_INT64 v = *reinterpret_cast<const ISC_INT64 *>(data);
                row << (var.sqlscale < 0 ? QVariant(double(v) * scale) : QVariant(qint64(v)));
                break;
            }
            case SQL_FLOAT: row << QVariant(double(*reinterpret_cast<const float *>(data))); break;
            case SQL_DOUBLE: row << QVariant(*reinterpret_cast<const double *>(data)); break;
            case SQL_TIMESTAMP: {
                const auto *ts = reinterpret_cast<const ISC_TIMESTAMP *>(data);
                row << QDateTime(kBaseDate.addDays(ts->timestamp_date), fromTimeOfDay(ts->timestamp_time));
                break;
            }
            case SQL_TYPE_DATE: row << kBaseDate.addDays(*reinterpret_cast<const ISC_DATE *>(data)); break;
            case SQL_TYPE_TIME: row << fromTimeOfDay(*reinterpret_cast<const ISC_TIME *>(data)); break;
            case SQL_BOOLEAN: row << QVariant(*reinterpret_cast<const FB_BOOLEAN *>(data) != FB_FALSE); break;
            case SQL_BLOB: {
                ISC_QUAD id = *reinterpret_cast<const ISC_QUAD *>(data);
                isc_blob_handle blob = 0;
                if (isc_open_blob2(status, &db, &tr, &blob, &id, 0, nullptr))
                    return false;
                QByteArray bytes;
                char chunk[kBlobChunk];
                for (;;) {
                    unsigned short got = 0;
                    // 0 is a full segment and isc_segment a partial one; any other result ends the
                    // loop, and only the end of the blob counts as success.
                    const ISC_STATUS read = isc_get_segment(status, &blob, &got, kBlobChunk, chunk);
                    if (read != 0 && read != isc_segment)
                        break;
                    bytes.append(chunk, got);
                }
                const bool ended = status[1] == isc_segstr_eof;
                ISC_STATUS_ARRAY closing;
                isc_close_blob(closing, &blob);
                if (!ended)
                    return false;
                row << bytes;
                break;
            }
            default: row << QVariant(); break;
            }
        }
        return true;
    };

    // Column names are set even when no row follows.
    if (rows) {
        rows->columns = statement->columns;
        rows->rows.clear();
    }
    if (returning && rows) {
        QVariantList row;
        if (!readRow(row))
            return fail();
        rows->rows << std::move(row);
    }
    if (select) {
        bool ok = true;
        for (;;) {
            // 100 is the end of the result set.
            const ISC_STATUS fetched = isc_dsql_fetch(status, &statement->handle, SQL_DIALECT_V6, out);
            if (fetched == 100)
                break;
            if (fetched != 0) {
                ok = fail();
                break;
            }
            if (rows) {
                QVariantList row;
                if (!readRow(row)) {
                    ok = fail();
                    break;
                }
                rows->rows << std::move(row);
            }
        }
        ISC_STATUS_ARRAY closing;
        // DSQL_close ends the cursor but keeps the statement prepared for the next run.
        isc_dsql_free_statement(closing, &statement->handle, DSQL_close);
        // A failed fetch leaves no partial rows behind.
        if (!ok) {
            if (rows)
                rows->rows.clear();
            return false;
        }
    }
    // -1 when the engine gives no counts.
    if (affected) {
        *affected = -1;
        const char item = isc_info_sql_records;
        char info[64];
        // The reply is the item byte and a 2-byte total length, then entries of a kind byte, a
        // 2-byte length and a value; only insert, update and delete counts are summed, so an
        // update of 3 rows gives 3 and a select gives 0.
        if (isc_dsql_sql_info(status, &statement->handle, 1, &item, sizeof info, info) == 0 && info[0] == item) {
            int count = 0;
            for (const char *p = info + 3; *p != isc_info_end && p < info + sizeof info - 3;) {
                const char kind = *p++;
                const short length = short(isc_vax_integer(p, 2));
                p += 2;
                const int value = int(isc_vax_integer(p, length));
                p += length;
                if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count
                    || kind == isc_info_req_delete_count)
                    count += value;
            }
            *affected = count;
        }
    }
    return true;
}

} // namespace q9::db
