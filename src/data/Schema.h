#pragma once

#include "common/Result.h"

#include <QSqlDatabase>

namespace shouju::schema {

inline constexpr int kCurrentVersion = 1;

// Brings the tables of an open database up to the current version, step by step.
Status upgrade(const QSqlDatabase& db);

} // namespace shouju::schema
