#include "support/TempDataDir.h"

#include "data/Templates.h"

#include <QFile>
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
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray TempDataDir::readFile(const QString& name) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TempDataDir::createDatabase()
{
    QVERIFY(templates::writeDatabaseTemplate(ctx.databasePath).ok);
}

} // namespace shouju::test
