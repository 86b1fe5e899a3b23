/*
 * Tests the receipt list search and the full-text index behind it. Every search goes through a
 * helper that starts a ListSearch with a key, fetches a hundred entries at a time until done, and
 * returns each entry's text. One test checks that, for many awkward keys, the indexed search finds
 * exactly what a plain scan finds. Two tests turn the database back to an older schema version and
 * reopen it, so the upgrade must build and fill the index. The last test checks that inserts,
 * updates and deletes on DanBiao keep the index current.
 */
#include "core/data/Database.h"
#include "core/data/Schema.h"
#include "core/stores/ListSearch.h"
#include "core/stores/ReceiptList.h"
#include "support/TempDataDir.h"

#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

// An empty first argument is passed to start. A failed start returns the single text "<failed>",
// so a comparison or count shows the failure instead of passing on an empty list.
QStringList found(const QSqlDatabase& db, const ListDefinition& definition, const QString& key)
{
    ListSearch search(db, definition);
    if (!search.start(QString(), key))
        return {QStringLiteral("<failed>")};
    std::vector<ListEntry> entries;
    // Each call adds to the same vector; the loop stops once fetch returns false.
    while (search.fetch(100, entries)) {
    }
    QStringList texts;
    for (const ListEntry& e : entries)
        texts << e.text;
    return texts;
}

} // namespace

class TestListSearch : public QObject
{
    Q_OBJECT

private slots:
    // The index only narrows the search down: it finds what the full comparison finds.
    void indexFindsWhatTheScanFinds_data()
    {
        QTest::addColumn<QString>("key");
        // The keys mix case differences, substrings, the LIKE wildcards % and _, double quotes,
        // accented capitals, emoji, keys shorter than three characters, a receipt number and
        // surrounding spaces.
        for (const char* key :
             {"abc",    "ABC", "Def", "cde",         "2021-06", "021-0",      "王小红", "小红",
              "大一班", "50%", "%of", "a_b",         "_b_",     "O\"B",       "\"\"\"", "Ärz",
              "ärz",    "😀😀😀", "😀x",  "no such key", "00017",   "  2021-06  "})
            QTest::newRow(key) << QString::fromUtf8(key);
    }
    void indexFindsWhatTheScanFinds()
    {
        QFETCH(QString, key);
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QVERIFY(schema::hasTable(db.connection(), schema::kReceiptSearchIndex));
        QSqlQuery query(db.connection());
        // The names are chosen so that the keys above hit, nearly hit or miss them.
        const QStringList names = {"ABCdef", "abcDEF", "O\"Brien", "50%off",       "a_b_c", "axbxc",
                                   "Ärzte",  "王小红", "😀😀😀",      "\"\"\"quoted", "plain"};
        for (int i = 0; i < names.size(); ++i) {
            query.prepare(
                QStringLiteral("insert into DanBiao (DanHao, DanDate, XinName, BanJi) values (?, ?, ?, ?)"));
            // Receipt numbers run from 00010 to 00020, one per name, so "00017" matches exactly
            // one receipt.
            query.addBindValue(QStringLiteral("%1").arg(i + 10, 5, 10, QLatin1Char('0')));
            // Odd rows get a June day from 2021-06-02 onward; even rows get 2021-07-01.
            query.addBindValue(i % 2 ? QStringLiteral("2021-06-0%1").arg(i % 9 + 1)
                                     : QStringLiteral("2021-07-01"));
            query.addBindValue(names[i]);
            // Every third row, starting with the first, is in 中班; the rest are in 大一班.
            query.addBindValue(i % 3 ? QStringLiteral("大一班") : QStringLiteral("中班"));
            QVERIFY(query.exec());
        }
        // Changes after the first fill reach the index too.
        QVERIFY(query.exec(QStringLiteral("update DanBiao set XinName='王小红' where XinName='plain'")));
        QVERIFY(query.exec(QStringLiteral("delete from DanBiao where XinName='axbxc'")));

        ListDefinition scanOnly = receiptListDefinition();
        // With no search index named, the same definition searches by scanning alone.
        scanOnly.searchIndex.clear();
        const QStringList withIndex = found(db.connection(), receiptListDefinition(), key);
        // Both searches must return the same texts in the same order.
        QCOMPARE(withIndex, found(db.connection(), scanOnly, key));
    }

