#pragma once

#include "core/base/AppContext.h"
#include "support/FakeClock.h"
#include "support/FakePrompter.h"

#include <QByteArray>
#include <QMap>
#include <QTemporaryDir>

namespace shouju::test {

// A data folder of its own for one test, with a context wired to a fake clock
// and a fake prompter.
class TempDataDir
{
public:
    TempDataDir();
    QString path(const QString& name) const { return ctx.filePath(name); }
    // Writes raw bytes to a file of the folder.
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;
    // Creates ysu.dat with the tables (as a first start would).
    void createDatabase();

    QTemporaryDir dir;
    FakeClock clock;
    FakePrompter prompter;
    AppContext ctx;
};

// Runs one statement on the database file (a failure fails the test).
void execSql(const QString& databasePath, const QString& sql);

// Every file under folder with its bytes, but for what any run may leave
// beside them (-wal/-shm of a read, the start's lock file, the error log).
QMap<QString, QByteArray> folderContents(const QString& folder);

} // namespace shouju::test
