/*
 * Runs one SQL statement either through Qt's QSqlQuery, when the database has no server handle, or
 * straight through libpq on a PostgreSQL server. On a server, each statement becomes an Outgoing:
 * its text with numbered parameters and its values as text or binary. Outgoings wait in a
 * per-connection queue, guarded by queueMutex, until exec() or sendQueued() sends the whole queue
 * in one pipelined round trip. queueBegin() puts a BEGIN at the front of the queue, execLater()
 * adds statements whose answer nobody waits for, and commit() sends the queue with its COMMIT.
 * execAhead() shares an Answer with its queued Outgoing, and settle() later takes the rows or the
 * reason out of it.
 */
#include "core/data/Statement.h"

#include "core/data/Dialect.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace shouju {

namespace {

// A failed first round trip is sent again only if the failure came within this many milliseconds
// of sending.
constexpr qint64 kResendWithinMs = 1000;

// PostgreSQL's built-in type numbers the program reads (pg_type.oid).
constexpr Oid kBool = 16;
// value() turns these types into whole numbers or doubles, and bool into true or false; any other
// type comes back as UTF-8 text.
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;

// A statement ready for libpq: its text and its values as text (a null as
// none); a byte array goes as binary data, for a bytea column.
struct Outgoing
{
    QByteArray sql;
    // values, nulls and binary are parallel: index i of each describes the i-th bound value, in
    // bind order.
    std::vector<QByteArray> values;
    std::vector<bool> nulls;
    std::vector<bool> binary;
    std::shared_ptr<statement::Answer> answer; // a statement sent ahead keeps its rows here
};

// Turns ? marks into $1, $2 … and each value into text. A bool becomes true or false, a QDate
// becomes ISO text, and a QDateTime becomes ISO text with milliseconds. A byte array is passed raw
// and flagged for binary format. A null still adds an entry to all three vectors, so indexes stay
// aligned; its text is never sent.
Outgoing outgoing(const QString& sql, const QVariantList& values)
{
    Outgoing o;
    o.sql = statement::numberedParameters(sql);
    for (const QVariant& value : values) {
        // Nullness is taken before the switch because a null QVariant can still carry a type,
        // which would give it a text below.
        const bool null = value.isNull();
        bool binary = false;
        QByteArray text;
        switch (value.typeId()) {
        case QMetaType::Bool:
            text = value.toBool() ? "true" : "false";
            break;
        case QMetaType::QByteArray:
            text = value.toByteArray();
            binary = true;
            break;
        case QMetaType::QDate:
            text = value.toDate().toString(Qt::ISODate).toUtf8();
            break;
        case QMetaType::QDateTime:
            text = value.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
            break;
        default:
            text = value.toString().toUtf8();
        }
        o.values.push_back(text);
        o.nulls.push_back(null);
        o.binary.push_back(binary);
    }
    return o;
}

// Builds libpq's parallel arrays from o. A null gets a null pointer, which libpq sends as SQL
// NULL, and format 1 marks a binary value. When pipelined, the statement is only queued and true
// means libpq accepted it. Otherwise PQexecParams waits for the answer, and false means no result
// object came back at all. A returned error status is still true here, and the caller checks it
// with succeeded().
bool send(PGconn* conn, const Outgoing& o, bool pipelined, PGresult** result)
{
    const int n = int(o.values.size());
    std::vector<const char*> pointers(std::size_t(n), nullptr);
    std::vector<int> lengths(std::size_t(n), 0);
    std::vector<int> formats(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        if (!o.nulls[std::size_t(i)])
            pointers[std::size_t(i)] = o.values[std::size_t(i)].constData();
        // libpq reads the lengths only for binary parameters; text ones end at their terminating
        // zero.
        lengths[std::size_t(i)] = int(o.values[std::size_t(i)].size());
        formats[std::size_t(i)] = o.binary[std::size_t(i)] ? 1 : 0;
    }
    // Parameters of no stated type: the server gives each the type its place asks for.
    if (pipelined)
        return PQsendQueryParams(conn, o.sql.constData(), n, nullptr, pointers.data(), lengths.data(), formats.data(),
                                 0) == 1;
    *result = PQexecParams(conn, o.sql.constData(), n, nullptr, pointers.data(), lengths.data(), formats.data(), 0);
    return *result != nullptr;
}

// Only rows or a completed command count as success, so an empty query, an error or an aborted
// pipeline entry all count as failure.
bool succeeded(const PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

// Prefers the result's own message and falls back to the connection's when there is no result or
// its message is empty. Trimming drops libpq's trailing newline.
QString reasonOf(PGconn* conn, const PGresult* result)
{
    const char* text = result ? PQresultErrorMessage(result) : "";
    return QString::fromUtf8(*text ? text : PQerrorMessage(conn)).trimmed();
}

// Statements waiting for the next round trip, per server connection.
QMutex queueMutex;
// A function-local static keyed by connection pointer. Every reader and writer holds queueMutex
// while touching it.
QHash<PGconn*, std::vector<Outgoing>>& queues()
{
    static QHash<PGconn*, std::vector<Outgoing>> waiting;
    return waiting;
}

// Removes and returns the connection's queue under the lock, so a statement queued afterwards
// waits for the next round trip. Gives an empty vector when nothing is queued.
std::vector<Outgoing> takeQueued(PGconn* conn)
{
    QMutexLocker lock(&queueMutex);
    return queues().take(conn);
}

// Sends the statements in one round trip (libpq's pipeline): a statement
// sent ahead gets its own result or reason; the last one's result is *last.
// False, with the first failure's reason, when any failed.
bool run(PGconn* conn, const std::vector<Outgoing>& batch, PGresult** last, QString* error)
{
    *last = nullptr;
    // The Answer owns its result: any earlier one is freed before the new one is stored, and its
    // destructor frees whatever settle() never took.
    const auto answer = [](const Outgoing& o, PGresult* result, const QString& reason) {
        PQclear(o.answer->result);
        o.answer->result = result;
        o.answer->error = reason;
        o.answer->sent = true;
    };
    // A lone statement with no Answer waiting goes through PQexecParams, without entering pipeline
    // mode.
    if (batch.size() == 1 && !batch.front().answer) {
        PGresult* result = nullptr;
        if (send(conn, batch.front(), false, &result) && succeeded(result)) {
            *last = result;
            return true;
        }
        *error = reasonOf(conn, result);
        PQclear(result);
        return false;
    }
    QString firstError;
    if (!PQenterPipelineMode(conn))
        firstError = reasonOf(conn, nullptr);
    // Once one step fails, the && chain skips the remaining sends and the sync; the read loop
    // below then runs zero times per statement.
    bool sent = firstError.isEmpty();
    for (const Outgoing& o : batch)
        sent = sent && send(conn, o, true, nullptr);
    sent = sent && PQpipelineSync(conn) == 1;
    if (firstError.isEmpty() && !sent)
        firstError = reasonOf(conn, nullptr);
    // Each statement's results end with a null; the batch ends with the sync.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        PGresult* kept = nullptr;
        QString reason;
        // Reads this statement's results up to the null that ends them. The first successful one
        // is kept and every other result is freed.
        while (sent && PQstatus(conn) == CONNECTION_OK) {
            PGresult* result = PQgetResult(conn);
            if (!result)
                break;
            if (!succeeded(result) && reason.isEmpty())
                reason = reasonOf(conn, result);
            if (!kept && succeeded(result))
                kept = result;
            else
                PQclear(result);
        }
        // A statement with neither a result nor a reason inherits the earlier failure. If nothing
        // failed earlier, it takes a generic reason or the connection's message when the link is
        // down.
        if (reason.isEmpty() && !kept)
            reason = firstError.isEmpty() ? (PQstatus(conn) == CONNECTION_OK ? QStringLiteral("the server sent no result")
                                                                              : reasonOf(conn, nullptr))
                                          : firstError;
        // Statements that follow a failure report the first failure's reason. An Answer gets
        // firstError, not its own message, so a read aborted by an earlier failed write names that
        // write.
        if (firstError.isEmpty() && !reason.isEmpty())
            firstError = reason;
        if (!reason.isEmpty()) {
            PQclear(kept);
            kept = nullptr;
        }
        if (batch[i].answer)
            answer(batch[i], kept, reason.isEmpty() ? QString() : firstError);
        else if (i + 1 == batch.size())
            *last = kept;
        else
            PQclear(kept);
    }
    // The sync's own result ends the batch and must be consumed before pipeline mode can be left.
    if (sent && PQstatus(conn) == CONNECTION_OK)
        PQclear(PQgetResult(conn)); // the sync
    if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF)
        PQexitPipelineMode(conn);
    // Any failure in the batch discards the last statement's result, even when that statement
    // succeeded, so the caller sees one outcome for the whole batch.
    if (!firstError.isEmpty()) {
        PQclear(*last);
        *last = nullptr;
        *error = firstError;
        return false;
    }
    return true;
}

} // namespace

