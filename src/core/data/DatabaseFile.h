#pragma once

#include "core/base/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct sqlite3;

namespace shouju::dbfile {

// What a file named as the database holds, told from its first bytes.
enum class Kind {
    Missing,
    Empty,       // zero bytes
    Sqlite,      // an SQLite database (it may still be damaged inside)
    Access,      // the office's old Access (Jet/ACE) database
    NotDatabase, // anything else: a text, a half-written file
};
Kind classify(const QString& path);

// Receipts and children of a database file, -1 where they cannot be counted.
struct Counts
{
    qint64 receipts = -1;
    qint64 children = -1;
    bool holdsData() const { return receipts > 0 || children > 0; }
};

// A database backup in the backup folder.
struct BackupFile
{
    QString path;
    QDateTime modified;
    Counts counts;
};

// The database backups of a folder (the weekday files and any others, never
// the settings backups or unfinished temporaries), newest first. Reading
// them never changes them.
QList<BackupFile> listBackups(const QString& folder);

// Opens a file read-only without locks, -wal or -shm, so that reading it never
// changes it; the result code of the open. Close *db with sqlite3_close in any case.
int openImmutable(const QString& path, sqlite3** db);

// Removes a database file with the journal, -wal and -shm beside it.
void removeWithCompanions(const QString& path);

// Makes path a new empty file, readable by its owner only from the moment it
// exists (what a database of ours is written into); anything of that name goes first.
Status createPrivateFile(const QString& path);

// Counts the rows of a file without locking or changing it.
Counts countRows(const QString& path);

// One line per backup, as the clerk reads it: name, date and counts.
QString describeBackups(const QList<BackupFile>& backups, int atMost = 7);

} // namespace shouju::dbfile

namespace shouju::backup {
// How long a backup or a connection waits for a lock another program holds
// before it gives up: a start never hangs on a locked file.
inline constexpr int kLockWaitMs = 3000;
} // namespace shouju::backup
