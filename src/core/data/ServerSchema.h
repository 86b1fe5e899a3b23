#pragma once

#include "core/base/Result.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace shouju {
struct RecordShape;
}

namespace shouju::serverschema {

inline constexpr int kCurrentVersion = 18;

// The database role the script of creationScript() gives the desks' rights to.
inline const QString kDeskRole = QStringLiteral("shouju_desk");

// Brings a PostgreSQL database up to the program's tables, step by step, the
// version kept in the table shouju_schema; a new, empty database is given the
// tables and the template rows. Text columns are citext under the "C"
// collation: they compare without regard to case and their searches and order
// are the embedded store's NOCASE columns', whatever the server's locale.
// A user who may not create tables is told to have the administrator run
// creationScript() first.
// The session's limits (dialect::setSessionLimits) are set in the same round
// trip as the version is read; *limitsSet tells whether they were.
// A store made now gets its administrator's first password from
// firstPassword (asked only then); without one it is not made.
Status upgrade(const QSqlDatabase& db, bool* limitsSet = nullptr,
               const std::function<QString()>& firstPassword = {});

// The same tables and rows as one SQL script, for an administrator to run in
// the database (shouju --server-sql); the program's users then only need to
// read and write them.
// The account admin gets firstPassword (which must be given).
QString creationScript(const QString& firstPassword);

// The function that moves rows of a record's recycle table back (SECURITY
// DEFINER: the desks may not delete from a recycle table themselves).
QString restoreFunction(const QString& table);

// The upgrade step's statements that add a column of a record's description
// to its table and to its recycle table.
QStringList addColumn(const RecordShape& record, const QString& column);

} // namespace shouju::serverschema
