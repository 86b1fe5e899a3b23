// The list's keys kept as differences: every key comes back as it went in.
#include "core/stores/ListKeys.h"

#include <QRandomGenerator>
#include <QtTest>

#include <limits>

using namespace shouju;

class TestListKeys : public QObject
{
    Q_OBJECT

private slots:
    void everyKeyComesBack_data()
    {
        QTest::addColumn<QList<qint64>>("keys");
        QList<qint64> descending;
        // A thousand keys falling by one, as a search lists them newest first.
        for (qint64 k = 1'000'000; k > 999'000; --k)
            descending << k;
        QTest::newRow("a search's keys, newest first") << descending;
        QList<qint64> gaps;
        // Each step is 1 plus 0 to 6 thousand, chosen by k mod 7, so the gaps vary. For example,
        // 5,000,000 leaves 5, and the next key is 4,994,999. The appended 3, 9,000,000 and 1 jump
        // down, up and down again.
        for (qint64 k = 5'000'000; k > 0; k -= 1 + (k % 7) * 1000)
            gaps << k;
        QTest::newRow("keys with gaps, up and down") << (gaps + QList<qint64>{3, 9'000'000, 1});
        const qint64 most = std::numeric_limits<qint64>::max();
        const qint64 least = std::numeric_limits<qint64>::min();
        // The distance from most to least does not fit in 64 bits, yet every key must still come
        // back exactly.
        QTest::newRow("the ends of 64 bits") << QList<qint64>{most, least, 0, -1, most, least, 1, most - 1};
        QList<qint64> random;
        // A fixed seed gives the same random keys on every run.
        QRandomGenerator generator(20261215);
        for (int i = 0; i < 5000; ++i)
            random << qint64(generator.generate64());
        QTest::newRow("random keys") << random;
        QTest::newRow("one key") << QList<qint64>{42};
    }
    void everyKeyComesBack()
    {
        QFETCH(QList<qint64>, keys);
        ListKeys kept;
        for (const qint64 k : keys)
            kept.append(k);
        QCOMPARE(kept.size(), std::size_t(keys.size()));
        // Keys are read back from last to first, not in the order they were appended.
        for (int i = keys.size() - 1; i >= 0; --i)
            QCOMPARE(kept.at(std::size_t(i)), keys[i]);
        kept.clear();
        QVERIFY(kept.empty());
        // Once cleared, the list holds no bytes at all.
        QCOMPARE(kept.bytes(), std::size_t(0));
    }

    // A search's keys one apart take about a byte each.
    void denseKeysTakeAboutAByte()
    {
        ListKeys kept;
        for (qint64 k = 10'000'000; k > 9'000'000; --k)
            kept.append(k);
        // A million keys one apart must take under two million bytes, that is, under two bytes
        // each.
        QVERIFY2(kept.bytes() < 2 * 1'000'000, qPrintable(QString::number(kept.bytes())));
    }
};

QTEST_MAIN(TestListKeys)
#include "test_listkeys.moc"
