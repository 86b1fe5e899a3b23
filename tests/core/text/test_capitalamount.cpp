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
        QTest::newRow("0.004") << 0.004 << "零元";
        QTest::newRow("0.05") << 0.05 << "零元 零角伍分";
        QTest::newRow("0.5") << 0.5 << "零元 伍角零分";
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
        QTest::newRow("13 digits") << 1000000000000.0 << "需转换的金额整数长度超过了12位！";
        QTest::newRow("13 digits negative") << -1000000000000.0 << "需转换的金额整数长度超过了12位！";
        QTest::newRow("rounds up past the limit") << 999999999999.995 << "需转换的金额整数长度超过了12位！";
        // Halves round away from zero, at the decimal the user typed.
        QTest::newRow("0.005") << 0.005 << "零元 零角壹分";
        QTest::newRow("2.675") << 2.675 << "贰元 陆角捌分";
        QTest::newRow("-0.005") << -0.005 << "负零元 零角壹分";
        QTest::newRow("negative rounding to zero") << -0.004 << "零元";
        QTest::newRow("huge") << 1e300 << "需转换的金额整数长度超过了12位！";
    }
    void amounts()
    {
        QFETCH(double, amount);
        QFETCH(QString, capital);
        QCOMPARE(CapitalAmount(amount), capital);
    }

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
