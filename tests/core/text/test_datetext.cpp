/*
 * Checks the school-term helpers, date formatting by numbered style, and the quick reader of
 * fixed-form day text. A spring term runs from 1 February to 31 August. An autumn term runs from 1
 * September to 31 January and is keyed by the year it starts in. The text cases show which
 * spellings a date may take, and they show that a refused input formats as empty text.
 */
#include "core/text/DateText.h"

#include <QtTest>

using namespace shouju;

class TestDateText : public QObject
{
    Q_OBJECT

private slots:
    // A day's term and a term's key: the edges of both terms, the autumn term across the new year.
    void terms()
    {
        // Each case gives a day, the key of its term and that term's first and last days.
        const struct
        {
            QDate day;
            const char* key;
            QDate first, last;
        } cases[] = {
            {QDate(2026, 2, 1), "2026-春", QDate(2026, 2, 1), QDate(2026, 8, 31)},
            {QDate(2026, 8, 31), "2026-春", QDate(2026, 2, 1), QDate(2026, 8, 31)},
            {QDate(2026, 9, 1), "2026-秋", QDate(2026, 9, 1), QDate(2027, 1, 31)},
            {QDate(2027, 1, 31), "2026-秋", QDate(2026, 9, 1), QDate(2027, 1, 31)},
            {QDate(2028, 2, 29), "2028-春", QDate(2028, 2, 1), QDate(2028, 8, 31)},
        };
        for (const auto& c : cases) {
            const Term term = termOf(c.day);
            QCOMPARE(term.key, QString::fromUtf8(c.key));
            QCOMPARE(term.first, c.first);
            QCOMPARE(term.last, c.last);
            // termOfKey is dereferenced, so it returns a nullable result, and the key termOf gives
            // must read back to the same first day.
            QCOMPARE(termOfKey(term.key)->first, c.first);
        }
        // Keys are refused for an unknown season, a missing hyphen, a two-digit year, an empty
        // string and an extra trailing character.
        for (const char* notAKey : {"2026-夏", "2026秋", "26-秋", "", "2026-秋季"})
            QVERIFY2(!termOfKey(QString::fromUtf8(notAKey)), notAKey);
    }

    void styles_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("expected");
        // Day, hour, minute and second are single digits, so each style must pad them to two
        // places.
        const QVariant moment = QDateTime(QDate(2026, 3, 5), QTime(9, 4, 7));
        QTest::newRow("1") << moment << 1 << "2026-03-05 09:04:07";
        QTest::newRow("2") << moment << 2 << "2026-03-05";
        QTest::newRow("3") << moment << 3 << "09:04:07";
        QTest::newRow("4") << moment << 4 << "2026年03月05日";
        QTest::newRow("5") << moment << 5 << "20260305";
        QTest::newRow("6") << moment << 6 << "20260305090407";
        // Only styles 1 to 6 format anything; 0 and 7 both give empty text.
        QTest::newRow("style 0") << moment << 0 << "";
        QTest::newRow("style 7") << moment << 7 << "";
        QTest::newRow("afternoon hour")
            << QVariant(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 0))) << 1 << "2026-12-31 23:59:00";
        // A bare QDate is accepted as well as a QDateTime.
        QTest::newRow("a date alone") << QVariant(QDate(2024, 3, 5)) << 4 << "2024年03月05日";
        // Text dates may use hyphens, slashes, dots or 年月日, and one-digit months and days are
        // padded on output.
        QTest::newRow("text with hyphens") << QVariant("2024-3-5") << 4 << "2024年03月05日";
        QTest::newRow("padded text") << QVariant("2024-03-05") << 2 << "2024-03-05";
        QTest::newRow("slashes") << QVariant("2024/3/5") << 4 << "2024年03月05日";
        QTest::newRow("dots") << QVariant("2024.3.5") << 4 << "2024年03月05日";
        QTest::newRow("Chinese") << QVariant("2024年3月5日") << 2 << "2024-03-05";
        QTest::newRow("text with a time") << QVariant("2024-3-5 9:04:07") << 1 << "2024-03-05 09:04:07";
        // Two-digit years pivot at 30: 24 and 29 become 2024 and 2029, while 30 becomes 1930.
        QTest::newRow("two-digit year 24") << QVariant("24-3-5") << 4 << "2024年03月05日";
        QTest::newRow("two-digit year 29") << QVariant("29/12/31") << 2 << "2029-12-31";
        QTest::newRow("two-digit year 30") << QVariant("30.1.2") << 2 << "1930-01-02";
        // A year and month with no day reads as the first day of that month.
        QTest::newRow("year and month") << QVariant("2024-3") << 4 << "2024年03月01日";
        QTest::newRow("year and month in Chinese") << QVariant("2024年11月") << 2 << "2024-11-01";
        QTest::newRow("short year and month") << QVariant("24-3") << 2 << "2024-03-01";
        // A month and day with no year, words, an impossible day, mixed separators, empty text and
        // a non-text number are all refused, giving empty output.
        QTest::newRow("month and day is no year") << QVariant("3-5") << 2 << "";
        QTest::newRow("not a date") << QVariant("下周一") << 2 << "";
        QTest::newRow("impossible day") << QVariant("2024-2-30") << 2 << "";
        QTest::newRow("mixed separators") << QVariant("2024-3/5") << 2 << "";
        QTest::newRow("empty") << QVariant("") << 2 << "";
        QTest::newRow("a number") << QVariant(42) << 2 << "";
    }
    void styles()
    {
        QFETCH(QVariant, value);
        QFETCH(int, style);
        QFETCH(QString, expected);
        QCOMPARE(FormatDateTimeText(value, style), expected);
    }

    // The quick reading of the program's own dates gives what the general one gives.
    void dayTextAgreesWithTheGeneralReading()
    {
        // The inputs probe the fixed four-two-two form: out-of-range months and days, signs,
        // letters, blanks inside a field, full-width digits, year 0000, other separators, a
        // leading blank and an added time.
        for (const char* text : {"2026-03-05", "2026-02-29", "2028-02-29", "2026-13-01", "2026-00-10", "2026-03-00",
                                 "+026-03-05", "2026-0a-05", "2026-3 -05", "2026- 3-05", "２０２６-03-05", "0000-01-01",
                                 "2026/03/05", "2026-3-5", " 2026-03-05", "2026-03-05 09:04:07", "下周一", ""}) {
            const QString t = QString::fromUtf8(text);
            const auto general = parseDateText(t);
            // The general reader yields a date-time, so only its date part is compared; where it
            // refuses, the quick reader must refuse too.
            QCOMPARE(parseDayText(t), general ? std::optional(general->date()) : std::nullopt);
        }
    }
};

QTEST_GUILESS_MAIN(TestDateText)
#include "test_datetext.moc"
