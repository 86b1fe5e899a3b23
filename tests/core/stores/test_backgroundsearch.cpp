/*
 * Tests BackgroundSearch against a temporary database of receipt rows. Lines arrive numbered
 * across batches, each batch tagged with the search's generation. A run whose generation no longer
 * matches the shared latest value emits nothing, or stops after a batch. A missing database file
 * ends in a finished signal carrying its error. The spies are counted right after run returns, so
 * run is treated as emitting its signals before it returns.
 */
#include "core/data/Database.h"
#include "core/stores/BackgroundSearch.h"
#include "core/stores/ReceiptList.h"
#include "support/TempDataDir.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

// Inserts count receipt rows, all dated 2019-05-01 with a total of 1 and names numbered from 0,
// inside one transaction so that 3000 inserts commit once. A failing QVERIFY returns only from
// this helper, but it still fails the test.
void addReceipts(const TempDataDir& data, int count)
{
    Database db(data.ctx.databasePath);
    QVERIFY(db.open(nullptr));
    Transaction transaction(db.connection());
    QSqlQuery query(db.connection());
    query.prepare(
        QStringLiteral("insert into DanBiao (DanDate, XinName, zongE) values ('2019-05-01', ?, '1')"));
    for (int i = 0; i < count; ++i) {
        query.addBindValue(QStringLiteral("孩子%1").arg(i));
        QVERIFY(query.exec());
    }
    QVERIFY(transaction.commit());
}

} // namespace

class TestBackgroundSearch : public QObject
{
    Q_OBJECT

private slots:
    void linesArriveNumberedInBatches()
    {
        TempDataDir data;
        data.createDatabase();
        addReceipts(data, 3000);
        // The shared latest generation: a run whose number differs from it is treated as replaced,
        // so this value must equal the number passed to run below.
        auto latest = std::make_shared<std::atomic<quint64>>(1);
        BackgroundSearch search(data.ctx.databasePath, receiptListDefinition(), latest);
        QSignalSpy batches(&search, &BackgroundSearch::batchReady);
        QSignalSpy finished(&search, &BackgroundSearch::finished);
        search.run(1, QString(), QStringLiteral("2019"));
        QCOMPARE(batches.size(), 2); // a small first batch, then the rest
        int expected = 0;
        // Each batchReady carries the generation first and the ListBatch second. The numbers must
        // continue across the batch boundary, 1 to 3000, rather than restart in each batch.
        for (const QList<QVariant>& signal : batches) {
            QCOMPARE(signal[0].toULongLong(), quint64(1));
            for (const ListLine& entry : signal[1].value<ListBatch>()->lines)
                QCOMPARE(entry.number, ++expected);
        }
        QCOMPARE(expected, 3000);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][1].toInt(), int(ErrNone));
        search.shutdown();
    }

    void aNewerSearchStopsAnOlderOne()
    {
        TempDataDir data;
        data.createDatabase();
        addReceipts(data, 3000);
        auto latest = std::make_shared<std::atomic<quint64>>(7);
        BackgroundSearch search(data.ctx.databasePath, receiptListDefinition(), latest);
        QSignalSpy batches(&search, &BackgroundSearch::batchReady);
        QSignalSpy finished(&search, &BackgroundSearch::finished);
        // 6 is not the latest value 7, so the run emits neither a batch nor a finished signal.
        search.run(6, QString(), QStringLiteral("2019")); // already replaced before it began
        QCOMPARE(batches.size(), 0);
        QCOMPARE(finished.size(), 0);

        // Replaced while its first lines are handed over: nothing more comes.
        const auto replace = connect(
            &search, &BackgroundSearch::batchReady, &search, [&] { latest->store(8); }, Qt::DirectConnection);
        // The direct connection stores 8 inside the first batchReady, so run(7) finds itself
        // replaced after one batch and never emits finished.
        search.run(7, QString(), QStringLiteral("2019"));
        QCOMPARE(batches.size(), 1);
        QCOMPARE(finished.size(), 0);
        disconnect(replace);

        // The connection is fine for the next search.
        latest->store(9);
        // With the second argument set and no text, this search yields exactly one line, which
        // shows the stopped run left the connection usable.
        search.run(9, QStringLiteral("1"), QString());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(batches.last()[1].value<ListBatch>()->lines.size(), std::size_t(1));
        search.shutdown();
    }

    void aMissingDatabaseFinishesWithItsFailure()
    {
        TempDataDir data;
        auto latest = std::make_shared<std::atomic<quint64>>(1);
        BackgroundSearch search(data.ctx.databasePath, receiptListDefinition(), latest);
        QSignalSpy finished(&search, &BackgroundSearch::finished);
        // No createDatabase call here, so the database path names no file.
        search.run(1, QString(), QStringLiteral("x"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][1].toInt(), int(ErrFileNotFound));
    }
};

QTEST_GUILESS_MAIN(TestBackgroundSearch)
#include "test_backgroundsearch.moc"