namespace statement {

// Frees a result that settle() never took, for example when the Statement was finished or
// destroyed before reading it.
Answer::~Answer()
{
    PQclear(result);
}

// Example: select ? where a = '?' and b = ? becomes select $1 where a = '?' and b = $2. A doubled
// quote inside a literal toggles twice and stays inside the literal.
QByteArray numberedParameters(const QString& sql)
{
    QString numbered;
    numbered.reserve(sql.size() + 16);
    QChar quote;
    int next = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            numbered += u'$' + QString::number(++next);
            continue;
        }
        numbered += c;
    }
    return numbered.toUtf8();
}

// Sends the queue and frees the last result, since only errors and Answers matter here. Without a
// server handle there is nothing to send.
bool sendQueued(const QSqlDatabase& db, QString* error)
{
    PGconn* conn = dialect::serverHandle(db);
    if (!conn)
        return true;
    const std::vector<Outgoing> batch = takeQueued(conn);
    if (batch.empty())
        return true;
    PGresult* last = nullptr;
    const bool ran = run(conn, batch, &last, error);
    PQclear(last);
    return ran;
}

// Queued texts are compared byte for byte against these: exec() looks for kCommit to refuse a
// resend, and dropQueued and commit look for kBegin at the front.
const QByteArray kBegin = QByteArrayLiteral("BEGIN");
const QByteArray kCommit = QByteArrayLiteral("COMMIT");

