#pragma once

#include "core/base/Result.h"

#include <QString>

namespace shouju {

// The folder that holds the database, the settings, the backups, the photos and
// the log. An explicit folder wins; else the program's own folder when it holds
// ysu.dat or a file named "portable" (portable use, an old installation
// upgraded in place); else the per-user data folder.
QString chooseDataFolder(const QString& explicitFolder, const QString& executableFolder,
                         const QString& userDataFolder);

// Creates the folder when missing, readable by its owner only.
Status ensurePrivateFolder(const QString& path);

} // namespace shouju