    // A database of the first version gets its index, filled with the receipts it holds.
    void olderDatabasesAreUpgraded()
    {
        TempDataDir data;
        data.createDatabase();
        {
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery query(db.connection());
            // Drops the search triggers and tables, marks the file as version 1, and then inserts
            // a receipt. No trigger exists at that point, so only the upgrade on the next open can
            // index it.
            for (const char* statement :
                 {"drop trigger DanBiao_search_insert", "drop trigger DanBiao_search_delete",
                  "drop trigger DanBiao_search_update", "drop table DanBiao_search", "drop table DanBiao_deleted",
                  "drop table you_deleted",
                  "PRAGMA user_version = 1", "insert into DanBiao (XinName) values ('欧阳小明')"})
                QVERIFY2(query.exec(QString::fromUtf8(statement)), statement);
        }
        // Opening the file again runs the upgrade from version 1.
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QVERIFY(schema::hasTable(db.connection(), schema::kReceiptSearchIndex));
        QSqlQuery query(db.connection());
        // The match uses a three-character phrase from inside 欧阳小明, so the receipt inserted
        // without triggers must be in the index.
        QVERIFY(query.exec(
            QStringLiteral("select count(*) from DanBiao_search where DanBiao_search match '\"阳小明\"'")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }

    // A file whose index kept positions gets the smaller index, filled in pieces,
    // and finds what it found before.
    void upgradeReplacesThePositionalIndex()
    {
        TempDataDir data;
        data.createDatabase();
        {
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery query(db.connection());
            // Replaces the index with a trigram table that keeps positions and marks the file as
            // version 4. No triggers are put back, so the receipts inserted below reach the index
            // only when the upgrade rebuilds it.
            for (const char* statement :
                 {"drop trigger DanBiao_search_insert", "drop trigger DanBiao_search_delete",
                  "drop trigger DanBiao_search_update", "drop table DanBiao_search",
                  "CREATE VIRTUAL TABLE DanBiao_search USING fts5(DanHao, XinName, XieHao, BanJi, DanDate, "
                  "content='DanBiao', content_rowid='DanBiaoID', tokenize='trigram')",
                  "PRAGMA user_version = 4", "BEGIN"})
                QVERIFY2(query.exec(QString::fromUtf8(statement)), statement);
            query.prepare(QStringLiteral("insert into DanBiao (DanHao, XinName, DanDate) values (?, ?, '2021-06-01')"));
            // 120,000 receipts are numbered 000000 to 119999, and every thousandth is named 欧阳小明,
            // which gives 120 matches.
            for (int i = 0; i < 120000; ++i) {
                query.addBindValue(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
                query.addBindValue(i % 1000 == 0 ? QStringLiteral("欧阳小明") : QStringLiteral("张三"));
                QVERIFY(query.exec());
            }
            // All the inserts are committed in one transaction, opened by the BEGIN above.
            QVERIFY(query.exec(QStringLiteral("COMMIT")));
        }
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(&data.prompter));
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
        QCOMPARE(query.value(0).toInt(), schema::kCurrentVersion);
        QVERIFY(query.exec(QStringLiteral("select sql from sqlite_master where name = 'DanBiao_search'")) &&
                query.next());
        // The rebuilt table is declared with detail=none, so it keeps no positions.
        QVERIFY(query.value(0).toString().contains(QStringLiteral("detail=none")));
        QCOMPARE(found(db.connection(), receiptListDefinition(), QStringLiteral("欧阳小明")).size(), 120);
        QCOMPARE(found(db.connection(), receiptListDefinition(), QStringLiteral("119999")).size(), 1);
        QCOMPARE(found(db.connection(), receiptListDefinition(), QStringLiteral("000001")).size(), 1);
        // The index's own integrity check must succeed, which means the index agrees with DanBiao.
        QVERIFY(query.exec(
            QStringLiteral("insert into DanBiao_search (DanBiao_search) values ('integrity-check')")));
    }

    void indexIsKeptThroughChanges()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QSqlQuery query(db.connection());
        // Each step below changes the one receipt, and the search must follow it right away.
        QVERIFY(query.exec(QStringLiteral("insert into DanBiao (XinName) values ('欧阳小明')")));
        QCOMPARE(found(db.connection(), receiptListDefinition(), QStringLiteral("欧阳小")).size(), 1);
        // The update has no where clause, so it renames every row; here that is just the one
        // receipt.
        QVERIFY(query.exec(QStringLiteral("update DanBiao set XinName='司马光'")));
        QCOMPARE(found(db.connection(), receiptListDefinition(), QStringLiteral("欧阳小")).size(), 0);
        QCOMPARE(found(db.connection(), receiptListDefinition(), QStringLiteral("司马光")).size(), 1);
        QVERIFY(query.exec(QStringLiteral("delete from DanBiao")));
        QCOMPARE(found(db.connection(), receiptListDefinition(), QStringLiteral("司马光")).size(), 0);
        // After the insert, update and delete, the index must still agree with DanBiao.
        QVERIFY(query.exec(
            QStringLiteral("insert into DanBiao_search (DanBiao_search) values ('integrity-check')")));
    }
};

QTEST_GUILESS_MAIN(TestListSearch)
#include "test_listsearch.moc"
