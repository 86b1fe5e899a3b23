/*
 * Checks CapitalAmount, which writes an amount as Chinese capital text, taking either a double or
 * an exact Money counted in fen. Each `_data` slot fills a table of rows, and the slot of the same
 * name without the suffix runs once per row, fetching the columns by name. In the classic style
 * every place is written, zeros included, and a blank separates the yuan from the jiao and fen. In
 * the standard style runs of zeros are collapsed and whole amounts end in 整.
 */
#include "core/text/CapitalAmount.h"

#include <QtTest>

using namespace shouju;

class TestCapitalAmount : public QObject
{
    Q_OBJECT

private slots:
    void amounts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("capital");
        QTest::newRow("0") << 0.0 << "零元";
        // 0.004 rounds to zero fen, so no jiao and fen part is written at all.
        QTest::newRow("0.004") << 0.004 << "零元";
        QTest::newRow("0.05") << 0.05 << "零元 零角伍分";
        QTest::newRow("0.5") << 0.5 << "零元 伍角零分";
        // When jiao and fen are both zero the part after the blank is omitted, yet zero places
        // inside the yuan are kept: 10 gives 壹拾零元.
        QTest::newRow("1") << 1.0 << "壹元";
        QTest::newRow("10") << 10.0 << "壹拾零元";
        QTest::newRow("105") << 105.0 << "壹佰零拾伍元";
        QTest::newRow("350") << 350.0 << "叁佰伍拾零元";
        QTest::newRow("1005.06") << 1005.06 << "壹仟零佰零拾伍元 零角陆分";
        QTest::newRow("1234.5") << 1234.5 << "壹仟贰佰叁拾肆元 伍角零分";
        QTest::newRow("10000") << 10000.0 << "壹万零仟零佰零拾零元";
        QTest::newRow("100000000") << 100000000.0 << "壹亿零仟零佰零拾零万零仟零佰零拾零元";
        QTest::newRow("-12.5") << -12.5 << "负壹拾贰元 伍角零分";
        QTest::newRow("limit") << 999999999999.99
                               << "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元 玖角玖分";
        // Thirteen integer digits are refused, and the refusal text replaces the whole reading,
        // whatever the sign.
        QTest::newRow("13 digits") << 1000000000000.0 << "需转换的金额整数长度超过了12位！";
        QTest::newRow("13 digits negative") << -1000000000000.0 << "需转换的金额整数长度超过了12位！";
        // 999999999999.995 rounds up to 1000000000000.00, which has thirteen integer digits, so
        // the count is taken after rounding.
        QTest::newRow("rounds up past the limit") << 999999999999.995 << "需转换的金额整数长度超过了12位！";
        // Halves round away from zero, at the decimal the user typed.
        QTest::newRow("0.005") << 0.005 << "零元 零角壹分";
        // 2.675 has no exact double, yet the expected reading is 捌分, so rounding follows the
        // written decimal and not the stored binary value.
        QTest::newRow("2.675") << 2.675 << "贰元 陆角捌分";
        QTest::newRow("-0.005") << -0.005 << "负零元 零角壹分";
        // -0.004 rounds to zero and loses its sign, while -0.005 rounds to minus one fen and keeps
        // 负.
        QTest::newRow("negative rounding to zero") << -0.004 << "零元";
        // A double far beyond any qint64 fen count still gives the refusal text.
        QTest::newRow("huge") << 1e300 << "需转换的金额整数长度超过了12位！";
    }
    void amounts()
    {
        QFETCH(double, amount);
        QFETCH(QString, capital);
        QCOMPARE(CapitalAmount(amount), capital);
    }

    // The standard form beside the classic one, by fen.
    void standardForm_data()
    {
        // The fen column is qint64 because rows such as 10000000000 fen do not fit in 32 bits.
        QTest::addColumn<qint64>("fen");
        QTest::addColumn<QString>("standard");
        QTest::addColumn<QString>("classic");
        QTest::newRow("0.01") << qint64(1) << "壹分" << "零元 零角壹分";
        QTest::newRow("0.5") << qint64(50) << "伍角" << "零元 伍角零分";
        // Zero differs between the styles: 零元整 in standard, plain 零元 in classic.
        QTest::newRow("0") << qint64(0) << "零元整" << "零元";
        QTest::newRow("10") << qint64(1000) << "壹拾元整" << "壹拾零元";
        QTest::newRow("105") << qint64(10500) << "壹佰零伍元整" << "壹佰零拾伍元";
        QTest::newRow("1000") << qint64(100000) << "壹仟元整" << "壹仟零佰零拾零元";
        // 1010.5 in standard: one 零 stands for the zero hundreds, a zero fen is left out, and 整 is
        // dropped once jiao follow.
        QTest::newRow("1010.5") << qint64(101050) << "壹仟零壹拾元伍角" << "壹仟零佰壹拾零元 伍角零分";
        QTest::newRow("1600") << qint64(160000) << "壹仟陆佰元整" << "壹仟陆佰零拾零元";
        // 10005.06 in standard: the zero jiao is written as a single 零 before 陆分.
        QTest::newRow("10005.06") << qint64(1000506) << "壹万零伍元零陆分" << "壹万零仟零佰零拾伍元 零角陆分";
        QTest::newRow("100000000") << qint64(10000000000) << "壹亿元整"
                                   << "壹亿零仟零佰零拾零万零仟零佰零拾零元";
        // Standard keeps one 零 where a group starts with zeros: 105000000 gives 壹亿零伍佰万元整.
        QTest::newRow("105000000") << qint64(10500000000) << "壹亿零伍佰万元整"
                                   << "壹亿零仟伍佰零拾零万零仟零佰零拾零元";
        QTest::newRow("100000005") << qint64(10000000500) << "壹亿零伍元整"
                                   << "壹亿零仟零佰零拾零万零仟零佰零拾伍元";
        QTest::newRow("-12.5") << qint64(-1250) << "负壹拾贰元伍角" << "负壹拾贰元 伍角零分";
        QTest::newRow("13 digits") << qint64(100000000000000) << "需转换的金额整数长度超过了12位！"
                                   << "需转换的金额整数长度超过了12位！";
    }
    void standardForm()
    {
        QFETCH(qint64, fen);
        QFETCH(QString, standard);
        QFETCH(QString, classic);
        // The same Money is read in both styles, so each row pins the two forms of one amount.
        QCOMPARE(CapitalAmount(Money::fromFen(fen), CapitalStyle::Standard), standard);
        QCOMPARE(CapitalAmount(Money::fromFen(fen), CapitalStyle::Classic), classic);
    }

    // Building from fen skips doubles entirely: 99999999999999 fen is the largest twelve-digit
    // amount, and one fen more gives kCapitalRefusal.
    void exactMoneyNeedsNoDouble()
    {
        QCOMPARE(CapitalAmount(Money::fromFen(99999999999999)),
                 QStringLiteral("玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元 玖角玖分"));
        QCOMPARE(CapitalAmount(Money::fromFen(100000000000000)), kCapitalRefusal);
        QCOMPARE(CapitalAmount(Money::fromFen(30100)), QStringLiteral("叁佰零拾壹元"));
    }
};

QTEST_GUILESS_MAIN(TestCapitalAmount)
#include "test_capitalamount.moc"
