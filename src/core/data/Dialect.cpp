/*
 * Gives the SQL spellings that differ between the SQLite file and a PostgreSQL server, choosing
 * between them by the connection's driver name. Through Qt's driver handle it also reaches each
 * library's native connection. On a file it uses that handle to register isnumeric and to install
 * an interrupt check. On a server it uses it to notice a dropped connection, cancel a running
 * statement, and set the session's limits after every (re)connect.
 */
#include "core/data/Dialect.h"

#include <algorithm>

#include "core/text/NumberText.h"

#include <QObject>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace shouju::dialect {

namespace {

// Implements isnumeric: 1 for integer and real values, isNumberText's answer for text, 0 for null,
// blob or a wrong argument count.
void isNumericFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1) {
        sqlite3_result_int(context, 0);
        return;
    }
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        sqlite3_result_int(context, 1);
        return;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        // Read after sqlite3_value_text, so it is the byte length of the UTF-8 text just fetched.
        const int bytes = sqlite3_value_bytes(argv[0]);
        sqlite3_result_int(context, isNumberText(QString::fromUtf8(text, bytes)) ? 1 : 0);
        return;
    }
    default:
        sqlite3_result_int(context, 0);
    }
}

int progressCheck(void* check)
{
    // SQLite stops the running statement when the progress handler returns nonzero; the pointer is
    // the function setInterruptCheck keeps.
    return (*static_cast<std::function<bool()>*>(check))() ? 1 : 0;
}

} // namespace

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The type name is checked so that a handle from any other driver is never cast to sqlite3*.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

bool setInterruptCheck(const QSqlDatabase& db, std::function<bool()> check)
{
    sqlite3* sqlite = sqliteHandle(db);
    if (!sqlite)
        return false;
    // Owned by the connection's lifetime: one check per connection, kept with it.
    auto* kept = new std::function<bool()>(std::move(check));
    // The kept function is freed when the driver object goes away with its connection, so it lives
    // as long as the handler that calls it.
    QObject::connect(db.driver(), &QObject::destroyed, [kept] { delete kept; });
    // The check runs every 1000 virtual-machine steps: often enough to stop a long statement soon,
    // but not on every step.
    sqlite3_progress_handler(sqlite, 1000, &progressCheck, kept);
    return true;
}

pg_conn* serverHandle(const QSqlDatabase& db)
{
    if (!db.isOpen() || !isServer(db))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt names the handle's type by the struct libpq's typedef stands for.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<pg_conn* const*>(handle.constData());
}

bool serverConnectionBroken(const QSqlDatabase& db)
{
    PGconn* connection = serverHandle(db);
    if (!connection)
        return false;
    // Reads what already waits on the socket without a round trip: a server
    // that shut down sends its last message, then the connection's end.
    if (PQtransactionStatus(connection) == PQTRANS_IDLE)
        for (int i = 0; i < 2 && PQstatus(connection) == CONNECTION_OK; ++i)
            if (!PQconsumeInput(connection) || PQisBusy(connection))
                break;
    // A read that found the socket closed leaves libpq's status bad; the loop reads at most twice,
    // and only while no transaction is open.
    return PQstatus(connection) == CONNECTION_BAD;
}

// Each .arg fills the lowest-numbered marker still left, so the sixth value, kLockWaitMs (8000),
// goes to %6 in lock_timeout's pair; values without a unit take each setting's default unit
// (milliseconds for the timeouts, seconds for the keepalives), and set_config's false keeps them
// for the whole session.
QString sessionLimitsSql()
{
    // One round trip; a setting an older server lacks is skipped, not fatal.
    return QStringLiteral(R"(DO $$
        DECLARE s text[];
        BEGIN
            FOREACH s SLICE 1 IN ARRAY ARRAY[['idle_in_transaction_session_timeout', '%1'], ['lock_timeout', '%6'],
                                             ['tcp_keepalives_idle', '%2'], ['tcp_keepalives_interval', '%3'],
                                             ['tcp_keepalives_count', '%4'], ['tcp_user_timeout', '%5']] LOOP
                BEGIN
                    PERFORM set_config(s[1], s[2], false);
                EXCEPTION WHEN undefined_object OR invalid_parameter_value OR cant_change_runtime_param THEN
                    NULL;
                END;
            END LOOP;
        END $$)")
        .arg(kIdleInTransactionMs)
        .arg(kKeepaliveIdleS)
        .arg(kKeepaliveIntervalS)
        .arg(kKeepaliveCount)
        .arg(kTcpUserTimeoutMs)
        .arg(kLockWaitMs);
}

bool setSessionLimits(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    // The DO block is one statement; because unknown settings are caught inside it, false means
    // the block as a whole failed.
    return query.exec(sessionLimitsSql());
}

PGconn* reconnect(QSqlDatabase db)
{
    // Closing first makes open() start a fresh libpq connection; the limits are set again because
    // they belong to the old session.
    db.close();
    // Null when either the open or the session limits fail.
    return db.open() && setSessionLimits(db) ? serverHandle(db) : nullptr;
}

void cancelRunning(const QSqlDatabase& db)
{
    if (PGconn* connection = serverHandle(db)) {
        // The cancel request goes over a connection of its own, so it can reach the server while
        // this connection waits on rows; its error text is not used.
        if (PGcancel* cancel = PQgetCancel(connection)) {
            char error[256];
            PQcancel(cancel, error, sizeof error); // a statement already ended ignores it
            PQfreeCancel(cancel);
        }
    }
}

std::size_t rowsPerStatement(const QSqlDatabase& db, std::size_t valuesPerRow, std::size_t serverRows)
{
    // A file statement takes about 240 values: with 6 per row that is 40 rows; with 300 per row it
    // is still 1; zero per row counts as 1 and gives 240.
    constexpr std::size_t kFileValues = 240;
    return isServer(db) ? serverRows : std::max<std::size_t>(1, kFileValues / std::max<std::size_t>(1, valuesPerRow));
}

QString limit(int rows)
{
    return QStringLiteral(" LIMIT %1").arg(rows);
}

QString containsPattern(const QString& typed)
{
    QString escaped = typed;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

bool isServer(const QSqlDatabase& db)
{
    return db.driverName() == QStringLiteral("QPSQL");
}

QString digitsOnly(const QSqlDatabase& db, const QString& column)
{
    // The ::text cast lets the pattern apply to any column type; + needs at least one digit, so an
    // empty value fails.
    if (isServer(db))
        return QStringLiteral("(%1::text ~ '^[0-9]+$')").arg(column);
    // The glob is true for any value holding a non-digit; the <> '' test excludes the empty value,
    // which the glob alone would let through.
    return QStringLiteral("(%1 <> '' and %1 not glob '*[^0-9]*')").arg(column);
}

QString startsWithIsoDay(const QSqlDatabase& db, const QString& column)
{
    if (isServer(db))
        return QStringLiteral("(%1::text ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}')").arg(column);
    // glob matches from the first character and is case-sensitive; the trailing * lets a time or
    // anything else follow the day.
    return QStringLiteral("(%1 glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*')").arg(column);
}

QString likeEscape()
{
    return QStringLiteral(" ESCAPE '\\'");
}

bool registerFunctions(const QSqlDatabase& db)
{
    sqlite3* sqlite = sqliteHandle(db);
    if (!sqlite)
        return false;
    // Registered per connection, so it has to be done again on every new connection before the
    // queries use isnumeric.
    return sqlite3_create_function_v2(sqlite, "isnumeric", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      &isNumericFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace shouju::dialect
