#pragma once

#include "core/base/Result.h"

#include <QDateTime>
#include <QString>

namespace shouju {

// The text of one entry, without the line break that precedes it in the file.
QString errLogEntry(const QDateTime& when, const QString& tag, const Failure& failure);

// Appends the pending failure of an action to the log file as CR LF + entry,
// in the Chinese code page. Does nothing when nothing is pending; never fails
// loudly: an entry that cannot be written is lost.
void ErrLog(const QString& logPath, const QString& tag, const ActionErrors& errors, const QDateTime& when);

} // namespace shouju
