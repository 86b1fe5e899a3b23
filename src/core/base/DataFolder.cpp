#include "core/base/DataFolder.h"

#include <QDir>
#include <QFileInfo>

namespace shouju {

QString chooseDataFolder(const QString& explicitFolder, const QString& executableFolder,
                         const QString& userDataFolder)
{
    if (!explicitFolder.isEmpty())
        return QDir::cleanPath(QDir(explicitFolder).absolutePath());
    const QDir program(executableFolder);
    if (QFileInfo(program.filePath(QStringLiteral("ysu.dat"))).isFile() ||
        QFileInfo::exists(program.filePath(QStringLiteral("portable"))))
        return QDir::cleanPath(program.absolutePath());
    return QDir::cleanPath(userDataFolder);
}

Status ensurePrivateFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return Status::success();
    if (!QDir().mkpath(path))
        return Status::failure(ErrPathNotFound, path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return Status::success();
}

} // namespace shouju
