#pragma once

#include "common/Result.h"

#include <QString>

namespace shouju::backup {

// A consistent snapshot of a live database (rows still in its -wal file
// included), written under a temporary name and renamed over target, so a
// failed backup leaves the previous one in place.
Status snapshotDatabase(const QString& source, const QString& target);

// Copies a file to target atomically, replacing target.
Status copyFileAtomically(const QString& source, const QString& target);

} // namespace shouju::backup
