/*
 * Copies pictures into the photo folder and resolves stored photo names to paths that cannot leave
 * that folder. A picture is first checked as readable by QImageReader. It then keeps its own file
 * name unless a different file already holds that name. A file with identical SHA-256 content is
 * reused instead of copied again.
 */
#include "core/stores/PhotoStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace shouju::photos {

namespace {

// The SHA-256 of the whole file, read through the open device; an empty result when the file
// cannot be opened.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

} // namespace

QString pathInFolder(const QString& photoFolder, const QString& storedName)
{
    QString name = storedName;
    // Backslashes become slashes first, so a Windows-style "..\x.png" loses its folder part too.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only the text after the last slash remains; a name ending in a slash leaves nothing and so
    // gives an empty path.
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return {};
    return QDir(photoFolder).filePath(name);
}

Status importPhoto(const QString& sourcePath, const QString& photoFolder, QString* storedName)
{
    QImageReader reader(sourcePath);
    if (!reader.canRead())
        return Status::failure(ErrFileAccess, QStringLiteral("不是可以显示的图片：") + sourcePath);
    if (!QDir().mkpath(photoFolder))
        return Status::failure(ErrPathNotFound, photoFolder);

    const QFileInfo source(sourcePath);
    const QString base = source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    const QByteArray digest = digestOf(sourcePath);
    QString name = source.fileName();
    // The picture's own name is tried first, then "base(2).suffix", "base(3).suffix" and so on;
    // "a.b.jpg" gives "a.b(2).jpg", because completeBaseName keeps every dot but the last.
    for (int n = 2;; ++n) {
        const QString target = QDir(photoFolder).filePath(name);
        if (!QFileInfo::exists(target))
            break;
        // The same file, or one with equal content, under the name being tried is reused rather
        // than copied under a further numbered name.
        if (QFileInfo(target) == source || digestOf(target) == digest) {
            *storedName = name; // the same picture is already there
            return Status::success();
        }
        name = QStringLiteral("%1(%2)%3").arg(base).arg(n).arg(suffix);
    }
    const QString target = QDir(photoFolder).filePath(name);
    if (!QFile::copy(sourcePath, target))
        return Status::failure(ErrFileAccess, QStringLiteral("图片不能复制到 %1").arg(target));
    // The copy is left readable and writable by its owner only.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    *storedName = name;
    return Status::success();
}

} // namespace shouju::photos
