#pragma once

#include <cstddef>

#include <QSqlDatabase>
#include <QString>

#include <functional>

struct sqlite3;
struct pg_conn;

namespace shouju::dialect {

// The SQLite spelling of what the Access dialect writes as "top N": appended at the end.
QString limit(int rows);

// A like pattern that matches the typed text literally anywhere in a column;
// use it with likeEscape() after the pattern's placeholder.
QString containsPattern(const QString& typed);

// Whether the connection is to a database server (PostgreSQL), not the embedded file.
bool isServer(const QSqlDatabase& db);
// Rows of valuesPerRow bound values a multi-row statement takes: on a server
// serverRows (each statement is a round trip); on a file few enough that
// SQLite's driver, which looks each bound value up among all the
// statement's, spends no more on that than on the rows.
std::size_t rowsPerStatement(const QSqlDatabase& db, std::size_t valuesPerRow, std::size_t serverRows);

// A condition true where the column holds decimal digits and nothing else.
QString digitsOnly(const QSqlDatabase& db, const QString& column);
// A condition true where the column begins with a day written yyyy-MM-dd (digits in those places).
QString startsWithIsoDay(const QSqlDatabase& db, const QString& column);
QString likeEscape();

// Calls check now and then while a statement runs on this connection; when it
// answers true the statement stops as interrupted. The check must outlive the connection.
bool setInterruptCheck(const QSqlDatabase& db, std::function<bool()> check);

// Asks the server to stop the statement running on this connection (a search
// made stale by the next key), so that leaving it does not mean receiving all
// its rows first. Nothing for a file, whose statements stop through the check above.
void cancelRunning(const QSqlDatabase& db);

// The library's own handle of an open SQLite connection; null for any other database.
::sqlite3* sqliteHandle(const QSqlDatabase& db);
// libpq's own handle of an open PostgreSQL connection; null for any other database.
::pg_conn* serverHandle(const QSqlDatabase& db);

// The limits of a server session (see setSessionLimits) and of its socket:
// a dead peer is noticed after about idle + interval × count seconds, and
// data left unacknowledged for the user time-out ends the connection.
inline constexpr int kIdleInTransactionMs = 15000;
inline constexpr int kKeepaliveIdleS = 5;
inline constexpr int kKeepaliveIntervalS = 2;
inline constexpr int kKeepaliveCount = 3;
inline constexpr int kTcpUserTimeoutMs = 10000;
// How long a save waits for another computer's save of a proposed number.
inline constexpr int kNumberingLockWaitMs = 8000;
// How long any statement of a session waits for a lock another session holds
// (a day's lock, a bill's row) before it gives up and says so.
inline constexpr int kLockWaitMs = 8000;

// Whether a server connection is known broken without asking the server: the
// socket already told that the server closed it (a restart), or libpq marked
// it bad. False for a file and for a connection that seems sound.
bool serverConnectionBroken(const QSqlDatabase& db);

// A server session's limits, so that a computer that drops off never blocks
// the others for long: the server ends its transaction when it idles, and
// both ends notice a dead peer within seconds. Settings the server does not
// know are left out. False when the server could not be told.
bool setSessionLimits(const QSqlDatabase& db);
// Opens a server connection the server closed again, with its session's
// limits; its new handle, or null when it could not be opened.
::pg_conn* reconnect(QSqlDatabase db);
// The statement setSessionLimits runs.
QString sessionLimitsSql();

// Registers the functions the queries rely on (isnumeric) on an open connection.
bool registerFunctions(const QSqlDatabase& db);

} // namespace shouju::dialect
