#pragma once

#include "core/base/Result.h"

#include <QSqlDatabase>
#include <QString>

namespace shouju {
class Prompter;
}

namespace shouju::storecopy {

// Copies every table of the program (receipts, children, accounts, the
// option row, the recycle tables, the activity log, the number register) from one open store to
// another, keys kept, in pieces so that a million rows stay out of memory: one
// consistent view of the source (a repeatable-read transaction on a server),
// one transaction on the target, whose rows of those tables are replaced; a
// server target's sequences then go on after the highest key, and after any
// key they handed out before. Progress shows
// through the prompter (when given) once it has taken a second. keepHistory
// (a restore) keeps the target's issued numbers and log lines the source lacks.
Status copyTables(const QSqlDatabase& from, const QSqlDatabase& to, Prompter* prompter, const QString& label,
                  bool keepHistory = false);

// In the caller's transaction on db: keepHistory puts aside the issued
// numbers and log lines of db (or of an attached schema), mergeKeptHistory
// adds back those db lacks then, numbers still 有效 as 恢复时撤销.
Status keepHistory(const QSqlDatabase& db, const QString& schema);
Status mergeKeptHistory(const QSqlDatabase& db);

// Rows of the source's record tables (receipts, children, recycle tables, activity log).
qint64 recordRows(const QSqlDatabase& db, QString* error);
// The rows of one of the copied tables; -1 when they cannot be counted.
qint64 tableRows(const QSqlDatabase& db, const QString& table);

} // namespace shouju::storecopy