// Clears whatever was already queued on the connection, so the BEGIN is always first.
void queueBegin(const QSqlDatabase& db)
{
    if (PGconn* conn = dialect::serverHandle(db)) {
        QMutexLocker lock(&queueMutex);
        std::vector<Outgoing>& queue = queues()[conn];
        queue.clear();
        queue.push_back(Outgoing{kBegin, {}, {}, {}, {}});
    }
}

// Checks under the lock; a connection that never queued anything has no entry at all.
bool nothingQueued(const QSqlDatabase& db)
{
    PGconn* conn = dialect::serverHandle(db);
    if (!conn)
        return true;
    QMutexLocker lock(&queueMutex);
    const auto it = queues().constFind(conn);
    return it == queues().cend() || it->empty();
}

// Every dropped Answer is marked sent with a reason, so settle() reports it instead of sending the
// queue. Only the front is checked for BEGIN, because queueBegin always puts it there.
bool dropQueued(const QSqlDatabase& db)
{
    PGconn* conn = dialect::serverHandle(db);
    if (!conn)
        return false;
    const std::vector<Outgoing> dropped = takeQueued(conn);
    for (const Outgoing& o : dropped)
        if (o.answer) {
            o.answer->sent = true;
            o.answer->error = QStringLiteral("rolled back before it was sent");
        }
    return !dropped.empty() && dropped.front().sql == kBegin;
}

