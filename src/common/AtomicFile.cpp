/*
 * Writes files so that a reader sees either the old content or the whole new content. QSaveFile
 * writes to a temporary file, and only commit moves it over the target. copyFileAtomically reads
 * the source whole into memory and reuses the same writer, and renameOver moves one path onto
 * another. Each failure comes back as a Status naming the path and the reason.
 */
#include "common/AtomicFile.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace shouju {

Status writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access)
{
    QSaveFile file(path);
    // Unbuffered: a write the disk refuses fails here, not in a flush whose
    // failure the commit could overlook and rename a short file into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Status::failure(ErrFileAccess, path + QStringLiteral(": ") + file.errorString());
    // Permissions are set on the temporary file before any byte is written, so the committed file
    // is owner-only from the start.
    if (access == FileAccess::OwnerOnly &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // cancelWriting drops the temporary file and leaves the target untouched.
        file.cancelWriting();
        return Status::failure(ErrFileAccess, path + QStringLiteral(": ") + file.errorString());
    }
    qint64 done = 0;
    // write may accept fewer bytes than asked, so the loop continues from done; a count of zero or
    // less ends it with an error.
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0 || file.error() != QFileDevice::NoError) {
            const QString why = file.errorString();
            file.cancelWriting();
            return Status::failure(ErrFileAccess, path + QStringLiteral(": ") + why);
        }
        done += n;
    }
    if (!file.commit())
        return Status::failure(ErrFileAccess, path + QStringLiteral(": ") + file.errorString());
    return Status::success();
}

Status renameOver(const QString& from, const QString& to)
{
    std::error_code error;
    // The paths go through UTF-16 so that Chinese names survive the conversion;
    // std::filesystem::rename replaces an existing file at the target.
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    if (error)
        return Status::failure(ErrFileAccess,
                               QStringLiteral("%1 → %2: %3").arg(from, to, QString::fromStdString(error.message())));
    return Status::success();
}

Status copyFileAtomically(const QString& source, const QString& target, FileAccess access)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Status::failure(ErrFileNotFound, source + QStringLiteral(": ") + in.errorString());
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return Status::failure(ErrFileAccess, source + QStringLiteral(": ") + in.errorString());
    return writeFileAtomically(target, bytes, access);
}

} // namespace shouju
