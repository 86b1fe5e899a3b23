/*
 * Checks Money, a signed count of fen in qint64, together with Percent, counted in hundredths of a
 * percent, and the receipt totals built on them. Text is read either leniently from its leading
 * number or strictly as a whole decimal. Halves round away from zero, and sums and differences
 * saturate at the qint64 ends instead of wrapping. Percent shares are allocated so that the parts
 * add up to the share of the whole.
 */
#include "core/text/CapitalAmount.h"
#include "core/text/Money.h"
#include "core/text/Percent.h"
#include "core/text/ReceiptTotal.h"

#include <QtTest>

using namespace shouju;

class TestMoney : public QObject
{
    Q_OBJECT

private slots:

    // A percentage to the hundredth: what is read, what is refused, how it is written.
    void percentTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hundredths"); // -1: refused
        QTest::addColumn<QString>("written");
        QTest::newRow("whole") << "50" << 5000 << "50";
        QTest::newRow("two decimals") << "33.33" << 3333 << "33.33";
        QTest::newRow("one decimal") << "12.5" << 1250 << "12.5";
        // A trailing % or full-width ％ and the blanks around it are stripped, and toText writes
        // the number without the sign.
        QTest::newRow("with the sign") << "10%" << 1000 << "10";
        QTest::newRow("full-width sign") << " 7.05％ " << 705 << "7.05";
        // toText drops trailing zeros: 100.00 is written 100, and 12.5 stays with one decimal.
        QTest::newRow("a hundred") << "100.00" << 10000 << "100";
        QTest::newRow("zero") << "0" << 0 << "0";
        // Refused: a third decimal, anything above a hundred, negatives and words.
        QTest::newRow("three decimals") << "33.333" << -1 << "";
        QTest::newRow("above a hundred") << "100.01" << -1 << "";
        QTest::newRow("negative") << "-5" << -1 << "";
        QTest::newRow("words") << "一半" << -1 << "";
    }
    void percentTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, hundredths);
        QFETCH(QString, written);
        const auto percent = Percent::fromText(text);
        QCOMPARE(percent.has_value(), hundredths >= 0);
        if (percent) {
            QCOMPARE(percent->hundredths(), hundredths);
            QCOMPARE(percent->toText(), written);
        }
    }

    // Each share to the fen, half away from zero, and the shares of several
    // amounts summing to the share of their sum, rounded once.
    void percentShares_data()
    {
        QTest::addColumn<int>("hundredths");
        QTest::addColumn<QList<qint64>>("fen");    // the amounts
        QTest::addColumn<QList<qint64>>("shares"); // the truth, in fen
        QTest::newRow("one amount, half up") << 5000 << QList<qint64>{101} << QList<qint64>{51};
        // 33.33% of 50 fen is 16.665 fen, so rounding each share alone would give 17 + 17 = 34;
        // the share of 100 fen is 33, so one share takes 16.
        QTest::newRow("two halves that would round up twice") << 3333 << QList<qint64>{50, 50} << QList<qint64>{17, 16};
        // 100060 fen at 33.33% is 33349.998, which rounds to 33350. Rounded alone the parts would
        // be 33347 + 2 + 2 = 33351, so the extra fen comes off the first share.
        QTest::newRow("per-column rounding one fen over") << 3333 << QList<qint64>{100050, 5, 5}
                                                          << QList<qint64>{33346, 2, 2};
        QTest::newRow("exact") << 1000 << QList<qint64>{120000, 40000} << QList<qint64>{12000, 4000};
        QTest::newRow("nothing") << 0 << QList<qint64>{120000} << QList<qint64>{0};
    }
    void percentShares()
    {
        QFETCH(int, hundredths);
        QFETCH(QList<qint64>, fen);
        QFETCH(QList<qint64>, shares);
        const Percent percent = Percent::fromHundredths(hundredths);
        // ofEach takes exactly six amounts, so unused slots stay zero and their expected share is
        // 0.
        std::array<Money, 6> amounts{};
        Money sum;
        for (int i = 0; i < fen.size(); ++i) {
            amounts[std::size_t(i)] = Money::fromFen(fen[i]);
            sum += amounts[std::size_t(i)];
        }
        const std::array<Money, 6> got = percent.ofEach(amounts);
        Money total;
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(got[std::size_t(i)].fen(), i < shares.size() ? shares[i] : 0);
            total += got[std::size_t(i)];
        }
        // The shares must sum to the share of the sum, rounded once.
        QCOMPARE(total, percent.of(sum));
    }
    // A difference is exact, and saturates at the ends as a sum does.
    void differences()
    {
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();
        // kMax - (-1) and kMin - 1 saturate, and 0 - kMin would be kMax + 1, so it saturates to
        // kMax. -1 - kMin is exactly kMax, and kMin - kMin is 0.
        const struct
        {
            qint64 a, b, difference;
        } cases[] = {
            {500, 750, -250}, {750, 500, 250}, {0, 0, 0}, {kMax, -1, kMax}, {kMin, 1, kMin}, {0, kMin, kMax},
            {-1, kMin, kMax}, {kMin, kMin, 0},
        };
        for (const auto& c : cases)
            QCOMPARE((Money::fromFen(c.a) - Money::fromFen(c.b)).fen(), c.difference);
    }

    // parseLeading reads the number at the front, ignores whatever follows and gives 0 when no
    // number starts the text.
    void parseLeading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("fen");
        QTest::newRow("whole") << "12" << qint64(1200);
        QTest::newRow("unit after the number") << "12元" << qint64(1200);
        QTest::newRow("one decimal") << "100.5" << qint64(10050);
        QTest::newRow("two decimals") << "0.25" << qint64(25);
        QTest::newRow("blanks around") << "  300  " << qint64(30000);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("minus") << "-7.5" << qint64(-750);
        QTest::newRow("plus") << "+7" << qint64(700);
        // 2.675 gives 268 and -2.675 gives -268, half away from zero on the decimal digits, while
        // 2.6749 stays below half at 267.
        QTest::newRow("half away from zero") << "2.675" << qint64(268);
        QTest::newRow("negative half away from zero") << "-2.675" << qint64(-268);
        QTest::newRow("below half") << "2.6749" << qint64(267);
        QTest::newRow("point only") << ".5" << qint64(50);
        QTest::newRow("trailing point") << "5." << qint64(500);
        // A second point ends the number, so 1.2.3 reads as 1.2, that is 120 fen.
        QTest::newRow("stops at a second point") << "1.2.3" << qint64(120);
        QTest::newRow("full-width digits are not a number") << "１２" << qint64(0);
        // An integer part too large for qint64 fen saturates to the maximum.
        QTest::newRow("too large saturates") << "99999999999999999999" << std::numeric_limits<qint64>::max();
    }
    void parseLeading()
    {
        QFETCH(QString, text);
        QFETCH(qint64, fen);
        QCOMPARE(Money::parseLeading(text).fen(), fen);
    }

    // fromDecimalText must consume the whole text apart from blanks, and it accepts exponents;
    // 25e-3 is 2.5 fen, which rounds to 3.
    void decimalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("fen");
        QTest::newRow("plain") << "1234.5" << true << qint64(123450);
        QTest::newRow("exponent") << "1.5e3" << true << qint64(150000);
        QTest::newRow("negative exponent") << "25e-3" << true << qint64(3);
        QTest::newRow("blanks") << " 7 " << true << qint64(700);
        // Trailing text, a lone point and values out of range give no value.
        QTest::newRow("trailing text") << "7元" << false << qint64(0);
        QTest::newRow("no digits") << "." << false << qint64(0);
        QTest::newRow("too large") << "1e30" << false << qint64(0);
    }
    void decimalText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, fen);
        const auto money = Money::fromDecimalText(text);
        QCOMPARE(money.has_value(), valid);
        if (valid)
            QCOMPARE(money->fen(), fen);
    }

    void text_data()
    {
        QTest::addColumn<qint64>("fen");
        QTest::addColumn<QString>("text");
        // toText writes whole amounts without decimals and everything else with exactly two.
        QTest::newRow("whole") << qint64(30000) << "300";
        QTest::newRow("half") << qint64(30050) << "300.50";
        QTest::newRow("fen") << qint64(5) << "0.05";
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("negative") << qint64(-1250) << "-12.50";
        // The lowest qint64 count prints correctly even though its negation does not fit in
        // qint64.
        QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << "-92233720368547758.08";
    }
    void text()
    {
        QFETCH(qint64, fen);
        QFETCH(QString, text);
        QCOMPARE(Money::fromFen(fen).toText(), text);
    }

    void receiptTotals_data()
    {
        // Each fee counts as its leading number, so empty text and letters add 0 and 12元 adds 12.
        QTest::addColumn<QStringList>("fees");
        QTest::addColumn<QString>("total");
        QTest::newRow("halves add up") << QStringList{"100.5", "200.5", "", "", "", ""} << "301";
        QTest::newRow("fractions") << QStringList{"0.5", "0.25"} << "0.75";
        QTest::newRow("empty and letters count 0") << QStringList{"", "abc", "12元", "", "", ""} << "12";
        QTest::newRow("all empty") << QStringList{"", "", "", "", "", ""} << "0";
        // These rows cross the 16-bit and 32-bit limits, checking that the total does not
        // overflow.
        QTest::newRow("past 16 bits") << QStringList{"20000", "20000"} << "40000";
        QTest::newRow("past 32 bits") << QStringList{"2000000000", "2000000000", "0.01"} << "4000000000.01";
        // A negative fee subtracts, and a total with fen keeps two decimals: 69.50.
        QTest::newRow("negative fee") << QStringList{"100", "-30.5"} << "69.50";
    }
    void receiptTotals()
    {
        QFETCH(QStringList, fees);
        QFETCH(QString, total);
        QCOMPARE(receiptTotalText(fees), total);
    }

    // The Money total goes to CapitalAmount unchanged, so 100.5 + 200.5 reads as an exact 301
    // yuan.
    void totalAndCapitalAgree()
    {
        const Money total = receiptTotal({QStringLiteral("100.5"), QStringLiteral("200.5")});
        QCOMPARE(CapitalAmount(total), QStringLiteral("叁佰零拾壹元"));
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"
