#pragma once

#include <QSqlDatabase>
#include <QString>

namespace shouju::dialect {

// The SQLite spelling of what the Access dialect writes as "top N": appended at the end.
QString limit(int rows);

// A like pattern that matches the typed text literally anywhere in a column;
// use it with likeEscape() after the pattern's placeholder.
QString containsPattern(const QString& typed);
QString likeEscape();

// Registers the functions the queries rely on (isnumeric) on an open connection.
bool registerFunctions(const QSqlDatabase& db);

} // namespace shouju::dialect