// On a server, the COMMIT goes through Statement::exec, which takes the queue and appends COMMIT,
// so the transaction's last writes travel with it. A queue holding only the BEGIN is dropped
// instead. On a file, the COMMIT runs through QSqlQuery.
bool commit(const QSqlDatabase& db, QString* error)
{
    if (PGconn* conn = dialect::serverHandle(db)) {
        QMutexLocker lock(&queueMutex);
        const auto it = queues().constFind(conn);
        if (it != queues().cend() && it->size() == 1 && it->front().sql == kBegin) {
            queues().remove(conn); // a transaction that wrote nothing never reaches the server
            return true;
        }
    }
    Statement end(db);
    if (end.exec(QStringLiteral("COMMIT")))
        return true;
    *error = end.lastError().databaseText();
    return false;
}

} // namespace statement

// Picks the path once: m_query exists only without a server handle, and every member below
// branches on it.
Statement::Statement(QSqlDatabase db) : m_db(std::move(db))
{
    if (!dialect::serverHandle(m_db))
        m_query.emplace(m_db);
}

Statement::~Statement()
{
    PQclear(m_result);
}

// On a server, preparing only stores the text and clears the values; any error in the SQL shows at
// exec.
bool Statement::prepare(const QString& sql)
{
    finish();
    m_values.clear();
    m_sql = sql;
    return m_query ? m_query->prepare(sql) : true;
}

void Statement::addBindValue(const QVariant& value)
{
    if (m_query)
        m_query->addBindValue(value);
    else
        m_values << value;
}

// The server branch reuses prepare(), so values bound earlier are dropped and the statement runs
// without parameters.
bool Statement::exec(const QString& sql)
{
    if (m_query)
        return m_query->exec(sql);
    prepare(sql);
    return exec();
}

// Sends whatever waits in the queue with this statement appended, in one round trip, and keeps its
// result for next() and value(). Success means a result came back, which run() sets only when the
// whole batch succeeded.
bool Statement::exec()
{
    if (m_query)
        return m_query->exec();
    finish();
    m_error.clear();
    PGconn* conn = dialect::serverHandle(m_db);
    if (!conn) {
        m_error = QStringLiteral("数据库没有打开");
        return false;
    }
    std::vector<Outgoing> batch = takeQueued(conn);
    batch.push_back(outgoing(m_sql, m_values));
    // A lone read outside any transaction may be read again as a transaction's first round trip may.
    const bool loneRead = batch.size() == 1 && PQtransactionStatus(conn) == PQTRANS_IDLE &&
                          m_sql.trimmed().startsWith(QStringLiteral("select"), Qt::CaseInsensitive);
    // Timed so that a failure that took a long time is not sent a second time.
    QElapsedTimer took;
    took.start();
    run(conn, batch, &m_result, &m_error);
    // A transaction's first round trip over a connection the server had
    // already closed (it restarted) is sent again once on a new connection:
    // nothing of it reached the server. Not a batch with its COMMIT (it may
    // have been committed before the answer was lost), and not after a wait
    // (a network that stopped answering has already cost its time).
    const bool resend = !m_result && PQstatus(conn) == CONNECTION_BAD &&
                        (loneRead || (batch.front().sql == statement::kBegin &&
                                      std::none_of(batch.begin(), batch.end(),
                                                   [](const Outgoing& o) { return o.sql == statement::kCommit; }))) &&
                        took.elapsed() < kResendWithinMs;
    if (resend) {
        // A successful reconnect resends the same batch, BEGIN included, on the new connection.
        if (PGconn* again = dialect::reconnect(m_db)) {
            m_error.clear();
            run(again, batch, &m_result, &m_error);
        }
    }
    return m_result != nullptr;
}

// Queues a copy of the text and values; the Statement can be prepared again at once. Failures show
// in whichever later round trip carries it.
bool Statement::execLater()
{
    if (m_query)
        return m_query->exec();
    PGconn* conn = dialect::serverHandle(m_db);
    if (!conn) {
        m_error = QStringLiteral("数据库没有打开");
        return false;
    }
    QMutexLocker lock(&queueMutex);
    queues()[conn].push_back(outgoing(m_sql, m_values));
    return true;
}

