#pragma once

#include "core/base/Result.h"

#include <QString>
#include <QStringList>

namespace shouju {

// The folder that holds the database, the settings, the backups, the photos and
// the log. An explicit folder wins; else the program's own folder when it holds
// ysu.dat or a file named "portable" (portable use, an old installation
// upgraded in place); else the per-user data folder.
QString chooseDataFolder(const QString& explicitFolder, const QString& executableFolder,
                         const QString& userDataFolder);

// Creates the folder when missing, readable by its owner only.
Status ensurePrivateFolder(const QString& path);

// Whether a command or an export may write path: its name ends in one of
// suffixes (".pdf"), it is no folder, its folder exists and can be written,
// and it is none of the data folder's own files (the database and its
// companions, the settings, the templates, the log) and lies in neither the
// backup nor the photo folder, by its name or through a link. The refusal
// says why in the clerk's words.
Status checkOutputPath(const QString& path, const QStringList& suffixes, const QString& dataFolder);

} // namespace shouju
