/*
 * Makes backups that replace their target only once complete: snapshotDatabase copies a live
 * SQLite database through the online backup API into target + ".tmp" and renames it over target,
 * while copyFileAtomically copies a plain file through QSaveFile. Both leave the result readable
 * and writable by the owner only.
 */
#include "data/Backup.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

#include <sqlite3.h>

namespace shouju::backup {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

Status sqliteFailure(sqlite3* db, const QString& what)
{
    // A null handle means sqlite3_open_v2 could not even allocate one, so there is no message to
    // ask for.
    return Status::failure(ErrDatabase, what + QStringLiteral(": ") +
                                            QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
}

Status replace(const QString& temporary, const QString& target)
{
    std::error_code error;
    // The rename replaces an existing target; UTF-16 paths keep non-ASCII names intact. On failure
    // the temporary is deleted and the old target stays.
    std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), error);
    if (error) {
        QFile::remove(temporary);
        return Status::failure(ErrFileAccess, QString::fromStdString(error.message()));
    }
    return Status::success();
}

} // namespace

Status snapshotDatabase(const QString& source, const QString& target)
{
    if (!QFile::exists(source))
        return Status::failure(ErrFileNotFound, source);
    const QString temporary = target + QStringLiteral(".tmp");
    // A temporary left by an earlier failed run is cleared so the backup writes into a fresh file.
    QFile::remove(temporary);

    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    Status result;
    // Read-write (though only read) so that a -wal left by a crashed run can be recovered.
    if (sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        result = sqliteFailure(from, source);
    } else if (sqlite3_open_v2(temporary.toUtf8().constData(), &to,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        result = sqliteFailure(to, temporary);
    } else {
        sqlite3_busy_timeout(from, 5000);
        sqlite3_backup* job = sqlite3_backup_init(to, "main", from, "main");
        if (!job) {
            result = sqliteFailure(to, source);
        } else {
            int step = SQLITE_OK;
            do {
                // -1 copies all remaining pages in one step; BUSY or LOCKED waits 50 ms and tries
                // again, while DONE or any other code ends the loop.
                step = sqlite3_backup_step(job, -1);
                if (step == SQLITE_BUSY || step == SQLITE_LOCKED)
                    sqlite3_sleep(50);
            } while (step == SQLITE_OK || step == SQLITE_BUSY || step == SQLITE_LOCKED);
            // Finished on every path, before either connection is closed.
            sqlite3_backup_finish(job);
            if (step != SQLITE_DONE)
                result = sqliteFailure(to, source);
        }
    }
    // sqlite3_close accepts a null handle, so both handles are closed whichever open failed.
    sqlite3_close(from);
    sqlite3_close(to);
    if (!result.ok) {
        QFile::remove(temporary);
        return result;
    }
    // Set on the temporary, so the renamed file is owner-only when it appears under target.
    QFile::setPermissions(temporary, kOwnerOnly);
    return replace(temporary, target);
}

Status copyFileAtomically(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Status::failure(ErrFileNotFound, source + QStringLiteral(": ") + in.errorString());
    const QByteArray bytes = in.readAll();
    QSaveFile out(target);
    // A short write fails as well; QSaveFile only replaces target on a successful commit.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return Status::failure(ErrFileAccess, target + QStringLiteral(": ") + out.errorString());
    QFile::setPermissions(target, kOwnerOnly);
    return Status::success();
}

} // namespace shouju::backup
