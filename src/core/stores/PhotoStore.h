#pragma once

#include "core/base/Result.h"

#include <QString>

namespace shouju::photos {

// The photo file for a stored file name, only ever inside the photo folder:
// path parts in the name are dropped, so "../x.png" cannot reach outside.
// Empty when the name is empty or no file name remains.
QString pathInFolder(const QString& photoFolder, const QString& storedName);

// Copies a chosen picture into the photo folder and gives the file name to
// store. A different file of the same name already there is kept: the copy
// gets a free name ("a(2).jpg"). A file that is no readable picture is refused.
Status importPhoto(const QString& sourcePath, const QString& photoFolder, QString* storedName);

} // namespace shouju::photos
