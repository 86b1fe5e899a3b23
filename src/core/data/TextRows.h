#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>

struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

namespace shouju {

// Reads a query's rows with every column as text (a null as empty text), for
// the long lists. On SQLite the rows come straight from the library: the Qt
// driver's per-value conversion is most of the time a long list takes. On a
// PostgreSQL server they come from libpq one row at a time as they arrive, so
// a million rows are never held at once. Other databases go through QSqlQuery.
// Use it on the connection's own thread, with no other statement on it until
// the rows are read or this is gone.
class TextRows
{
public:
    TextRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values);
    ~TextRows();
    TextRows(const TextRows&) = delete;
    TextRows& operator=(const TextRows&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // Moves to the next row; false at the end or on failure (see error()).
    bool next();
    QString text(int column) const;
    // A column's UTF-8 bytes, valid until the next row (on SQLite without a copy).
    QByteArrayView utf8(int column);
    bool isNull(int column) const;
    // A whole-number column without going through text.
    qint64 integer(int column) const;

private:
    // The current row's column as the library holds it (SQLite or libpq), no copy.
    QByteArrayView libraryBytes(int column) const;
    void startOnServer(const QString& sql, const QVariantList& values);
    bool nextFromServer();
    void finishOnServer();

    sqlite3_stmt* m_statement = nullptr;
    pg_conn* m_server = nullptr;
    pg_result* m_row = nullptr;   // the server's current row
    bool m_serverPending = false; // results still to be received
    bool m_rowAhead = false;      // m_row was received at the start and is not yet handed out
    std::optional<QSqlQuery> m_query;
    QString m_error;
    QByteArray m_converted; // utf8()'s bytes where the driver gives a QVariant
};

} // namespace shouju
