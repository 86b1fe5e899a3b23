/*
 * Decides where the program keeps its data and guards writes near it. chooseDataFolder picks a
 * folder by precedence, and ensurePrivateFolder creates it for its owner only. checkOutputPath
 * vets a path that a command or export wants to write: its suffix and its folder, then any clash
 * with the data folder's own files and folders, both by the name as given and as links resolve.
 * Last, it proves the folder writable by reserving and deleting a temporary file beside the path.
 * resolvedPath and within make the link and folder comparisons, without case on Windows.
 */
#include "core/base/DataFolder.h"

#include "core/base/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace shouju {

QString chooseDataFolder(const QString& explicitFolder, const QString& executableFolder,
                         const QString& userDataFolder)
{
    // The explicit folder is made absolute against the working directory and cleaned: "data/../d"
    // run from /home/a gives /home/a/d.
    if (!explicitFolder.isEmpty())
        return QDir::cleanPath(QDir(explicitFolder).absolutePath());
    const QDir program(executableFolder);
    // The database must be a regular file, but any entry named portable counts as the marker, even
    // a folder.
    if (QFileInfo(program.filePath(QStringLiteral("ysu.dat"))).isFile() ||
        QFileInfo::exists(program.filePath(QStringLiteral("portable"))))
        return QDir::cleanPath(program.absolutePath());
    return QDir::cleanPath(userDataFolder);
}

Status ensurePrivateFolder(const QString& path)
{
    // An existing folder keeps its permissions as they are; only a folder created here is
    // restricted.
    if (QFileInfo(path).isDir())
        return Status::success();
    if (!QDir().mkpath(path))
        return Status::failure(ErrPathNotFound, path);
    // Only path itself is restricted; parents that mkpath creates keep the usual permissions.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return Status::success();
}

namespace {

#ifdef Q_OS_WIN
// File names compare without case on Windows, so data\YSU.DAT must match DATA\ysu.dat.
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

// path as the file system will resolve it: links followed, for a file that
// does not exist yet through its folder. Empty when its folder is missing.
QString resolvedPath(const QString& path, int links = 0)
{
    const QFileInfo info(path);
    // A dangling link is followed to its target, so that a write through it is judged where it
    // lands. The depth of 40 also ends a loop of links, which never exists.
    if (info.isSymLink() && !info.exists() && links < 40) // a link to a file not there (yet)
        return resolvedPath(info.symLinkTarget(), links + 1);
    if (info.exists()) {
        const QString canonical = info.canonicalFilePath();
        // An empty canonical path falls back to the absolute one.
        return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    }
    // For a file that is not there yet, only its folder can be canonicalised and the name is
    // appended: /link/new.pdf, with /link pointing to /real, gives /real/new.pdf.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QString() : folder + u'/' + info.fileName();
}

bool within(const QString& path, const QString& folder)
{
    // The trailing separator keeps a sibling such as 图片2 from counting as inside 图片.
    return path.compare(folder, kPathCase) == 0 || path.startsWith(folder + u'/', kPathCase);
}

} // namespace

Status checkOutputPath(const QString& path, const QStringList& suffixes, const QString& dataFolder)
{
    if (path.trimmed().isEmpty())
        return Status::failure(ErrInvalidArgument, QStringLiteral("没有给出要写的文件名"));
    // The suffix compares without case, so a.PDF passes for ".pdf".
    if (!std::any_of(suffixes.begin(), suffixes.end(),
                     [&](const QString& suffix) { return path.endsWith(suffix, Qt::CaseInsensitive); }))
        return Status::failure(ErrInvalidArgument, QStringLiteral("%1：只能存为 %2 文件")
                                                       .arg(path, suffixes.join(QStringLiteral(" 或 "))));
    const QFileInfo info(path);
    if (info.isDir())
        return Status::failure(ErrInvalidArgument, QStringLiteral("%1 是一个文件夹，不是文件").arg(path));
    if (!QFileInfo(info.absolutePath()).isDir())
        return Status::failure(ErrPathNotFound, QStringLiteral("%1：文件夹 %2 不存在")
                                                    .arg(path, QDir::toNativeSeparators(info.absolutePath())));
    // The lexical form catches a path spelled with ../ segments; the resolved form catches a link
    // that leads into the data folder.
    const QString lexical = QDir::cleanPath(info.absoluteFilePath());
    const QString resolved = resolvedPath(path);
    // The data folder is taken both as given and canonical, so a data folder reached through a
    // link still matches. A missing folder has an empty canonical path and is skipped.
    for (const QString& folder : {QDir::cleanPath(QDir(dataFolder).absolutePath()),
                                  QFileInfo(dataFolder).canonicalFilePath()}) {
        if (folder.isEmpty())
            continue;
        const QDir data(folder);
        const QStringList ownFiles = {QStringLiteral("ysu.dat"),    QStringLiteral("ysu.dat-wal"),
                                      QStringLiteral("ysu.dat-shm"), QStringLiteral("ysu.dat-journal"),
                                      QStringLiteral("设置.ini"),     QStringLiteral("su.dll"),
                                      QStringLiteral("se.dll"),      QStringLiteral("eErrLog.log"),
                                      QStringLiteral(".shouju-start.lock")};
        const QStringList ownFolders = {QStringLiteral("数据备份"), QStringLiteral("图片")};
        for (const QString& target : {lexical, resolved}) {
            if (target.isEmpty())
                continue;
            for (const QString& name : ownFiles)
                if (target.compare(data.filePath(name), kPathCase) == 0)
                    return Status::failure(ErrFileAccess,
                                           QStringLiteral("%1 是数据文件夹中程序自己的文件 %2，不能写在它上面，请另选一个文件")
                                               .arg(path, name));
            for (const QString& name : ownFolders)
                if (within(target, data.filePath(name)))
                    return Status::failure(ErrFileAccess,
                                           QStringLiteral("%1 在数据文件夹的 %2 中，那里只放程序自己的文件，请另选一个文件夹")
                                               .arg(path, name));
        }
    }
    // Only an existing file is tested here; a new file is judged by the probe alone.
    if (info.exists() && !info.isWritable())
        return Status::failure(ErrFileAccess, QStringLiteral("%1 是只读的，不能写").arg(path));
    // The folder's own word on whether a file can be made there (a read-only
    // or special file system says no even to an administrator).
    QString why;
    const QString probe = reserveTemporaryBeside(path, &why);
    if (probe.isEmpty())
        return Status::failure(ErrFileAccess, QStringLiteral("%1：那里不能建立文件（%2）").arg(path, why));
    QFile::remove(probe);
    return Status::success();
}

} // namespace shouju
