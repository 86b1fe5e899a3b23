/*
 * Reads query rows through one of three back ends, chosen in the constructor in this order: the
 * libpq handle of a server connection, the raw SQLite handle, or a forward-only QSqlQuery. The
 * constructor prepares and starts the statement, next() advances, and each column reader
 * dispatches on whichever of m_statement, m_server or m_query is set. On the server, single-row
 * mode makes each row its own result. The first result is fetched in the constructor and handed
 * out by the first next(). finishOnServer drains whatever is left. Any failure is kept in m_error,
 * after which next() returns false.
 */
#include "core/data/TextRows.h"

#include "core/data/Dialect.h"
#include "core/data/Statement.h"

#include <QSqlError>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <vector>

namespace shouju {

namespace {

// Integer types are bound as int64. Anything else is bound as NULL or as UTF-16 text, so a double
// 2.5 arrives as the text "2.5".
bool bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    default: {
        if (value.isNull())
            return sqlite3_bind_null(statement, index) == SQLITE_OK;
        const QString text = value.toString();
        // The size is in bytes, two per UTF-16 unit. SQLITE_TRANSIENT makes SQLite copy the text,
        // because text dies when this returns.
        return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    }
}

} // namespace

TextRows::TextRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    if ((m_server = dialect::serverHandle(db))) {
        // Statements waiting for their round trip go first, in order.
        if (!statement::sendQueued(db, &m_error))
            return;
        // Read before sending, because libpq reports PQTRANS_UNKNOWN once the connection has gone
        // bad.
        const bool outsideTransaction = PQtransactionStatus(m_server) == PQTRANS_IDLE;
        startOnServer(sql, values);
        // A read outside any transaction over a connection the server closed
        // (it restarted) is read again once on a new connection: a read
        // changes nothing, and nothing of a transaction is lost.
        if (!m_error.isEmpty() && outsideTransaction && PQstatus(m_server) == CONNECTION_BAD) {
            // If reconnecting fails, m_server becomes null and the first error stays, so the
            // destructor skips draining.
            if ((m_server = dialect::reconnect(db))) {
                m_error.clear();
                startOnServer(sql, values);
            }
        }
        return;
    }
    if (sqlite3* handle = dialect::sqliteHandle(db)) {
        // Passing the byte length spares SQLite a search for a terminator.
        if (sqlite3_prepare16_v2(handle, sql.utf16(), int(sql.size() * 2), &m_statement, nullptr) !=
            SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(handle));
            return;
        }
        // SQLite numbers its parameters from 1.
        for (int i = 0; i < values.size(); ++i) {
            if (!bind(m_statement, i + 1, values[i])) {
                m_error = QString::fromUtf8(sqlite3_errmsg(handle));
                return;
            }
        }
        return;
    }
    // A failed prepare shows up through exec's failure below.
    m_query.emplace(db);
    m_query->setForwardOnly(true);
    m_query->prepare(sql);
    for (const QVariant& value : values)
        m_query->addBindValue(value);
    if (!m_query->exec())
        m_error = m_query->lastError().text();
}

void TextRows::startOnServer(const QString& sql, const QVariantList& values)
{
    // The reserve stops push_back from reallocating, which keeps every pointer taken from
    // texts.back() valid.
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
    texts.reserve(std::size_t(values.size()));
    for (const QVariant& value : values) {
        // A null value is sent as a null pointer, which libpq passes as SQL NULL.
        texts.push_back(value.isNull() ? QByteArray() : value.toString().toUtf8());
        pointers.push_back(value.isNull() ? nullptr : texts.back().constData());
    }
    // The parameters go as text of no stated type: the server gives each the
    // type its place asks for, as it does for Qt's own statements.
    if (!PQsendQueryParams(m_server, statement::numberedParameters(sql).constData(), int(pointers.size()), nullptr,
                           pointers.data(), nullptr, nullptr, 0)) {
        m_error = QString::fromUtf8(PQerrorMessage(m_server)).trimmed();
        return;
    }
    // Set only after a successful send, because results are then owed by the connection.
    m_serverPending = true;
    // This must come right after the send and before the first PQgetResult.
    PQsetSingleRowMode(m_server);
    // The first answer now, so that a statement the server refuses fails here, as on the file.
    m_rowAhead = nextFromServer();
}

