#pragma once

#include "core/base/Result.h"
#include "core/data/DatabaseFile.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace shouju {
class Prompter;
}

namespace shouju::backup {

// The names of the backup folder's files, made here only.
struct BackupNames
{
    QString folder;
    // 星期1 … 星期7 (Monday 1): the database's and the settings' copy of that weekday.
    QString weekdayDatabase(const QDate& day) const;
    QString weekdaySettings(const QDate& day) const;
    // A backup the clerk asked for, and what a restore keeps of the data it replaces (stamp: yyyyMMdd_HHmmss).
    QString manual(const QDateTime& when) const;
    QString beforeRestore(const QDateTime& when, bool settings) const;
    // The file name offered for a copy saved elsewhere.
    static QString savedCopy(const QDateTime& when);
};

struct Snapshot
{
    enum Kind {
        Ready,   // written to the temporary file and checked
        Missing, // no source file
        Damaged, // the source is no database or fails its check
        Locked,  // another program held the source longer than the wait
        Failed,  // could not be written (disk full, no rights …)
    } kind = Failed;
    QString temporary; // the checked copy, when Ready
    QString detail;    // the technical text for the log
    dbfile::Counts counts;
};

// A consistent, checked copy of a live database (rows still in its -wal file
// included) under a temporary name of this process beside target. The source
// is only read: it is never checkpointed into, so a damaged file stays as it
// was. The copy is owner-only and passed PRAGMA quick_check; on any failure
// nothing is left behind.
Snapshot takeSnapshot(const QString& source, const QString& target, int lockWaitMs = kLockWaitMs);

// The same of a server store (its location): every table read in one
// repeatable-read transaction, in pieces, into a new file of the embedded
// store's kind, keys kept, so that any backup opens without the server. Shows
// its progress through the prompter (when given) once it has taken a second.
Snapshot takeServerSnapshot(const QString& location, const QString& target, Prompter* prompter);
// The same over a connection already open (the start's own).
Snapshot takeServerSnapshot(const QSqlDatabase& server, const QString& target, Prompter* prompter);

// Puts a Ready snapshot in place of target (or removes it when keep is false).
Status finishSnapshot(const Snapshot& snapshot, const QString& target, bool keep = true);

// Both steps: target is replaced only by a finished, checked snapshot.
Status snapshotDatabase(const QString& source, const QString& target);

// quick_check of a file read without locking or changing it: "ok" when sound,
// else what the check (or the open) said.
QString checkFile(const QString& path);

// Puts a sound backup in place of the live database. What the live file held
// is kept first as keepAs (a consistent snapshot, or the file's bytes when it
// is no database). The backup is copied beside live under a temporary name,
// checked, and renamed over it, so an interruption leaves either database
// whole. Every connection to live must be closed. The numbers live issued and
// the lines of its activity log are kept in the restored data: numbers the
// restore undoes stay taken, as 恢复时撤销.
Status restoreDatabase(const QString& backupFile, const QString& live, const QString& keepAs);

// The receipts saved since backupFile was taken, which its restore would undo:
// "00009 周一一 500" each, at most `most`, and how many there are in all.
QStringList receiptsUndoneBy(const QString& backupFile, const QString& live, int most, qint64* total);

// The same for the settings file (a plain copy, kept first as keepAs).
Status restoreFile(const QString& backupFile, const QString& live, const QString& keepAs);

// Removes temporaries that an interrupted backup left in folder. Only call it
// while no other backup can be writing there.
void removeStaleTemporaries(const QString& folder);

// Removes the copies beside the database that a conversion or restore killed
// midway left (ysu.dat.<what>-<process id>.tmp and its journals), where that
// process no longer runs.
void removeAbandonedTemporaries(const QString& databasePath);

} // namespace shouju::backup
