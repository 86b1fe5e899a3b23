/*
 * Tests receipt storage: how the next receipt number is proposed from the numbers on file, the
 * register that keeps every number ever saved taken, the upgrade that fills that register in an
 * older file, and how receipts and children are written and read back. Each test gets a fresh
 * temporary database, mostly through Fixture. It seeds rows with raw SQL, then drives a
 * ReceiptStore on the same connection and checks its answers or the table contents. A store on a
 * database that failed to open still proposes a number but has an error pending.
 */
#include "core/data/Database.h"
#include "core/stores/ReceiptStore.h"
#include "support/TempDataDir.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QtTest>

#include <sqlite3.h>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

// A data folder with a database and one open connection.
struct Fixture
{
    // The comma operator runs createDatabase before db is built from the path, which works only
    // because data is declared before db; the result of open is not checked here.
    Fixture() : db((data.createDatabase(), data.ctx.databasePath)) { db.open(nullptr); }
    // A failed QVERIFY here returns only from this helper, not from the test that called it.
    void addNumbers(const QStringList& numbers)
    {
        QSqlQuery query(db.connection());
        for (const QString& number : numbers) {
            query.prepare(QStringLiteral("insert into DanBiao (DanHao) values (?)"));
            query.addBindValue(number);
            QVERIFY(query.exec());
        }
    }
    // Returns −1 when the query fails or yields no row, so a compare against a count then fails.
    int count(const QString& sql)
    {
        QSqlQuery query(db.connection());
        return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
    }
    // Must stay declared before db, whose constructor uses it.
    TempDataDir data;
    Database db;
};

// The padded number and name and the blank and spaces-only fees check that a save trims text and
// stores empty fees as "0".
ReceiptRecord sampleReceipt()
{
    ReceiptRecord r;
    r.DanHao = QStringLiteral(" 00001 ");
    r.DanDate = QStringLiteral("2026-03-05");
    r.XinName = QStringLiteral(" 张三 ");
    r.BanJi = QStringLiteral("大班");
    r.fei = {QStringLiteral("100.5"), QString(), QStringLiteral("  "),
             QStringLiteral("200.5"), QString(), QString()};
    r.zongE = QStringLiteral("301");
    r.DXzongE = QStringLiteral("叁佰零拾壹元");
    r.BeiZhu = QStringLiteral("三月");
    r.HuiJi = QStringLiteral("李会计");
    r.ShouKuanRen = QStringLiteral("王老师");
    return r;
}

} // namespace

