/*
 * Tells what a file named as the database holds from its first bytes, which it reads through
 * SQLite's default file layer. It also opens files read-only and immutable to count their receipts
 * and children, and removes or creates database files together with their journal, -wal and -shm.
 * listBackups builds on classify and countRows to keep only real SQLite backups in a folder.
 * describeBackups turns that list into the lines the clerk reads.
 */
#include "core/data/DatabaseFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace shouju::dbfile {

namespace {

// The file's first bytes, read through SQLite's own file layer: closing a
// descriptor of our own would drop every lock SQLite's connections in this
// process hold on the file (locks belong to the process, not the descriptor),
// and another process could then checkpoint and reset the log under them.
// Its layer keeps such a descriptor open until the connections close.
std::optional<QByteArray> readHead(const QString& path, qint64* size)
{
    // Passing null returns SQLite's default file layer; without one nothing can be read, and
    // classify reports NotDatabase.
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs)
        return std::nullopt;
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // The layer decides how big its file object is (szOsFile); this buffer is that object's
    // storage and must outlive xClose.
    std::vector<char> memory(std::size_t(vfs->szOsFile));
    auto* file = reinterpret_cast<sqlite3_file*>(memory.data());
    int flags = 0;
    if (vfs->xOpen(vfs, name.constData(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) != SQLITE_OK) {
        // After a failed xOpen, xClose is still needed when pMethods was set; a null pMethods
        // means there is nothing to close.
        if (file->pMethods)
            file->pMethods->xClose(file);
        return std::nullopt;
    }
    sqlite3_int64 bytes = 0;
    file->pMethods->xFileSize(file, &bytes);
    *size = bytes;
    // At most 32 bytes is enough for the 16-byte SQLite header and the signature at offset 4; a
    // 10-byte file gives a 10-byte head.
    QByteArray head(int(std::min<sqlite3_int64>(bytes, 32)), '\0');
    // An empty head skips xRead, so a zero-byte file comes back as an empty head that classify
    // reports as Kind::Empty.
    const int read = head.isEmpty() ? SQLITE_OK : file->pMethods->xRead(file, head.data(), int(head.size()), 0);
    file->pMethods->xClose(file);
    if (read != SQLITE_OK)
        return std::nullopt;
    return head;
}

} // namespace

Kind classify(const QString& path)
{
    // A directory or a path that does not exist is Missing before any read is tried.
    if (!QFileInfo(path).isFile())
        return Kind::Missing;
    qint64 size = 0;
    const std::optional<QByteArray> read = readHead(path, &size);
    if (!read)
        return Kind::NotDatabase;
    const QByteArray& head = *read;
    if (head.isEmpty() && size == 0)
        return Kind::Empty;
    // The 16 bytes include the trailing NUL, so the text must be followed by a zero byte to count
    // as SQLite.
    if (head.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return Kind::Sqlite;
    // Bytes 4 to 18; a head shorter than 19 bytes gives a shorter string that matches neither
    // signature and falls to NotDatabase.
    const QByteArray jet = head.mid(4, 15);
    if (jet == "Standard Jet DB" || jet == "Standard ACE DB")
        return Kind::Access;
    return Kind::NotDatabase;
}

int openImmutable(const QString& path, sqlite3** db)
{
    // Percent-encoding keeps "/" but escapes "?", "#" and "%", so a path holding them is not read
    // as part of the URI's query; immutable=1 makes SQLite take no locks and open no -wal or -shm.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") +
                           "?immutable=1";
    return sqlite3_open_v2(uri.constData(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
}

void removeWithCompanions(const QString& path)
{
    // The empty suffix removes the file itself; a companion that is not there is simply not
    // removed.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

Status createPrivateFile(const QString& path)
{
    // Clearing old companions first keeps a journal or -wal left by an earlier database of that
    // name from being taken up by the new file.
    removeWithCompanions(path);
    QFile create(path);
    if (!create.open(QIODevice::WriteOnly) ||
        !create.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString why = create.errorString();
        // If opening or setting permissions fails, the file is removed again, so a failure leaves
        // nothing under path.
        QFile::remove(path);
        return Status::failure(ErrFileAccess, path + QStringLiteral(": ") + why);
    }
    return Status::success();
}

Counts countRows(const QString& path)
{
    Counts counts;
    sqlite3* db = nullptr;
    // If the open fails, both counts stay -1; the handle is closed outside the if because even a
    // failed open may return one.
    if (openImmutable(path, &db) == SQLITE_OK) {
        auto count = [db](const char* sql) -> qint64 {
            sqlite3_stmt* statement = nullptr;
            // -1 when the table is missing (prepare fails) or no row comes back; finalizing a null
            // statement does nothing.
            qint64 n = -1;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                n = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
            return n;
        };
        counts.receipts = count("select count(*) from DanBiao");
        counts.children = count("select count(*) from you");
    }
    sqlite3_close(db);
    return counts;
}

QList<BackupFile> listBackups(const QString& folder)
{
    QList<BackupFile> backups;
    // QDir::Time sorts by modification time, newest first, which is the order describeBackups
    // shows.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.dat")}, QDir::Files, QDir::Time);
    for (const QFileInfo& info : files) {
        // Settings backups are skipped by name, and any file whose header is not SQLite is skipped
        // too, so a text or half-written file is never listed.
        if (info.fileName().contains(QStringLiteral("设置备份")) ||
            classify(info.absoluteFilePath()) != Kind::Sqlite)
            continue;
        backups.append(BackupFile{info.absoluteFilePath(), info.lastModified(), countRows(info.absoluteFilePath())});
    }
    return backups;
}

QString describeBackups(const QList<BackupFile>& backups, int atMost)
{
    if (backups.isEmpty())
        return QStringLiteral("（数据备份文件夹中没有可用的备份）");
    QStringList lines;
    // With 10 backups and atMost 7, the seven newest get a line each and the last line reports the
    // 3 older ones.
    for (const BackupFile& b : backups.first(qMin<qsizetype>(atMost, backups.size()))) {
        // A negative receipt count marks a file that could not be opened or counted.
        QString counts = b.counts.receipts < 0
                             ? QStringLiteral("无法读取")
                             : QStringLiteral("收据 %1 张，名册 %2 人").arg(b.counts.receipts).arg(b.counts.children);
        lines << QFileInfo(b.path).fileName() + QStringLiteral("　") +
                     b.modified.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("　") + counts;
    }
    if (backups.size() > atMost)
        lines << QStringLiteral("……还有 %1 个较早的备份").arg(backups.size() - atMost);
    return lines.join(QLatin1Char('\n'));
}

} // namespace shouju::dbfile
