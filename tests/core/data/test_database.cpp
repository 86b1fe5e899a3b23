/*
 * Tests Database on files in a TempDataDir: failure to open a missing or invalid file, the journal
 * mode, synchronous level and schema version after a good open, and upgrades from older versions
 * that must produce exactly a new file's schema. It also checks the SQL pieces other code relies
 * on: isnumeric, LIKE escaping from dialect, 64-bit keys and the interrupt check. A final test has
 * a separate process write through its own SQLite connection and checks that this process's
 * connections keep working. schemaOf renders sqlite_master as text, and releasedSchema loads the
 * fixture it is compared with.
 */
#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Schema.h"
#include "support/TempDataDir.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

// Every table, index and trigger of a file, as sqlite_master holds them.
QString schemaOf(Database& db)
{
    QSqlQuery query(db.connection());
    // Sorting by type and name makes the text independent of creation order. On failure the error
    // text is returned so that the comparison shows it.
    if (!query.exec("select type, name, tbl_name, sql from sqlite_master order by type, name"))
        return query.lastError().text();
    QStringList found;
    while (query.next())
        found << QStringLiteral("%1|%2|%3|%4;")
                     .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                          query.value(3).toString());
    // Every row, the last included, is followed by a newline.
    return found.join(u'\n') + u'\n';
}

