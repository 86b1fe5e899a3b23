/*
 * Gives each test a fresh temporary program folder whose context uses the fixture's own clock and
 * prompter. Helpers read and write files there, write the database template, snapshot a folder's
 * files and run SQL on a store, each failing the running test when a step fails.
 */
#include "support/TempDataDir.h"

#include "core/data/Database.h"
#include "core/data/Templates.h"

#include <QDirIterator>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace shouju::test {

TempDataDir::TempDataDir()
{
    ctx.setProgramFolder(dir.path());
    ctx.clock = &clock;
    ctx.prompter = &prompter;
}

void TempDataDir::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    // A file that cannot be opened fails the running test instead of being skipped.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray TempDataDir::readFile(const QString& name) const
{
    QFile file(path(name));
    // A missing or unreadable file gives empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TempDataDir::createDatabase()
{
    QVERIFY(templates::writeDatabaseTemplate(ctx.databasePath).ok);
}

QMap<QString, QByteArray> folderContents(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Write-ahead and shared-memory side files, lock files and the error log are left out, so
        // two snapshots compare only the data files.
        if (path.endsWith(QStringLiteral("-wal")) || path.endsWith(QStringLiteral("-shm")) ||
            path.endsWith(QStringLiteral(".lock")) || path.endsWith(QStringLiteral("eErrLog.log")))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Keys are paths relative to the folder, so snapshots of different folders can be
        // compared.
        files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

void execSql(const QString& databasePath, const QString& sql)
{
    Database db(databasePath);
    QVERIFY(db.open(nullptr));
    QSqlQuery query(db.connection());
    // The driver's error text becomes the failure message.
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
}

} // namespace shouju::test
