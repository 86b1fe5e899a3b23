#include "core/data/Statement.h"

#include "core/data/Dialect.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>

#include <libpq-fe.h>

#include <algorithm>
#include <vector>

namespace shouju {

namespace {

constexpr qint64 kResendWithinMs = 1000;

// PostgreSQL's built-in type numbers the program reads (pg_type.oid).
constexpr Oid kBool = 16;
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
    std::vector<QByteArray> values;
    std::vector<bool> nulls;
    std::vector<bool> binary;
};

Outgoing outgoing(const QString& sql, const QVariantList& values)
{
    Outgoing o;
    o.sql = statement::numberedParameters(sql);
    for (const QVariant& value : values) {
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

bool send(PGconn* conn, const Outgoing& o, bool pipelined, PGresult** result)
{
    const int n = int(o.values.size());
    std::vector<const char*> pointers(std::size_t(n), nullptr);
    std::vector<int> lengths(std::size_t(n), 0);
    std::vector<int> formats(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        if (!o.nulls[std::size_t(i)])
            pointers[std::size_t(i)] = o.values[std::size_t(i)].constData();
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

bool succeeded(const PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

QString reasonOf(PGconn* conn, const PGresult* result)
{
    const char* text = result ? PQresultErrorMessage(result) : "";
    return QString::fromUtf8(*text ? text : PQerrorMessage(conn)).trimmed();
}

// Statements waiting for the next round trip, per server connection.
QMutex queueMutex;
QHash<PGconn*, std::vector<Outgoing>>& queues()
{
    static QHash<PGconn*, std::vector<Outgoing>> waiting;
    return waiting;
}

std::vector<Outgoing> takeQueued(PGconn* conn)
{
    QMutexLocker lock(&queueMutex);
    return queues().take(conn);
}

// Sends the statements in one round trip (libpq's pipeline) and returns the
// last one's result; nothing, with the first failure's reason, when any failed.
PGresult* run(PGconn* conn, const std::vector<Outgoing>& batch, QString* error)
{
    if (batch.size() == 1) {
        PGresult* result = nullptr;
        if (send(conn, batch.front(), false, &result) && succeeded(result))
            return result;
        *error = reasonOf(conn, result);
        PQclear(result);
        return nullptr;
    }
    if (!PQenterPipelineMode(conn)) {
        *error = reasonOf(conn, nullptr);
        return nullptr;
    }
    bool sent = true;
    for (const Outgoing& o : batch)
        sent = sent && send(conn, o, true, nullptr);
    sent = sent && PQpipelineSync(conn) == 1;
    PGresult* last = nullptr;
    QString firstError = sent ? QString() : reasonOf(conn, nullptr);
    // Each statement's results end with a null; the batch ends with the sync.
    for (std::size_t i = 0; sent && i < batch.size() && PQstatus(conn) == CONNECTION_OK; ++i) {
        while (PGresult* result = PQgetResult(conn)) {
            if (!succeeded(result) && firstError.isEmpty())
                firstError = reasonOf(conn, result);
            if (i + 1 == batch.size() && !last && succeeded(result))
                last = result;
            else
                PQclear(result);
        }
    }
    if (sent && PQstatus(conn) == CONNECTION_OK)
        PQclear(PQgetResult(conn)); // the sync
    PQexitPipelineMode(conn);
    if (PQstatus(conn) != CONNECTION_OK && firstError.isEmpty())
        firstError = reasonOf(conn, nullptr);
    if (firstError.isEmpty() && !last)
        firstError = QStringLiteral("the server sent no result");
    if (!firstError.isEmpty()) {
        PQclear(last);
        *error = firstError;
        return nullptr;
    }
    return last;
}

} // namespace

namespace statement {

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

bool sendQueued(const QSqlDatabase& db, QString* error)
{
    PGconn* conn = dialect::serverHandle(db);
    if (!conn)
        return true;
    const std::vector<Outgoing> batch = takeQueued(conn);
    if (batch.empty())
        return true;
    PGresult* result = run(conn, batch, error);
    PQclear(result);
    return result != nullptr;
}

const QByteArray kBegin = QByteArrayLiteral("BEGIN");
const QByteArray kCommit = QByteArrayLiteral("COMMIT");

void queueBegin(const QSqlDatabase& db)
{
    if (PGconn* conn = dialect::serverHandle(db)) {
        QMutexLocker lock(&queueMutex);
        std::vector<Outgoing>& queue = queues()[conn];
        queue.clear();
        queue.push_back(Outgoing{kBegin, {}, {}, {}});
    }
}

bool dropQueued(const QSqlDatabase& db)
{
    PGconn* conn = dialect::serverHandle(db);
    if (!conn)
        return false;
    const std::vector<Outgoing> dropped = takeQueued(conn);
    return !dropped.empty() && dropped.front().sql == kBegin;
}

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

Statement::Statement(QSqlDatabase db) : m_db(std::move(db))
{
    if (!dialect::serverHandle(m_db))
        m_query.emplace(m_db);
}

Statement::~Statement()
{
    PQclear(m_result);
}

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

bool Statement::exec(const QString& sql)
{
    if (m_query)
        return m_query->exec(sql);
    prepare(sql);
    return exec();
}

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
    QElapsedTimer took;
    took.start();
    m_result = run(conn, batch, &m_error);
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
        if (PGconn* again = dialect::reconnect(m_db)) {
            m_error.clear();
            m_result = run(again, batch, &m_error);
        }
    }
    return m_result != nullptr;
}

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

bool Statement::next()
{
    if (m_query)
        return m_query->next();
    if (!m_result || m_row + 1 >= PQntuples(m_result))
        return false;
    ++m_row;
    return true;
}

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

qint64 Statement::numRowsAffected() const
{
    if (m_query)
        return m_query->numRowsAffected();
    return m_result ? QByteArray(PQcmdTuples(m_result)).toLongLong() : -1;
}

void Statement::finish()
{
    if (m_query)
        m_query->finish();
    PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
}

QSqlError Statement::lastError() const
{
    if (m_query)
        return m_query->lastError();
    if (m_error.isEmpty())
        return {};
    return QSqlError(QString(), m_error, QSqlError::StatementError);
}

QString keyList(const std::vector<qint64>& keys)
{
    QStringList texts;
    for (const qint64 key : keys)
        texts << QString::number(key);
    return texts.join(u',');
}

} // namespace shouju
