/*
 * Makes and restores backups of the receipts database. A local file is copied with SQLite's online
 * backup into a temporary named after this process beside the target, checked with quick_check,
 * and renamed over the target. A server store is copied table by table into a new file made from
 * the database template. restoreDatabase first keeps what live holds as keepAs, then copies the
 * backup into a temporary, carries over key sequences, issued numbers and the activity log, and
 * renames the temporary over live. The remaining functions name backup files, check files, list
 * the receipts a restore would undo and sweep up leftover temporaries.
 */
#include "core/backup/Backup.h"

#include "core/base/AtomicFile.h"
#include "core/base/Platform.h"
#include "core/data/Database.h"
#include "core/data/StoreCopy.h"
#include "core/data/Templates.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace shouju::backup {

namespace {

// The digits are fixed width, so stamps sort by time as plain text. Two calls within the same
// second give the same stamp.
QString stampOf(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QString weekdayStem(const QString& folder, const QDate& day)
{
    // QDate::dayOfWeek runs from 1 for Monday to 7 for Sunday, so a given weekday always yields
    // the same stem.
    return folder + QStringLiteral("/星期") + QString::number(day.dayOfWeek());
}

} // namespace

QString BackupNames::weekdayDatabase(const QDate& day) const
{
    return weekdayStem(folder, day) + QStringLiteral("数据备份.dat");
}

QString BackupNames::weekdaySettings(const QDate& day) const
{
    return weekdayStem(folder, day) + QStringLiteral("设置备份.dat");
}

QString BackupNames::manual(const QDateTime& when) const
{
    return folder + QStringLiteral("/手动备份_") + stampOf(when) + QStringLiteral(".dat");
}

QString BackupNames::beforeRestore(const QDateTime& when, bool settings) const
{
    // The settings copy keeps the .ini ending of the file it preserves. The database copy uses
    // .dat like every other backup.
    return folder + QStringLiteral("/恢复前_") + stampOf(when) + (settings ? QStringLiteral(".ini") : QStringLiteral(".dat"));
}

QString BackupNames::savedCopy(const QDateTime& when)
{
    // Unlike the other names, this is a bare file name without the folder.
    return QStringLiteral("ysu-备份-") + stampOf(when) + QStringLiteral(".dat");
}

namespace {

// Every temporary made in this file ends in this mark, and removeStaleTemporaries matches the mark
// anywhere in a name.
const QString kTemporaryMark = QStringLiteral(".tmp");

QString sqliteText(sqlite3* db, int code)
{
    // A connection's own message is used when a handle exists. Without a handle, only the code's
    // generic text is available.
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

bool isDamage(int code)
{
    // Extended result codes keep the primary code in the low byte. For example,
    // SQLITE_CORRUPT_VTAB (267) & 0xff gives 11, which is SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isLock(int code)
{
    const int primary = code & 0xff;
    // Busy and locked both mean another connection holds the database, and takeSnapshot retries on
    // either until its deadline.
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The rows of the first column of a statement, joined; empty when it fails.
QString firstColumn(sqlite3* db, const char* sql, int* code)
{
    // If prepare fails, statement stays null, the loop is skipped and finalize on null does
    // nothing. The failing code is left in *code.
    sqlite3_stmt* statement = nullptr;
    QStringList rows;
    *code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    // Stepping continues while rows come back. SQLITE_DONE or any error ends the loop.
    while (*code == SQLITE_OK || *code == SQLITE_ROW) {
        *code = sqlite3_step(statement);
        if (*code == SQLITE_ROW)
            rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    // DONE is turned into OK so that callers test a single success value.
    if (*code == SQLITE_DONE)
        *code = SQLITE_OK;
    sqlite3_finalize(statement);
    // Several rows, such as a list of quick_check problems, are joined by newlines. A sound
    // quick_check yields the single row ok.
    return rows.join(QLatin1Char('\n'));
}

qint64 count(sqlite3* db, const char* sql)
{
    int code = SQLITE_OK;
    const QString n = firstColumn(db, sql, &code);
    // -1 marks a failed query, so callers can tell it from a count of 0. A NULL or non-numeric
    // result reads as 0 through toLongLong.
    return code == SQLITE_OK ? n.toLongLong() : -1;
}

} // namespace

Snapshot takeSnapshot(const QString& source, const QString& target, int lockWaitMs)
{
    Snapshot result;
    // Only a file classified as SQLite is opened. Anything else is reported as Damaged and never
    // touched.
    switch (dbfile::classify(source)) {
    case dbfile::Kind::Missing:
        result.kind = Snapshot::Missing;
        result.detail = source;
        return result;
    case dbfile::Kind::Sqlite:
        break;
    default:
        result.kind = Snapshot::Damaged;
        result.detail = source + QStringLiteral(": file is not a database");
        return result;
    }
    // A name of this process: a second instance never writes, deletes or
    // renames the temporary (or its journal) of the first.
    const QString temporary =
        target + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + kTemporaryMark;
    // Until a later step sets it, result.kind stays Failed, the struct's default. A failure to
    // create the temporary therefore reports Failed.
    if (const Status created = dbfile::createPrivateFile(temporary); !created) {
        result.detail = created.message;
        return result;
    }

    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    int code = SQLITE_OK;
    // Read-write (though only read) so that a -wal left by a crashed run can be
    // recovered; never checkpointed on close, so nothing is written into source.
    if ((code = sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_READWRITE, nullptr)) !=
        SQLITE_OK) {
        result.detail = source + QStringLiteral(": ") + sqliteText(from, code);
    } else if ((code = sqlite3_open_v2(temporary.toUtf8().constData(), &to, SQLITE_OPEN_READWRITE, nullptr)) !=
               SQLITE_OK) {
        result.detail = temporary + QStringLiteral(": ") + sqliteText(to, code);
    } else {
        // NO_CKPT_ON_CLOSE keeps close from writing the source's -wal back into the source. The
        // 100 ms busy timeout lets each step wait briefly inside SQLite before the outer loop
        // retries.
        sqlite3_db_config(from, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(from, 100);
        // When backup_init fails, SQLite records the error on the destination connection, so the
        // code is read from to.
        sqlite3_backup* job = sqlite3_backup_init(to, "main", from, "main");
        if (!job) {
            code = sqlite3_errcode(to);
            result.detail = source + QStringLiteral(": ") + sqliteText(to, code);
        } else {
            // A step of -1 copies every page at once. On busy or locked the loop sleeps 50 ms and
            // retries until lockWaitMs has passed, then stops with code still a lock code so that
            // the kind becomes Locked.
            const QDeadlineTimer deadline(lockWaitMs);
            do {
                code = sqlite3_backup_step(job, -1);
                if (isLock(code)) {
                    if (deadline.hasExpired())
                        break;
                    sqlite3_sleep(50);
                }
            } while (code == SQLITE_OK || isLock(code));
            // finish releases the job whatever the outcome. The step's code, not finish's, decides
            // the result.
            sqlite3_backup_finish(job);
            if (code == SQLITE_DONE)
                code = SQLITE_OK;
            else
                result.detail = source + QStringLiteral(": ") +
                                (isLock(code) ? QStringLiteral("database is locked") : sqliteText(to, code));
        }
        if (code == SQLITE_OK) {
            // A backup is one self-contained file.
            int modeCode = SQLITE_OK;
            firstColumn(to, "PRAGMA journal_mode=DELETE", &modeCode);
            const QString check = firstColumn(to, "PRAGMA quick_check", &code);
            // Any quick_check text other than ok is its list of problems. That text is cut to 500
            // characters and treated as SQLITE_CORRUPT, so the kind becomes Damaged.
            if (code == SQLITE_OK && check != QStringLiteral("ok")) {
                code = SQLITE_CORRUPT;
                result.detail = source + QStringLiteral(": quick_check: ") + check.left(500);
            } else if (code != SQLITE_OK) {
                result.detail = source + QStringLiteral(": quick_check: ") + sqliteText(to, code);
            } else {
                // A table missing from the copy gives -1 from count rather than failing the
                // snapshot.
                result.counts.receipts = count(to, "select count(*) from DanBiao");
                result.counts.children = count(to, "select count(*) from you");
            }
        }
    }
    // Both handles are closed on every path, and closing a null handle does nothing. A failed
    // close of the copy replaces the result only when everything before it succeeded.
    sqlite3_close(from);
    if (sqlite3_close(to) != SQLITE_OK && code == SQLITE_OK) {
        code = SQLITE_IOERR;
        result.detail = temporary + QStringLiteral(": cannot close");
    }
    if (code == SQLITE_OK) {
        result.kind = Snapshot::Ready;
        result.temporary = temporary;
        return result;
    }
    // For example, SQLITE_NOTADB gives Damaged, SQLITE_BUSY gives Locked and SQLITE_FULL gives
    // Failed. In every one of these cases the temporary and its companion files are removed.
    result.kind = isDamage(code) ? Snapshot::Damaged : isLock(code) ? Snapshot::Locked : Snapshot::Failed;
    dbfile::removeWithCompanions(temporary);
    return result;
}

Snapshot takeServerSnapshot(const QString& location, const QString& target, Prompter* prompter)
{
    Database server(location);
    // A store that cannot be opened counts as Missing, so finishSnapshot reports it as
    // ErrFileNotFound.
    if (!server.open(nullptr)) {
        Snapshot result;
        result.kind = Snapshot::Missing;
        result.detail = server.openFailure().description;
        return result;
    }
    return takeServerSnapshot(server.connection(), target, prompter);
}

Snapshot takeServerSnapshot(const QSqlDatabase& server, const QString& target, Prompter* prompter)
{
    Snapshot result;
    const QString temporary =
        target + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + kTemporaryMark;
    // Any file already under this name is removed first, so the template is written into a fresh
    // file.
    dbfile::removeWithCompanions(temporary);
    if (const Status made = templates::writeDatabaseTemplate(temporary); !made) {
        result.detail = made.message;
        return result;
    }
    {
        Database file(temporary);
        if (!file.open(nullptr)) {
            result.detail = file.openFailure().description;
        } else {
            const Status copied = storecopy::copyTables(server, file.connection(), prompter,
                                                        QStringLiteral("正在备份服务器上的数据……"));
            // An empty detail carries success on to the check below. Otherwise copyTables' message
            // becomes the detail.
            result.detail = copied.ok ? QString() : copied.message;
            QSqlQuery(file.connection()).exec(QStringLiteral("PRAGMA journal_mode=DELETE")); // one self-contained file
        }
    }
    if (result.detail.isEmpty()) {
        // Even a complete copy must pass quick_check before it counts as Ready. Its rows are then
        // counted from the finished file.
        if (const QString problem = checkFile(temporary); problem != QStringLiteral("ok")) {
            result.detail = problem;
        } else {
            result.kind = Snapshot::Ready;
            result.temporary = temporary;
            result.counts = dbfile::countRows(temporary);
            return result;
        }
    }
    dbfile::removeWithCompanions(temporary);
    return result;
}

Status finishSnapshot(const Snapshot& snapshot, const QString& target, bool keep)
{
    if (snapshot.kind != Snapshot::Ready)
        return Status::failure(snapshot.kind == Snapshot::Missing ? ErrFileNotFound : ErrDatabase, snapshot.detail);
    // With keep false, the checked copy is discarded and success is returned.
    if (!keep) {
        dbfile::removeWithCompanions(snapshot.temporary);
        return Status::success();
    }
    // If the rename fails, the temporary is removed and target is left as it was.
    const Status renamed = renameOver(snapshot.temporary, target);
    if (!renamed)
        dbfile::removeWithCompanions(snapshot.temporary);
    return renamed;
}

Status snapshotDatabase(const QString& source, const QString& target)
{
    // A server location is recognised by its text. No prompter is passed here, so no progress is
    // shown.
    if (Database::isServerLocation(source))
        return finishSnapshot(takeServerSnapshot(source, target, nullptr), target);
    return finishSnapshot(takeSnapshot(source, target), target);
}

QString checkFile(const QString& path)
{
    // A file that is not SQLite is rejected before any open.
    if (dbfile::classify(path) != dbfile::Kind::Sqlite)
        return QStringLiteral("file is not a database");
    sqlite3* db = nullptr;
    QString result;
    int code = dbfile::openImmutable(path, &db);
    if (code == SQLITE_OK)
        result = firstColumn(db, "PRAGMA quick_check", &code);
    // When the open or the check fails, the SQLite message replaces the result. Every result is
    // cut to 500 characters.
    if (code != SQLITE_OK)
        result = sqliteText(db, code);
    sqlite3_close(db);
    return result.left(500);
}

namespace {

// Into the restored copy (brought up to date first): what live holds of the
// number register and the activity log that the copy lacks.
Status keepHistoryOf(const QString& live, const QString& restored)
{
    Database db(restored);
    if (!db.open(nullptr))
        return Status::failure(db.openFailure());
    QSqlDatabase conn = db.connection();
    QSqlQuery query(conn);
    // live is attached under the schema name live, which is the name storecopy::keepHistory is
    // given to read from.
    query.prepare(QStringLiteral("ATTACH DATABASE ? AS live"));
    query.addBindValue(live);
    if (!query.exec())
        return Status::failure(ErrDatabase, live + QStringLiteral(": ") + query.lastError().text());
    Status result = Status::success();
    // A live file from before the register or the log has nothing of them to keep.
    const bool hasBoth = query.exec(QStringLiteral("select count(*) from live.sqlite_master where name in "
                                                   "('ReceiptNumbers', 'ActivityLog')")) &&
                         query.next() && query.value(0).toInt() == 2;
    // finish releases the select so that no statement is still running on live when DETACH runs.
    query.finish();
    if (hasBoth) {
        // Both storecopy steps run in one transaction. If either fails, both are rolled back, and
        // result holds the first failing status.
        if (!conn.transaction())
            result = Status::failure(ErrDatabase, conn.lastError().text());
        else if (!(result = storecopy::keepHistory(conn, QStringLiteral("live"))) ||
                 !(result = storecopy::mergeKeptHistory(conn)))
            conn.rollback();
        else if (!conn.commit())
            result = Status::failure(ErrDatabase, conn.lastError().text());
    }
    // DETACH runs whatever the result, so the copy is never left with live attached.
    query.exec(QStringLiteral("DETACH DATABASE live"));
    QSqlQuery(conn).exec(QStringLiteral("PRAGMA journal_mode=DELETE")); // one self-contained file again
    return result;
}

// Where live cannot be read: every number any sound backup in folder knows
// stays taken in the restored copy, so that the next proposal comes after
// the highest of them.
Status keepNumbersOfBackups(const QString& folder, const QString& restored)
{
    Database db(restored);
    if (!db.open(nullptr))
        return Status::failure(db.openFailure());
    QSqlDatabase conn = db.connection();
    // Each listed backup that passes quick_check is attached in turn. One that fails the check or
    // the attach is skipped, and the restore goes on.
    for (const dbfile::BackupFile& other : dbfile::listBackups(folder)) {
        if (checkFile(other.path) != QStringLiteral("ok"))
            continue;
        QSqlQuery query(conn);
        query.prepare(QStringLiteral("ATTACH DATABASE ? AS other"));
        query.addBindValue(other.path);
        if (!query.exec())
            continue;
        // A backup with no ReceiptNumbers table has its numbers taken from DanBiao. The receipt's
        // date stands in for FirstSavedAt, and Summary joins XinName and zongE, so '周一一' and '500'
        // give '周一一 500'.
        const bool registered = query.exec(QStringLiteral("select 1 from other.sqlite_master where name = "
                                                          "'ReceiptNumbers'")) &&
                                query.next();
        query.finish();
        const QString numbers =
            registered ? QStringLiteral("select DanHao, FirstSavedAt, DanBiaoID, Summary from other.ReceiptNumbers")
                       : QStringLiteral("select DanHao, DanDate as FirstSavedAt, DanBiaoID, trim(coalesce(XinName, '') "
                                        "|| ' ' || coalesce(zongE, '')) as Summary from other.DanBiao "
                                        "where trim(coalesce(DanHao, '')) <> ''");
        // INSERT OR IGNORE skips numbers that conflict with rows already in the restored copy.
        // Numbers only other backups know are added in the state 恢复时撤销.
        const bool merged = query.exec(
            QStringLiteral("INSERT OR IGNORE INTO ReceiptNumbers (DanHao, FirstSavedAt, State, DanBiaoID, Summary) "
                           "SELECT n.DanHao, n.FirstSavedAt, '恢复时撤销', n.DanBiaoID, n.Summary FROM (%1) n")
                .arg(numbers));
        // The error text is read before DETACH, because DETACH would replace it.
        const QString why = query.lastError().text();
        query.exec(QStringLiteral("DETACH DATABASE other"));
        // A failed insert, unlike a skipped backup, stops the whole merge.
        if (!merged)
            return Status::failure(ErrDatabase, other.path + QStringLiteral(": ") + why);
    }
    QSqlQuery(conn).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    return Status::success();
}

} // namespace

Status restoreDatabase(const QString& backupFile, const QString& live, const QString& keepAs)
{
    if (Database::isServerLocation(live)) {
        // What the server held is kept as a file first; then the backup's rows
        // replace the server's in one transaction.
        if (const QString problem = checkFile(backupFile); problem != QStringLiteral("ok"))
            return Status::failure(ErrDatabase, backupFile + QStringLiteral(": ") + problem);
        // If the server cannot be snapshotted into keepAs, the function returns before copyTables
        // touches the server's rows.
        if (const Status kept = snapshotDatabase(live, keepAs); !kept)
            return kept;
        Database from(backupFile);
        Database to(live);
        if (!from.open(nullptr))
            return Status::failure(from.openFailure());
        if (!to.open(nullptr))
            return Status::failure(to.openFailure());
        return storecopy::copyTables(from.connection(), to.connection(), nullptr, QString(), true);
    }
    if (const QString check = checkFile(backupFile); check != QStringLiteral("ok"))
        return Status::failure(ErrDatabase, backupFile + QStringLiteral(": ") + check);
    // This is computed before live is changed by the checkpoint and the rename. It decides between
    // keeping live's history and gathering numbers from the other backups.
    const bool liveWasSound = checkFile(live) == QStringLiteral("ok");
    // Keys handed out since the backup are never handed out again.
    QList<std::pair<QByteArray, qint64>> sequences;
    // The AUTOINCREMENT counters of DanBiao and you are read from live. When a table has no row,
    // count gives -1, and max(seq, -1) then leaves the copy's own value.
    if (dbfile::classify(live) == dbfile::Kind::Sqlite) {
        sqlite3* db = nullptr;
        if (dbfile::openImmutable(live, &db) == SQLITE_OK)
            for (const char* table : {"DanBiao", "you"})
                sequences.append({table, count(db, QByteArray("select seq from sqlite_sequence where name='") +
                                                       table + "'")});
        sqlite3_close(db);
    }
    if (QFile::exists(live)) {
        // A sound database is kept as a snapshot (its -wal included); a damaged
        // one byte for byte, as it is.
        const Status kept = checkFile(live) == QStringLiteral("ok")
                                ? snapshotDatabase(live, keepAs)
                                : copyFileAtomically(live, keepAs, FileAccess::OwnerOnly);
        if (!kept)
            return kept;
        // A -wal still beside live belongs to a connection still open: its
        // pages would be read against the restored file.
        if (QFile::exists(live + QStringLiteral("-wal"))) {
            sqlite3* db = nullptr;
            // A TRUNCATE checkpoint moves the -wal's pages into live. Closing this last connection
            // then deletes the -wal.
            if (sqlite3_open_v2(live.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
                sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
            sqlite3_close(db); // the last connection removes the -wal
            // A -wal that is still there means another connection holds live. The restore stops
            // before live is replaced.
            if (QFile::exists(live + QStringLiteral("-wal")))
                return Status::failure(ErrFileAccess, live + QStringLiteral(": database is locked"));
        }
    }
    // For example, live X.dat and process 4242 give X.dat.restore-4242.tmp.
    // removeAbandonedTemporaries recognises that name once process 4242 has stopped.
    const QString temporary =
        live + QStringLiteral(".restore-%1").arg(QCoreApplication::applicationPid()) + kTemporaryMark;
    dbfile::removeWithCompanions(temporary);
    // The backup is copied as raw bytes with owner-only rights. The backup file itself is only
    // read.
    if (const Status copied = copyFileAtomically(backupFile, temporary, FileAccess::OwnerOnly); !copied)
        return copied;
    {
        sqlite3* db = nullptr;
        // Failures in this block are not reported; the quick_check after it decides whether the
        // copy is used.
        if (sqlite3_open_v2(temporary.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
            for (const auto& [table, seq] : sequences) {
                // For example, a live seq of 120 over a backup seq of 100 sets 120, so keys 101 to
                // 120 are not handed out again.
                const QByteArray sql = "update sqlite_sequence set seq=max(seq," + QByteArray::number(seq) +
                                       ") where name='" + table + "'";
                sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
            }
        }
        sqlite3_close(db);
    }
    if (const QString check = checkFile(temporary); check != QStringLiteral("ok")) {
        dbfile::removeWithCompanions(temporary);
        return Status::failure(ErrDatabase, temporary + QStringLiteral(": ") + check);
    }
    // The numbers issued and the log written since the backup stay; of a
    // live file that cannot be read, the numbers every other backup knows.
    const Status kept = liveWasSound ? keepHistoryOf(live, temporary)
                                     : keepNumbersOfBackups(QFileInfo(keepAs).absolutePath(), temporary);
    if (!kept) {
        dbfile::removeWithCompanions(temporary);
        return kept;
    }
    // The -shm of the file being replaced is removed, so none of it remains beside the restored
    // file.
    QFile::remove(live + QStringLiteral("-shm"));
    // A Ready snapshot built by hand lets finishSnapshot rename the temporary over live, and
    // remove it if the rename fails.
    Snapshot ready;
    ready.kind = Snapshot::Ready;
    ready.temporary = temporary;
    return finishSnapshot(ready, live);
}

QStringList receiptsUndoneBy(const QString& backupFile, const QString& live, int most, qint64* total)
{
    *total = 0;
    // Keys are never handed out twice: what was saved since has a greater key than any in the backup.
    qint64 lastKey = -1;
    {
        sqlite3* db = nullptr;
        // This is the greatest key in the backup, deleted receipts included. Empty tables give
        // NULL, which count turns into 0; a failed open or query gives -1, which is raised to 0
        // below.
        if (dbfile::openImmutable(backupFile, &db) == SQLITE_OK)
            lastKey = count(db, "select max(k) from (select max(DanBiaoID) k from DanBiao "
                                "union all select max(DanBiaoID) from DanBiao_deleted)");
        sqlite3_close(db);
    }
    if (lastKey < 0)
        lastKey = 0;
    Database db(live);
    // If live cannot be opened, the result is no lines and a total of 0.
    if (!db.open(nullptr))
        return {};
    QSqlQuery query(db.connection());
    // Only numbers still 有效 whose receipt key is above lastKey are listed, in key order. With
    // lastKey 120, receipt 121 onwards are listed.
    query.prepare(QStringLiteral("select DanHao, Summary from ReceiptNumbers where State = '有效' and DanBiaoID > ? "
                                 "order by DanBiaoID"));
    query.addBindValue(lastKey);
    QStringList lines;
    if (!query.exec())
        return lines;
    while (query.next()) {
        // Every row adds to total, but only the first `most` become lines. Eight rows with most 5
        // give five lines and a total of 8. trimmed drops the trailing space when Summary is
        // empty.
        if (++*total <= most)
            lines << (query.value(0).toString() + u' ' + query.value(1).toString()).trimmed();
    }
    return lines;
}

Status restoreFile(const QString& backupFile, const QString& live, const QString& keepAs)
{
    // Without an existing live file nothing is kept. The kept copy is owner-only, while the
    // restored file is written with FileAccess::Keep.
    if (QFile::exists(live))
        if (const Status kept = copyFileAtomically(live, keepAs, FileAccess::OwnerOnly); !kept)
            return kept;
    return copyFileAtomically(backupFile, live, FileAccess::Keep);
}

void removeAbandonedTemporaries(const QString& databasePath)
{
    const QFileInfo database(databasePath);
    const QDir dir = database.absoluteDir();
    static const QRegularExpression pattern(QStringLiteral("^\\..*-(\\d+)\\.tmp(-journal|-wal|-shm)?$"));
    // Only files whose names start with the database's name are examined, hidden ones included.
    // What follows that name must end in -<pid>.tmp, optionally followed by -journal, -wal or
    // -shm. So ysu.dat.restore-4242.tmp-journal is removed once process 4242 is gone, while
    // ysu.dat.4242.tmp has no dash and is left.
    for (const QString& name : dir.entryList({database.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = pattern.match(name.mid(database.fileName().size()));
        if (match.hasMatch() && !platform::processRunning(match.captured(1).toLongLong()))
            QFile::remove(dir.filePath(name));
    }
}

void removeStaleTemporaries(const QString& folder)
{
    const QDir dir(folder);
    // The pattern matches the temporaries of every process and their companions, such as
    // X.dat.4242.tmp-journal, whether or not that process still runs.
    for (const QString& name : dir.entryList({QStringLiteral("*") + kTemporaryMark + QStringLiteral("*")},
                                             QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

} // namespace shouju::backup