// schemaOf always returns at least a newline, so an unreadable fixture can never compare equal.
QString releasedSchema()
{
    QFile expected(QStringLiteral(SHOUJU_FIXTURES "/schema/sqlite_master.txt"));
    return expected.open(QIODevice::ReadOnly) ? QString::fromUtf8(expected.readAll()) : QString();
}

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    // Opening a missing file must report its path through the prompter and must not create an
    // empty database in its place.
    void missingFileIsToldAndNothingIsCreated()
    {
        TempDataDir data;
        Database db(data.ctx.databasePath);
        QVERIFY(!db.open(&data.prompter));
        QCOMPARE(data.prompter.messages,
                 QStringList{QStringLiteral("找不到数据文件或路径错误.") + data.ctx.databasePath});
        QVERIFY(!QFile::exists(data.ctx.databasePath));
        QVERIFY(!db.isOpen());
    }

    void openedFileHasTheTablesAndSettings()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(&data.prompter));
        QVERIFY(data.prompter.messages.isEmpty());
        QSqlQuery query(db.connection());
        QVERIFY(query.exec("PRAGMA journal_mode") && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
        QVERIFY(query.exec("PRAGMA synchronous") && query.next());
        QCOMPARE(query.value(0).toInt(), 2); // FULL
        QVERIFY(query.exec("PRAGMA user_version") && query.next());
        // user_version holds the schema version, and a new file is at the current one.
        QCOMPARE(query.value(0).toInt(), schema::kCurrentVersion);
        QVERIFY(query.exec("select showloginYES from dataAbout") && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("0"));
        // Access compared names without regard to case.
        QVERIFY(query.exec("select count(*) from Admin where UserName='ADMIN'") && query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }

    // The tables are described once in the code, yet a new file's schema stays
    // exactly what every office's file already holds.
    void aNewFileHoldsTheSchemaOfEveryExistingFile()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(&data.prompter));
        QCOMPARE(schemaOf(db), releasedSchema());
    }

    // A file from before transaction numbers gets the column, its index and a
    // recycle bin that keeps them: after the upgrade it is what a new file is.
    void aFileBeforeTransactionNumbersBecomesANewFile()
    {
        TempDataDir data;
        data.createDatabase();
        {
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(&data.prompter));
            QSqlQuery query(db.connection());
            QVERIFY(query.exec("select sql from sqlite_master where name='DanBiao_keep_deleted'") && query.next());
            // Rebuilds the trigger's older form by removing the TxnNo references from its current
            // SQL.
            const QString before = query.value(0).toString().remove(QStringLiteral(", old.TxnNo")).remove(
                QStringLiteral(", TxnNo"));
            // The order matters: SQLite refuses to drop a column that an index or trigger still
            // uses, so both go first and the trigger is recreated without TxnNo. Setting
            // user_version back last makes the next open treat the file as older and upgrade it.
            for (const QString& statement :
                 {QStringLiteral("DROP INDEX DanBiao_txn"), QStringLiteral("DROP TRIGGER DanBiao_keep_deleted"), before,
                  QStringLiteral("ALTER TABLE DanBiao DROP COLUMN TxnNo"),
                  QStringLiteral("ALTER TABLE DanBiao_deleted DROP COLUMN TxnNo"), QStringLiteral("PRAGMA user_version = 17")})
                QVERIFY2(query.exec(statement), qPrintable(query.lastError().text() + u' ' + statement));
        }
        // Reopening runs the upgrade, and the result must match the fixture exactly.
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(&data.prompter));
        QCOMPARE(schemaOf(db), releasedSchema());
    }

    // A register kept before every character had its initials gets them on
    // the upgrade; initials that were not the old table's own stay as they are.
    void anUpgradeGivesNamesTheirFullInitials()
    {
        TempDataDir data;
        data.createDatabase();
        {
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(&data.prompter));
            QSqlQuery query(db.connection());
            // Expected after the upgrade: ls, y and xx, the last in the recycle-bin table, become
            // the initials of every character. wxy1 and zs are left as stored.
            QVERIFY2(query.exec("insert into you (XinName, XinNamePY) values ('李思琪', 'ls'), ('杨梓萱', 'y'), "
                                "('吴欣怡', 'wxy1'), ('张三', 'zs')") &&
                         query.exec("insert into you_deleted (DeletedAt, DeletedBy, YouID, XinName, XinNamePY) values "
                                    "('2026-01-01', 'admin', 99, '徐梓轩', 'xx')") &&
                         query.exec("PRAGMA user_version = 15"), // before every character had its initials
                     qPrintable(query.lastError().text()));
        }
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(&data.prompter));
        QSqlQuery query(db.connection());
        // ORDER BY 1 sorts the combined rows of both tables by name.
        QVERIFY(query.exec("select XinName, XinNamePY from you union all select XinName, XinNamePY from you_deleted "
                           "order by 1"));
        QStringList found;
        while (query.next())
            found << query.value(0).toString() + u' ' + query.value(1).toString();
        QCOMPARE(found, (QStringList{QStringLiteral("吴欣怡 wxy1"), QStringLiteral("张三 zs"), QStringLiteral("徐梓轩 xzx"),
                                     QStringLiteral("李思琪 lsq"), QStringLiteral("杨梓萱 yzx")}));
    }

    // Blanks around a number, a sign, an exponent and leading zeros still count as numeric.
    // Trailing text, an empty string, a bare sign and NULL do not, while a stored integer does.
    // The result is 1 or 0.
    void isnumeric_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("numeric");
        QTest::newRow("whole") << QVariant("12") << 1;
        QTest::newRow("exponent with blanks") << QVariant(" 1.5e3 ") << 1;
        QTest::newRow("negative") << QVariant("-7") << 1;
        QTest::newRow("decimal") << QVariant("00120.50") << 1;
        QTest::newRow("unit after it") << QVariant("12元") << 0;
        QTest::newRow("empty") << QVariant("") << 0;
        QTest::newRow("letters") << QVariant("abc") << 0;
        QTest::newRow("sign only") << QVariant("-") << 0;
        QTest::newRow("null") << QVariant() << 0;
        QTest::newRow("a stored number") << QVariant(42) << 1;
    }
    void isnumeric()
    {
        QFETCH(QVariant, value);
        QFETCH(int, numeric);
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QSqlQuery query(db.connection());
        QVERIFY(query.prepare("select isnumeric(?)"));
        query.addBindValue(value);
        QVERIFY(query.exec() && query.next());
        QCOMPARE(query.value(0).toInt(), numeric);
    }

    // Names holding the LIKE wildcards, a quote and a backslash are searched through
    // containsPattern and the escape clause from dialect, so typed text matches only itself.
    void likeMatchesTypedTextLiterally()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QSqlQuery query(db.connection());
        for (const char* name : {"50%", "500", "a_b", "axb", "O'Brien", "back\\slash"}) {
            query.prepare("insert into you (XinName) values (?)");
            query.addBindValue(QString::fromUtf8(name));
            QVERIFY(query.exec());
        }
        auto matches = [&](const QString& typed) {
            QSqlQuery q(db.connection());
            q.prepare("select XinName from you where XinName like ?" + dialect::likeEscape() +
                      " order by XinName");
            q.addBindValue(dialect::containsPattern(typed));
            QStringList names;
            if (q.exec())
                while (q.next())
                    names << q.value(0).toString();
            return names;
        };
        // As a wildcard, % would also match 500; escaped, it matches only 50%.
        QCOMPARE(matches("%"), QStringList{"50%"});
        QCOMPARE(matches("_"), QStringList{"a_b"});
        QCOMPARE(matches("'"), QStringList{"O'Brien"});
        QCOMPARE(matches("\\"), QStringList{"back\\slash"});
        // O'Brien matching the lower-case input shows the search ignores ASCII letter case.
        QCOMPARE(matches("o'b"), QStringList{"O'Brien"});
    }

    void keysBeyondSixteenBitsRoundTrip()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QSqlQuery query(db.connection());
        // Larger than any 32-bit integer, so the key must be bound and read back as qint64.
        const qint64 big = 5'000'000'000;
        query.prepare("insert into DanBiao (DanBiaoID, XinName) values (?, ?)");
        query.addBindValue(big);
        query.addBindValue("张三");
        QVERIFY(query.exec());
        QVERIFY(query.exec("insert into DanBiao (XinName) values ('next')"));
        // The next automatic key continues from the largest one.
        QCOMPARE(query.lastInsertId().toLongLong(), big + 1);
        query.prepare("select XinName from DanBiao where DanBiaoID=?");
        query.addBindValue(big);
        QVERIFY(query.exec() && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("张三"));
        // A deleted key is never handed out again.
        QVERIFY(query.exec("delete from DanBiao where XinName='next'"));
        QVERIFY(query.exec("insert into DanBiao (XinName) values ('after')"));
        // After big + 1 is deleted, the next key is big + 2, not big + 1 again.
        QCOMPARE(query.lastInsertId().toLongLong(), big + 2);
    }

    // While the check returns false, a 1000-row recursive count runs to the end. Once it returns
    // true, a count of 100000000 rows must stop with an interrupt error.
    void aLongStatementStopsWhenTheCheckSaysSo()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        bool stop = false;
        QVERIFY(dialect::setInterruptCheck(db.connection(), [&stop] { return stop; }));
        const QString count = QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                                             "where i < %1) select count(*) from n");
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(count.arg(1000)) && query.next());
        QCOMPARE(query.value(0).toInt(), 1000);
        stop = true;
        // The failure may surface from exec or from the first fetch, so either is accepted.
        QVERIFY(!query.exec(count.arg(100000000)) || !query.next());
        QVERIFY(query.lastError().text().contains(QStringLiteral("interrupt")));
    }

    // Opening the file again in this process must leave the locks of its open
    // connections alone: another program (a second desk's program, a backup
    // from the command line) that writes and closes meanwhile must not take
    // itself for the last user and reset the log under them.
    void anotherProgramNeverResetsTheLogUnderAnOpenConnection()
    {
        TempDataDir data;
        data.createDatabase();
        Database reader(data.ctx.databasePath);
        QVERIFY(reader.open(nullptr));
        // Returns the error text instead of a number, so a broken reader connection shows in the
        // comparison.
        const auto count = [&reader] {
            QSqlQuery query(reader.connection());
            return query.exec(QStringLiteral("select count(*) from DanBiao")) && query.next()
                       ? query.value(0).toString()
                       : query.lastError().text();
        };
        QCOMPARE(count(), QStringLiteral("0"));
        // Each call opens and closes a second connection in this process.
        const auto writeHere = [&] {
            Database writer(data.ctx.databasePath);
            QVERIFY(writer.open(nullptr));
            QSqlQuery query(writer.connection());
            QVERIFY(query.exec(QStringLiteral("insert into DanBiao (XinName) values ('here')")));
        };
        writeHere(); // an open and close in this process, as every screen does
        // A separate python3 process inserts one row through its own SQLite connection and closes
        // it. It must finish within 30 seconds with exit code 0.
        QProcess other;
        other.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import sqlite3, sys\n"
                                    "c = sqlite3.connect(sys.argv[1])\n"
                                    "c.execute(\"insert into DanBiao (XinName) values ('there')\")\n"
                                    "c.commit()\n"
                                    "c.close()\n"),
                     data.ctx.databasePath});
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        // The open reader must still see both rows, and a further write here must still work
        // afterwards.
        QCOMPARE(count(), QStringLiteral("2"));
        writeHere();
        QCOMPARE(count(), QStringLiteral("3"));
    }

    // A file that is not a database fails to open and records ErrDatabase. Unlike a missing file,
    // it shows nothing through the prompter.
    void aFileThatIsNoDatabaseFailsToOpen()
    {
        TempDataDir data;
        data.writeFile(QStringLiteral("ysu.dat"), QByteArray("Standard Jet DB not really"));
        Database db(data.ctx.databasePath);
        QVERIFY(!db.open(&data.prompter));
        QCOMPARE(db.openFailure().number, int(ErrDatabase));
        QVERIFY(data.prompter.messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
