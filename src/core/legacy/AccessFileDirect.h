#pragma once

#include "core/legacy/TableSource.h"

namespace shouju::legacy {

// The Access reader on libmdb, in the calling process. Only the reader
// process uses it: a damaged file can crash libmdb or make it allocate
// without bound. Problems met while reading are written to standard error.
std::unique_ptr<TableSource> openAccessFileDirect(const QString& path, QString* why, QString* kind,
                                                  int jet3CodePage);

} // namespace shouju::legacy
