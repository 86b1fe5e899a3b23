#pragma once

#include "core/base/Result.h"

#include <QSqlDatabase>

class QSqlQuery;

namespace shouju {
class Prompter;
struct RecordShape;
}

namespace shouju::schema {

inline constexpr int kCurrentVersion = 20;

// Where deleted rows of a table wait to be brought back: the table's columns,
// the key kept, plus when and by whom they were deleted.
inline QString recycleTable(const QString& table)
{
    return table + QStringLiteral("_deleted");
}
// Every stored column of a table of records ("add" quoted), its key first.
const QStringList& recordColumns(const QString& table);

// The upgrade step's statements that add a column of a record's description
// to its table and to its recycle table.
QStringList addColumn(const RecordShape& record, const QString& column);

// The trigram index over the receipts' searched columns; absent where the
// SQLite library has no full-text search (the search then scans).
inline const QString kReceiptSearchIndex = QStringLiteral("DanBiao_search");
bool hasTable(const QSqlDatabase& db, const QString& name);

// The upgrade step (on either store) that gives the register's children the
// initials of every character of their names: a name whose stored initials
// are those the level-1 table alone gave gets them anew, in the children's
// table and its recycle table.
Status recomputeInitials(QSqlQuery& query);

// Brings the tables of an open database up to the current version, step by
// step; a step that takes more than a second shows its progress through the
// prompter, when there is one.
Status upgrade(const QSqlDatabase& db, Prompter* prompter = nullptr);

} // namespace shouju::schema
