#pragma once

#include "core/base/Result.h"
#include "core/stores/ActivityLog.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace shouju {

// Writes one row in one transaction: a new row when id is 0, else over the row
// of that key ("没找到此ID" and nothing written when it is gone). Table and
// column names come from code; the values are bound. With a note, the
// activity log gets its line in the same transaction (a change lists the
// fields that changed, old and new).
// first runs inside the transaction before anything else and may change the
// values (a number taken meanwhile); a text it returns fails the save with it.
// then runs in the same transaction after the row is written, with its key;
// a text it returns fails the save with it.
using BeforeWrite = std::function<QString(QVariantList& values)>;
using AfterWrite = std::function<QString(qint64 id)>;
SaveOutcome writeRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                     const QStringList& columns, const QVariantList& values, qint64 id,
                     const ActivityNote* note = nullptr, const BeforeWrite& first = {},
                     const AfterWrite& then = {});

// The columns of the row of that key as text (a null as empty text); nothing
// when there is no such row or the read failed (then failure says why).
std::optional<QStringList> readRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                                   const QStringList& columns, qint64 id, Failure* failure);

} // namespace shouju
