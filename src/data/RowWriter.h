#pragma once

#include "common/Result.h"
#include "data/ActivityLog.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace shouju {

// Writes one row in one transaction: a new row when id is 0, else over the row
// of that key ("没找到此ID" and nothing written when it is gone). Table and
// column names come from code; the values are bound. With a note, the
// activity log gets its line in the same transaction (a change lists the
// fields that changed, old and new).
SaveOutcome writeRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                     const QStringList& columns, const QVariantList& values, qint64 id,
                     const ActivityNote* note = nullptr);

// The columns of the row of that key as text (a null as empty text); nothing
// when there is no such row or the read failed (then failure says why).
std::optional<QStringList> readRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                                   const QStringList& columns, qint64 id, Failure* failure);

} // namespace shouju
