#pragma once

#include "common/Result.h"

#include <QSqlDatabase>
#include <QString>

namespace shouju {
class Prompter;
}

namespace shouju::storecopy {

// Copies every table of the program (receipts, children, accounts, the
// option row, the recycle tables, the activity log) from one open store to
// another, keys kept, in pieces so that a million rows stay out of memory: one
// consistent view of the source (a repeatable-read transaction on a server),
// one transaction on the target, whose rows of those tables are replaced; a
// server target's sequences then go on after the highest key, and after any
// key they handed out before. Progress shows
// through the prompter (when given) once it has taken a second.
Status copyTables(const QSqlDatabase& from, const QSqlDatabase& to, Prompter* prompter, const QString& label);

// Rows of the source's record tables (receipts, children, recycle tables, activity log).
qint64 recordRows(const QSqlDatabase& db, QString* error);

} // namespace shouju::storecopy