// The Answer is shared between m_ahead and the queued Outgoing, so run() or dropQueued() can fill
// it while this Statement waits.
void Statement::execAhead()
{
    if (m_query) {
        m_query->exec();
        return;
    }
    finish();
    m_error.clear();
    PGconn* conn = dialect::serverHandle(m_db);
    if (!conn) {
        m_error = QStringLiteral("数据库没有打开");
        return;
    }
    Outgoing o = outgoing(m_sql, m_values);
    o.answer = std::make_shared<statement::Answer>();
    m_ahead = o.answer;
    QMutexLocker lock(&queueMutex);
    queues()[conn].push_back(std::move(o));
}

// Called lazily by next, numRowsAffected and lastError, which is why the members it sets are
// mutable. If the queue has not gone yet, it is sent now. The result is then moved out of the
// Answer so the Answer's destructor does not free it.
void Statement::settle() const
{
    if (!m_ahead)
        return;
    if (!m_ahead->sent) {
        QString error;
        statement::sendQueued(m_db, &error);
        if (!m_ahead->sent) { // the queue went without it (a rollback, a lost connection)
            m_ahead->sent = true;
            m_ahead->error = error.isEmpty() ? QStringLiteral("the statement was never sent") : error;
        }
    }
    m_result = std::exchange(m_ahead->result, nullptr);
    m_error = m_ahead->error;
    m_ahead.reset();
}

// m_row starts at -1, so the first call moves to row 0. There are no rows after a failure, because
// then m_result is null.
bool Statement::next()
{
    if (m_query)
        return m_query->next();
    settle();
    if (!m_result || m_row + 1 >= PQntuples(m_result))
        return false;
    ++m_row;
    return true;
}

// Returns an invalid QVariant outside the rows or columns. A SQL NULL comes back as a null QString
// QVariant. Integer types come back as qlonglong, for example int4 text 42 gives 42, and floats
// come back as double.
QVariant Statement::value(int column) const
{
    if (m_query)
        return m_query->value(column);
    if (!m_result || m_row < 0 || column < 0 || column >= PQnfields(m_result))
        return {};
    if (PQgetisnull(m_result, m_row, column))
        return QVariant(QMetaType::fromType<QString>());
    const char* text = PQgetvalue(m_result, m_row, column);
    switch (PQftype(m_result, column)) {
    case kBool:
        return QVariant(text[0] == 't');
    case kInt2:
    case kInt4:
    case kInt8:
        return QVariant(QByteArray(text).toLongLong());
    case kFloat4:
    case kFloat8:
        return QVariant(QByteArray(text).toDouble());
    default:
        return QVariant(QString::fromUtf8(text, PQgetlength(m_result, m_row, column)));
    }
}

// Returns -1 when there is no result; an empty count text, as libpq gives for commands without
// one, parses as 0.
qint64 Statement::numRowsAffected() const
{
    if (m_query)
        return m_query->numRowsAffected();
    settle();
    return m_result ? QByteArray(PQcmdTuples(m_result)).toLongLong() : -1;
}

// Drops only this Statement's share of a pending Answer: the queued Outgoing keeps it alive until
// its round trip.
void Statement::finish()
{
    if (m_query)
        m_query->finish();
    m_ahead.reset();
    PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
}

QSqlError Statement::lastError() const
{
    if (m_query)
        return m_query->lastError();
    settle();
    if (m_error.isEmpty())
        return {};
    return QSqlError(QString(), m_error, QSqlError::StatementError);
}

// Example: 3, 7, 12 gives 3,7,12; an empty list gives an empty string.
QString keyList(const std::vector<qint64>& keys)
{
    QStringList texts;
    for (const qint64 key : keys)
        texts << QString::number(key);
    return texts.join(u',');
}

} // namespace shouju
