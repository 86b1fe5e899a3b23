#pragma once

#include "common/Result.h"

#include <QSqlDatabase>

namespace shouju::schema {

inline constexpr int kCurrentVersion = 2;

// The trigram index over the receipts' searched columns; absent where the
// SQLite library has no full-text search (the search then scans).
inline const QString kReceiptSearchIndex = QStringLiteral("DanBiao_search");
bool hasTable(const QSqlDatabase& db, const QString& name);

// Brings the tables of an open database up to the current version, step by step.
Status upgrade(const QSqlDatabase& db);

} // namespace shouju::schema