bool TextRows::nextFromServer()
{
    // PQclear ignores a null result, so the first call is harmless.
    PQclear(m_row);
    m_row = m_serverPending ? PQgetResult(m_server) : nullptr;
    if (m_row && PQresultStatus(m_row) == PGRES_SINGLE_TUPLE)
        return true;
    // TUPLES_OK marks the end of the rows, and COMMAND_OK is the end for a statement that returns
    // none. Any other status is the statement's error. A null result while results are still
    // pending means the connection failed.
    if (m_row && PQresultStatus(m_row) != PGRES_TUPLES_OK && PQresultStatus(m_row) != PGRES_COMMAND_OK)
        m_error = QString::fromUtf8(PQresultErrorMessage(m_row)).trimmed();
    else if (!m_row && m_serverPending)
        m_error = QString::fromUtf8(PQerrorMessage(m_server)).trimmed();
    finishOnServer();
    return false;
}

void TextRows::finishOnServer()
{
    PQclear(m_row);
    m_row = nullptr;
    // The connection takes its next statement only once this one's results are all in.
    while (m_serverPending) {
        // Loops until PQgetResult returns null, which marks the end of this statement's results.
        PGresult* rest = PQgetResult(m_server);
        m_serverPending = rest != nullptr;
        PQclear(rest);
    }
}

TextRows::~TextRows()
{
    // sqlite3_finalize does nothing when given a null statement.
    sqlite3_finalize(m_statement);
    if (m_server)
        finishOnServer();
}

bool TextRows::next()
{
    // Once an error is set, no further rows are read.
    if (!ok())
        return false;
    if (m_statement) {
        const int step = sqlite3_step(m_statement);
        if (step == SQLITE_ROW)
            return true;
        if (step != SQLITE_DONE)
            m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement)));
        return false;
    }
    if (m_server) {
        // The first row was already fetched by startOnServer.
        if (m_rowAhead) {
            m_rowAhead = false;
            return true;
        }
        return nextFromServer();
    }
    // QSqlQuery::next is false both at the end and on an error; lastError tells the two apart.
    if (m_query && m_query->next())
        return true;
    if (m_query && m_query->lastError().isValid())
        m_error = m_query->lastError().text();
    return false;
}

// A server result holds only the current row, hence row 0. The view lasts until the next row
// clears that result.
QByteArrayView TextRows::libraryBytes(int column) const
{
    if (m_statement) {
        // The file holds UTF-8: reading it as such saves SQLite a converted copy of every value.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return text ? QByteArrayView(text, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
    }
    // For a NULL, libpq gives an empty string of length 0.
    return m_row ? QByteArrayView(PQgetvalue(m_row, 0, column), PQgetlength(m_row, 0, column)) : QByteArrayView();
}

QString TextRows::text(int column) const
{
    if (m_statement || m_server)
        return QString::fromUtf8(libraryBytes(column));
    return m_query ? m_query->value(column).toString() : QString();
}

QByteArrayView TextRows::utf8(int column)
{
    if (m_statement || m_server)
        return libraryBytes(column);
    // m_converted keeps the bytes alive until the next utf8 call.
    m_converted = m_query ? m_query->value(column).toString().toUtf8() : QByteArray();
    return m_converted;
}

bool TextRows::isNull(int column) const
{
    if (m_statement)
        return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
    // No current row reads as null.
    if (m_server)
        return !m_row || PQgetisnull(m_row, 0, column);
    return !m_query || m_query->value(column).isNull();
}

qint64 TextRows::integer(int column) const
{
    if (m_statement)
        return sqlite3_column_int64(m_statement, column);
    if (m_server) {
        const QByteArrayView text = libraryBytes(column);
        qint64 value = 0;
        // from_chars stops at the first non-digit and leaves value untouched on failure. So "12.5"
        // gives 12, while empty text or "abc" gives 0.
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    return m_query ? m_query->value(column).toLongLong() : 0;
}

} // namespace shouju
