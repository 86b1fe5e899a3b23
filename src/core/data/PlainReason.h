#pragma once

#include <QString>

namespace shouju {

// What the clerk reads when a database or file step fails: the common causes
// in plain Chinese (disk full, read-only file or folder, locked by another
// program, damaged file); any other failure keeps its own text. The technical
// text belongs in the error log.
QString plainReason(const QString& technical);

} // namespace shouju