class TestReceiptStore : public QObject
{
    Q_OBJECT

private slots:
    void nextNumber_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("next");
        QTest::newRow("empty table") << QStringList{} << "00001";
        // Numbers that are not digits are passed over, so the first number is proposed.
        QTest::newRow("only non-numbers") << QStringList{"A-1", "第3号"} << "00001";
        // The greatest is 00017, and its five-digit width is kept: 00018.
        QTest::newRow("00017") << QStringList{"00003", "00017", "00005"} << "00018";
        QTest::newRow("00099") << QStringList{"00099"} << "00100";
        // The number grows past five digits instead of wrapping.
        QTest::newRow("99999") << QStringList{"99999"} << "100000";
        // In text order "9" sorts above "00120", so the next is 10, with no padding.
        QTest::newRow("text order: 9 above 00120") << QStringList{"00120", "9"} << "10";
        // With 10 already taken the proposal steps on to 11.
        QTest::newRow("10 taken too") << QStringList{"00120", "9", "10"} << "11";
        // 00010 is the greatest in text order, so the next is 00011.
        QTest::newRow("a run of taken numbers")
            << QStringList{"00007", "00008", "00009", "00010", "00006"} << "00011";
        // The non-number x does not keep 00001 from being stepped over.
        QTest::newRow("00001 taken by hand") << QStringList{"00001", "x"} << "00002";
        // Eighteen digits exceed a 32-bit integer, and the result still adds exactly one.
        QTest::newRow("long digits") << QStringList{"123456789012345678"} << "123456789012345679";
    }
    void nextNumber()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, next);
        Fixture f;
        f.addNumbers(stored);
        ReceiptStore store(f.db.connection());
        QCOMPARE(store.NextDanHao(), next);
        QVERIFY(!store.errors().pending());
    }

    // A number stays taken whatever becomes of its receipt: deleted, renumbered, or deleted and brought back.
    void everySavedNumberStaysTaken_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("state"); // of 00002 afterwards
        QTest::addColumn<QString>("next");
        // Deleting 00002 leaves it registered as deleted; 00003 is still the greatest, so the next
        // is 00004.
        QTest::newRow("deleted") << "delete from DanBiao where DanHao='00002'" << "已删除" << "00004";
        // Deleting the greatest number does not free it: the next is still 00004.
        QTest::newRow("the last one deleted") << "delete from DanBiao where DanHao='00003'" << "有效" << "00004";
        // Renumbering a receipt away marks its old number deleted.
        QTest::newRow("renumbered") << "update DanBiao set DanHao='A-2' where DanHao='00002'" << "已删除" << "00004";
        // An empty table still proposes 00004, because the register keeps 00003.
        QTest::newRow("everything deleted") << "delete from DanBiao" << "已删除" << "00004";
    }
    void everySavedNumberStaysTaken()
    {
        QFETCH(QString, change);
        QFETCH(QString, state);
        QFETCH(QString, next);
        Fixture f;
        f.addNumbers({"00001", "00002", "00003"});
        // The change goes through raw SQL, not the store, so the register is kept by the
        // database's own triggers on DanBiao.
        QVERIFY(QSqlQuery(f.db.connection()).exec(change));
        ReceiptStore store(f.db.connection());
        QCOMPARE(store.NextDanHao(), next);
        QVERIFY(!store.IsDanHaoFree(QStringLiteral("00002")));
        const auto taken = store.registered(QStringLiteral("00002"));
        QVERIFY(taken);
        QCOMPARE(taken->state, state);
        QVERIFY(!taken->firstSavedAt.isEmpty());
        // A NUL pasted into the number is dropped by a save: it does not make the number look free.
        const QString pasted = QStringLiteral("00002") + QChar(0);
        QVERIFY(!store.IsDanHaoFree(pasted));
        QVERIFY(store.registered(pasted));
    }

    // Past 99999 the greatest number in text order stays 99999 (as the numbering
    // reads it): the numbers after it are stepped over in a few statements,
    // however many there are.
    void numbersPast99999TakeFewStatements_data()
    {
        QTest::addColumn<int>("past");
        QTest::newRow("300 past 99999") << 300;
        QTest::newRow("1200 past 99999") << 1200;
    }
    void numbersPast99999TakeFewStatements()
    {
        QFETCH(int, past);
        Fixture f;
        // 99998 and 99999, then numbers counting up from 100000.
        QStringList numbers{QStringLiteral("99998"), QStringLiteral("99999")};
        for (int i = 0; i < past; ++i)
            numbers << QString::number(100000 + i);
        f.addNumbers(numbers);
        // Qt's SQLite driver hands out the sqlite3 connection pointer inside a QVariant.
        sqlite3* handle = *static_cast<sqlite3* const*>(f.db.connection().driver()->handle().constData());
        int statements = 0;
        // Counts every statement that runs on the connection while the trace is set.
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_STMT,
            [](unsigned, void* count, void*, void*) {
                ++*static_cast<int*>(count);
                return 0;
            },
            &statements);
        ReceiptStore store(f.db.connection());
        QCOMPARE(store.NextDanHao(), QString::number(100000 + past));
        // The trace is removed before statements goes out of scope.
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        // At most 12 statements for either count, so the work does not grow with the numbers past
        // 99999.
        QVERIFY2(statements <= 12, qPrintable(QString::number(statements)));
    }

    // A file from before the register: its receipts and its recycle bin's are registered on the upgrade.
    void anOlderFileRegistersWhatItHolds()
    {
        TempDataDir data;
        data.createDatabase();
        {
            // The inner scope closes this connection before the file is reopened.
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery query(db.connection());
            // Dropping the register's triggers and table and setting user_version to 5 makes the
            // next open treat the file as older and upgrade it.
            for (const char* sql :
                 {"drop trigger ReceiptNumbers_insert", "drop trigger ReceiptNumbers_update",
                  "drop trigger ReceiptNumbers_delete", "drop table ReceiptNumbers",
                  "insert into DanBiao (DanHao, DanDate, XinName, zongE) values ('00007', '2024-3-5', '张三', '300')",
                  "insert into DanBiao_deleted (DanBiaoID, DanHao) values (99, '00012')", "PRAGMA user_version = 5"})
                QVERIFY2(query.exec(QString::fromUtf8(sql)), sql);
        }
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        ReceiptStore store(db.connection());
        // The number in the recycle bin counts too: 00012 makes the next 00013.
        QCOMPARE(store.NextDanHao(), QStringLiteral("00013"));
        // The summary joins the name and zongE.
        QCOMPARE(store.registered(QStringLiteral("00007"))->summary, QStringLiteral("张三 300"));
        // firstSavedAt comes from the receipt's DanDate text, as written.
        QCOMPARE(store.registered(QStringLiteral("00007"))->firstSavedAt, QStringLiteral("2024-3-5"));
        QCOMPARE(store.registered(QStringLiteral("00012"))->state, QStringLiteral("已删除"));
    }

    void unreadableDatabaseProposesTheFirstNumber()
    {
        TempDataDir data;
        // No database is created, so the open fails.
        Database db(data.ctx.databasePath);
        QVERIFY(!db.open(nullptr));
        ReceiptStore store(db.connection());
        QCOMPARE(store.NextDanHao(), QStringLiteral("00001"));
        QVERIFY(store.errors().pending());
    }

    void newReceiptReadsBackColumnByColumn()
    {
        Fixture f;
        ReceiptStore store(f.db.connection());
        // Key 0 writes a new receipt.
        const SaveOutcome saved = store.writeReceipt(0, sampleReceipt());
        QCOMPARE(saved.kind, SaveOutcome::Saved);
        QVERIFY(saved.id > 0);
        const auto r = store.load(saved.id);
        QVERIFY(r);
        // Leading and trailing spaces are trimmed on save.
        QCOMPARE(r->DanHao, QStringLiteral("00001"));
        QCOMPARE(r->XinName, QStringLiteral("张三"));
        QCOMPARE(r->BanJi, QStringLiteral("大班"));
        QCOMPARE(r->DanDate, QStringLiteral("2026-03-05"));
        // Empty and spaces-only fee slots are stored as "0".
        QCOMPARE(r->fei, (std::array<QString, 6>{"100.5", "0", "0", "200.5", "0", "0"}));
        QCOMPARE(r->zongE, QStringLiteral("301"));
        QCOMPARE(r->DXzongE, QStringLiteral("叁佰零拾壹元"));
        QCOMPARE(r->BeiZhu, QStringLiteral("三月"));
        QCOMPARE(r->HuiJi, QStringLiteral("李会计"));
        QCOMPARE(r->ShouKuanRen, QStringLiteral("王老师"));
        QCOMPARE(r->XieHao, QString());
        // The saved 00001 is now taken, so the next is 00002.
        QCOMPARE(store.NextDanHao(), QStringLiteral("00002"));
    }

    void existingKeyIsWrittenOverAndVanishedKeyWritesNothing()
    {
        Fixture f;
        ReceiptStore store(f.db.connection());
        const qint64 id = store.writeReceipt(0, sampleReceipt()).id;
        ReceiptRecord changed = sampleReceipt();
        changed.XinName = QStringLiteral("李四");
        changed.fei[0] = QStringLiteral("50");
        // An existing key is updated in place and returns the same id.
        const SaveOutcome again = store.writeReceipt(id, changed);
        QCOMPARE(again.kind, SaveOutcome::Saved);
        QCOMPARE(again.id, id);
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 1);
        QCOMPARE(store.load(id)->XinName, QStringLiteral("李四"));
        QCOMPARE(store.load(id)->fei[0], QStringLiteral("50"));

        // A key with no row is reported as not found, and no row is inserted.
        const SaveOutcome gone = store.writeReceipt(id + 100, changed);
        QCOMPARE(gone.kind, SaveOutcome::NotFound);
        QCOMPARE(gone.message, QStringLiteral("没找到此ID"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 1);
    }

    void keysBeyondSixteenBits()
    {
        Fixture f;
        // A key above 32767, the largest signed 16-bit value.
        QVERIFY(QSqlQuery(f.db.connection())
                    .exec(QStringLiteral("insert into DanBiao (DanBiaoID) values (40000)")));
        ReceiptStore store(f.db.connection());
        const SaveOutcome saved = store.writeReceipt(0, sampleReceipt());
        // A new row takes the next key after 40000.
        QCOMPARE(saved.id, qint64(40001));
        QCOMPARE(store.writeReceipt(40001, sampleReceipt()).kind, SaveOutcome::Saved);
        QCOMPARE(store.load(40001)->XinName, QStringLiteral("张三"));
    }

    void childIsAddedOnceByExactName()
    {
        Fixture f;
        ReceiptStore store(f.db.connection());
        // The name is trimmed before it is matched and stored.
        QVERIFY(store.AddChildIfNew(QStringLiteral(" 王小红 "), QStringLiteral("中班")).ok);
        // The same name with another class adds no row.
        QVERIFY(store.AddChildIfNew(QStringLiteral("王小红"), QStringLiteral("大班")).ok);
        // A blank name succeeds but adds nothing.
        QVERIFY(store.AddChildIfNew(QStringLiteral("   "), QStringLiteral("大班")).ok);
        QCOMPARE(f.count(QStringLiteral("select count(*) from you")), 1);
        QSqlQuery query(f.db.connection());
        QVERIFY(query.exec(QStringLiteral("select XinName, XinNamePY, BanJi, XieHao, sex from you")) &&
                query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("王小红"));
        // The stored initials are lower-case Latin letters, one per character of the name.
        QCOMPARE(query.value(1).toString(), QStringLiteral("wxh"));
        QCOMPARE(query.value(2).toString(), QStringLiteral("中班")); // the existing child keeps its class
        // XieHao and sex are left null.
        QVERIFY(query.value(3).isNull());
        QVERIFY(query.value(4).isNull());
    }

    void quotesInNamesAreJustText()
    {
        Fixture f;
        ReceiptStore store(f.db.connection());
        for (const QString& name :
             {QStringLiteral("O'Brien"), QStringLiteral("欧'阳"), QStringLiteral("' or '1'='1")}) {
            ReceiptRecord r = sampleReceipt();
            r.XinName = name;
            r.DanHao = name;
            const SaveOutcome saved = store.writeReceipt(0, r);
            QCOMPARE(saved.kind, SaveOutcome::Saved);
            QCOMPARE(store.load(saved.id)->XinName, name);
            QVERIFY(store.AddChildIfNew(name, QStringLiteral("大班")).ok);
            QVERIFY(store.AddChildIfNew(name, QStringLiteral("大班")).ok);
            // A name saved as a receipt number makes that number taken.
            QVERIFY(!store.IsDanHaoFree(name));
        }
        // Three different names, each added once.
        QCOMPARE(f.count(QStringLiteral("select count(*) from you")), 3);
        // A text differing by its trailing -- was never saved, so it reads as free; the quotes are
        // matched as plain text.
        QVERIFY(store.IsDanHaoFree(QStringLiteral("' or '1'='1' --")));
    }

    void longNamesKeepFiftyInitials()
    {
        Fixture f;
        ReceiptStore store(f.db.connection());
        // 60 characters give no more than 50 initials.
        QVERIFY(store.AddChildIfNew(QString(60, QChar(u'张')), QString()).ok);
        QSqlQuery query(f.db.connection());
        QVERIFY(query.exec(QStringLiteral("select XinNamePY from you")) && query.next());
        QCOMPARE(query.value(0).toString(), QString(50, QLatin1Char('z')));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestReceiptStore)
#include "test_receiptstore.moc"
