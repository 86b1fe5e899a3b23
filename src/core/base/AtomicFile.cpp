/*
 * Writes files so that a target is replaced whole or not at all. AtomicWriter wraps QSaveFile,
 * which writes into a separate file and moves it over the path on commit. The writer remembers the
 * first failure, refuses later writes, and makes commit report that failure instead of renaming.
 * The free functions build on this: writing a whole buffer, copying a file read fully into memory,
 * renaming over a target, and reserving a temporary that placeFinishedFile later renames into
 * place.
 */
#include "core/base/AtomicFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace shouju {

struct AtomicWriter::Impl
{
    QString path;
    QSaveFile file;
    QString failure;
    explicit Impl(const QString& p) : path(p), file(p) {}
    // Only the first failure is kept, prefixed with the path. cancelWriting makes QSaveFile's
    // later commit fail, so nothing replaces the target.
    void fail(const QString& why)
    {
        if (failure.isEmpty())
            failure = path + QStringLiteral(": ") + why;
        file.cancelWriting();
    }
};

AtomicWriter::AtomicWriter(const QString& path, FileAccess access) : m_impl(new Impl(path))
{
    // Unbuffered: a write the disk refuses fails here, not in a flush whose
    // failure the commit could overlook and rename a short file into place.
    if (!m_impl->file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        m_impl->fail(m_impl->file.errorString());
    else if (access == FileAccess::OwnerOnly &&
             !m_impl->file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        m_impl->fail(m_impl->file.errorString());
}

AtomicWriter::~AtomicWriter()
{
    // A writer destroyed without a commit discards its pending file and leaves the target as it
    // was.
    if (m_impl->file.isOpen())
        m_impl->file.cancelWriting();
    delete m_impl;
}

bool AtomicWriter::write(const QByteArray& bytes)
{
    if (!m_impl->failure.isEmpty())
        return false;
    qint64 done = 0;
    // A write may be partial, so the loop continues from done. A count of zero or less, or a
    // device error, records the failure and stops. An empty buffer writes nothing and succeeds.
    while (done < bytes.size()) {
        const qint64 n = m_impl->file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0 || m_impl->file.error() != QFileDevice::NoError) {
            m_impl->fail(m_impl->file.errorString());
            return false;
        }
        done += n;
    }
    return true;
}

Status AtomicWriter::commit()
{
    if (!m_impl->failure.isEmpty())
        return Status::failure(ErrFileAccess, m_impl->failure);
    if (!m_impl->file.commit())
        return Status::failure(ErrFileAccess, m_impl->path + QStringLiteral(": ") + m_impl->file.errorString());
    return Status::success();
}

Status writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access)
{
    AtomicWriter writer(path, access);
    // write's result can be ignored because any failure is stored and returned by commit.
    writer.write(bytes);
    return writer.commit();
}

Status renameOver(const QString& from, const QString& to)
{
    std::error_code error;
    // std::filesystem::rename replaces an existing target file. Converting through UTF-16 keeps
    // Chinese file names intact.
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    if (error)
        return Status::failure(ErrFileAccess,
                               QStringLiteral("%1 → %2: %3").arg(from, to, QString::fromStdString(error.message())));
    return Status::success();
}

QString reserveTemporaryBeside(const QString& path, QString* why)
{
    // Unique, so that an office's own "X.pdf.tmp" is never written over.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX.tmp"));
    // With auto-remove off, the file outlives this object, and the caller must place or remove it.
    // An empty return means failure, with the reason in why when given.
    file.setAutoRemove(false);
    if (!file.open()) {
        if (why)
            *why = file.errorString();
        return {};
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.fileName();
}

Status placeFinishedFile(const QString& temporary, const QString& path)
{
    // The finished file ends up owner-only whatever rights its writer left. After a failed rename
    // the temporary is deleted.
    QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const Status renamed = renameOver(temporary, path);
    if (!renamed)
        QFile::remove(temporary);
    return renamed;
}

Status copyFileAtomically(const QString& source, const QString& target, FileAccess access)
{
    QFile in(source);
    // A source that cannot be opened reports ErrFileNotFound, and a read error reports
    // ErrFileAccess. The whole file is held in memory before target is written.
    if (!in.open(QIODevice::ReadOnly))
        return Status::failure(ErrFileNotFound, source + QStringLiteral(": ") + in.errorString());
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return Status::failure(ErrFileAccess, source + QStringLiteral(": ") + in.errorString());
    return writeFileAtomically(target, bytes, access);
}

} // namespace shouju
