// A child's whole stay: leaving with the office's refund rule, moving up and
// its undoing, and the free final year on the bills and in the waiver report.
#include "core/data/Database.h"
#include "core/reports/Arrears.h"
#include "core/reports/WaiverReport.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/Bills.h"
#include "core/stores/ChildStay.h"
#include "core/stores/ClassMoves.h"
#include "core/stores/FeePlans.h"
#include "core/stores/Meals.h"
#include "core/stores/ReceiptStore.h"
#include "support/PlanFixture.h"
#include "support/WorkbookProbe.h"
#include "support/TempDataDir.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

// Shared stamp for setup writes such as plans, bills and receipts. Tests where the day of the
// action matters (leaving, promotion and its undoing) build their own stamps.
const ActivityStamp kStamp{QStringLiteral("2026-08-20 09:00:00"), QStringLiteral("园长")};

// Inserts a child with no StartDate or LeaveDate, so it counts as started from the beginning.
// XieHao is "N" plus the name. The ID number is bound into ShengDate, the column the bills test
// also fills with an ID number from which the birth year is read. Returns the new YouID, or 0 when
// the insert fails, so callers can test with != 0.
qint64 addChild(const QSqlDatabase& db, const QString& name, const QString& className, const QString& idNumber = {})
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("insert into you (XinName, XieHao, BanJi, ShengDate) values (?, ?, ?, ?)"));
    query.addBindValue(name);
    query.addBindValue(QStringLiteral("N") + name);
    query.addBindValue(className);
    query.addBindValue(idNumber);
    if (!query.exec())
        return 0;
    return query.lastInsertId().toLongLong();
}

// Generates one period's bills and discards the outcome counts. A failure reports generate's own
// message. QVERIFY2 inside a helper only returns from the helper, so the calling slot carries on
// after it.
void generate(const QSqlDatabase& db, const QString& period)
{
    GenerateOutcome made;
    const Status done = bills::generate(db, *bills::periodOf(period), kStamp, &made);
    QVERIFY2(done.ok, qPrintable(done.message));
}

// Every row of the tables a move touches, as text, for comparing before and after.
QStringList rowsOf(const QSqlDatabase& db)
{
    // Rows are collected table by table in a fixed order, each sorted by its first column, so two
    // snapshots compare equal only when every row matches.
    QStringList rows;
    for (const QString& table : {QStringLiteral("you"), QStringLiteral("Bills"), QStringLiteral("BillReductions"),
                                 QStringLiteral("BillPayments")}) {
        QSqlQuery query(db);
        // An unreadable table yields a single marker line, so the before/after comparison fails
        // instead of passing on fewer rows.
        if (!query.exec(QStringLiteral("select * from %1 order by 1").arg(table)))
            return {QStringLiteral("unreadable ") + table};
        while (query.next()) {
            QStringList values;
            for (int c = 0; c < query.record().count(); ++c)
                values << (query.isNull(c) ? QStringLiteral("NULL") : query.value(c).toString());
            // The table name prefixes each row, so identical values in two different tables never
            // stand in for each other.
            rows << table + u':' + values.join(u'|');
        }
    }
    return rows;
}

QString idBornOn(const QString& day)
{
    // The date sits between a fixed prefix and suffix with its dashes removed: "2020-08-31"
    // becomes "110101202008310012". The copy is needed because remove changes the string in place.
    return QStringLiteral("110101") + QString(day).remove(u'-') + QStringLiteral("0012");
}

} // namespace

// Each slot creates its own temporary data directory and database, so no state carries from one
// test to the next.
class TestChildStay : public QObject
{
    Q_OBJECT

private slots:
    // September 2026 has 22 school days. A child of 大一班 pays 1200 care and
    // 330 meals (15 a school day) for September and October in full, then
    // leaves: October's bill goes to nothing, September's care fee is
    // refunded by the rule and its meals for every school day after the day
    // and every absence not yet settled. Paid out, the statement ends at 0
    // and the arrears do not list the child.
    void leavingRefundsByTheOfficesRule_data()
    {
        // The rule is carried as an int and cast back to LeaveRule::Kind. The expected care and
        // meal refunds are compared as two-decimal text.
        QTest::addColumn<int>("rule");
        QTest::addColumn<int>("leaveDay");
        QTest::addColumn<int>("absences"); // sick on the first school days of September
        QTest::addColumn<QString>("care");
        QTest::addColumn<QString>("meals");
        // Tiers 1/3=2/3, 2/3=1/3: attended 8 of 22 (> 7⅓, ≤ 14⅔) → 1/3; 6 → 2/3; 14 → 1/3; 22 → nothing.
        QTest::newRow("tiers, the 10th") << int(LeaveRule::Tiers) << 10 << 0 << "400.00" << "210.00";
        QTest::newRow("tiers, the 10th, 2 days sick") << int(LeaveRule::Tiers) << 10 << 2 << "800.00" << "240.00";
        // After the 20th, 8 school days remain, so meals are 8 × 15 = 120. Attended is 14, or 12
        // when sick, which stays in the 1/3 tier: 400.
        QTest::newRow("tiers, the 20th") << int(LeaveRule::Tiers) << 20 << 0 << "400.00" << "120.00";
        QTest::newRow("tiers, the 20th, 2 days sick") << int(LeaveRule::Tiers) << 20 << 2 << "400.00" << "150.00";
        QTest::newRow("tiers, the 30th") << int(LeaveRule::Tiers) << 30 << 0 << "0.00" << "0.00";
        QTest::newRow("tiers, the 30th, 2 days sick") << int(LeaveRule::Tiers) << 30 << 2 << "0.00" << "30.00";
        // Whole 30 days away: the 10th leaves 20 days; the 1st leaves 29, with a day sick 30.
        QTest::newRow("30 days, the 10th") << int(LeaveRule::Whole30Days) << 10 << 0 << "0.00" << "210.00";
        // Leaving on the 1st with that day sick gives 21 school days after it plus one unsettled
        // absence: 21 × 15 + 15 = 330.
        QTest::newRow("30 days, the 1st, a day sick") << int(LeaveRule::Whole30Days) << 1 << 1 << "1200.00" << "330.00";
        QTest::newRow("30 days, the 30th") << int(LeaveRule::Whole30Days) << 30 << 0 << "0.00" << "0.00";
        // Half a month: by the 15th half of the care fee, after it nothing.
        QTest::newRow("half month, the 10th") << int(LeaveRule::HalfMonth) << 10 << 0 << "600.00" << "210.00";
        QTest::newRow("half month, the 20th, 2 days sick") << int(LeaveRule::HalfMonth) << 20 << 2 << "0.00" << "150.00";
        QTest::newRow("half month, the 30th") << int(LeaveRule::HalfMonth) << 30 << 0 << "0.00" << "0.00";
    }
    void leavingRefundsByTheOfficesRule()
    {
        QFETCH(int, rule);
        QFETCH(int, leaveDay);
        QFETCH(int, absences);
        QFETCH(QString, care);
        QFETCH(QString, meals);
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase c = db.connection();
        const qint64 child = addChild(c, QStringLiteral("林小满"), QStringLiteral("大一班"));
        // Care is 1200 in column 1 and meals are 330 in column 2 for each month. The meal price of
        // 15 a school day is what the meal refunds are counted in.
        FeePlanRecord plan = test::planFromSeptember(QStringLiteral("大一班"), QStringLiteral("1200"), QStringLiteral("330"));
        plan.MealPrice = QStringLiteral("15");
        plan.MealMinRun = QStringLiteral("1");
        QCOMPARE(feeplans::save(c, plan, kStamp).kind, SaveOutcome::Saved);
        // Both months are billed before leaving. October's bill is the one planLeaving must
        // cancel, which the check that exactly one bill is cancelled relies on.
        generate(c, QStringLiteral("2026-09"));
        generate(c, QStringLiteral("2026-10"));
        ReceiptRecord paid;
        paid.DanHao = QStringLiteral("00001");
        paid.DanDate = QStringLiteral("2026-09-01");
        paid.XinName = QStringLiteral("林小满");
        paid.BanJi = QStringLiteral("大一班");
        // This pays both months in full: 2 × 1200 care and 2 × 330 meals, 3060 in all.
        paid.fei[0] = QStringLiteral("2400");
        paid.fei[1] = QStringLiteral("660");
        paid.zongE = QStringLiteral("3060");
        QCOMPARE(ReceiptStore(c).writeReceipt(0, paid, &kStamp).kind, SaveOutcome::Saved);
        QString error;
        const auto days = meals::schoolDays(c, QDate(2026, 9, 1), &error);
        QVERIFY(days && days->size() == 22);
        // Marks the first `absences` school days, starting on 1 September, as sick. These are the
        // unsettled absences that planLeaving adds to the meal refund through unsettledMeal.
        for (int i = 0; i < absences; ++i)
            QVERIFY(meals::setMark(c, child, (*days)[std::size_t(i)], attendance::kSick, kStamp).ok);

        LeaveRule leaving;
        leaving.kind = LeaveRule::Kind(rule);
        const QDate day(2026, 9, leaveDay);
        const auto planned = stay::planLeaving(c, child, day, leaving, 1, 2, &error);
        QVERIFY2(planned, qPrintable(error));
        Money careRefund;
        Money mealRefund = planned->unsettledMeal;
        // Figures for column 1 are summed as care. Every other figure is added to the meal refund
        // on top of the unsettled meals. Each figure must also explain how it was derived.
        for (const LeaveFigure& f : planned->figures) {
            QVERIFY(!f.how.isEmpty());
            (f.column == 1 ? careRefund : mealRefund) += f.refund;
        }
        QCOMPARE(careRefund.toFixedText(), care);
        QCOMPARE(mealRefund.toFixedText(), meals);
        QCOMPARE(int(planned->cancelled.size()), 1);
        // 153000 fen is October's 1200 + 330, paid and then freed when its bill is cancelled. For
        // tiers on the 10th the credit is 1530 + 400 + 210 = 2140.00.
        const Money expectedCredit = Money::fromFen(153000) + careRefund + mealRefund;
        QCOMPARE(sumOf(planned->creditAfter).toFixedText(), expectedCredit.toFixedText());

        // The day is padded to two digits, so 1 becomes "2026-09-01 17:00:00" and the stamp falls
        // on the leaving day itself.
        const ActivityStamp when{QStringLiteral("2026-09-%1 17:00:00").arg(leaveDay, 2, 10, QLatin1Char('0')),
                                 QStringLiteral("园长")};
        const Status left = stay::leaveChild(c, *planned, QStringLiteral("搬家"), 2, when);
        QVERIFY2(left.ok, qPrintable(left.message));
        const auto account = bills::accountOf(c, child, &error);
        QVERIFY(account);
        // The account after leaving must hold exactly the credit the plan predicted, so planning
        // and doing agree.
        QCOMPARE(sumOf(account->credit).toFixedText(), expectedCredit.toFixedText());
        QString number;
        const SaveOutcome out = stay::payOutCredit(c, child, QString(), CapitalStyle::Classic, when, &number);
        QVERIFY2(out.kind == SaveOutcome::Saved, qPrintable(out.message));
        QSqlQuery receipt(c);
        QVERIFY(receipt.exec(QStringLiteral("select zongE from DanBiao where DanHao='%1'").arg(number)) && receipt.next());
        // The payout receipt carries the credit as a negative total. For example, 2140.00 of
        // credit becomes a zongE of -2140.00.
        QCOMPARE(Money::fromDecimalText(receipt.value(0).toString())->toFixedText(),
                 (Money{} - expectedCredit).toFixedText());

        // The statement spans August to December so that both bills, the payment, the refunds and
        // the payout all fall inside it.
        const auto statement = childStatement(c, child, QDate(2026, 8, 1), QDate(2026, 12, 31), &error);
        QVERIFY2(statement, qPrintable(error));
        QCOMPARE(statement->closing.toFixedText(), QStringLiteral("0.00"));
        // Empty filters ask for every child. The one who left and was paid out must be absent.
        const auto arrears = arrearsReport(c, QString(), QString(), {}, &error);
        QVERIFY(arrears);
        QVERIFY(std::none_of(arrears->lines.begin(), arrears->lines.end(),
                             [child](const ArrearsLine& l) { return l.childId == child; }));
        QSqlQuery leftOn(c);
        QVERIFY(leftOn.exec(QStringLiteral("select LeaveDate from you where YouID=%1").arg(child)) && leftOn.next());
        QCOMPARE(leftOn.value(0).toString(), day.toString(Qt::ISODate));
    }

    // 小一班 → 中一班 → 大一班 → leaving, on 1 September: August's bills stay,
    // September's (made in advance) follow the new classes' plans, the 大班
    // children leave on the last day of August; the undoing the same day
    // restores every row, and on another day is refused.
    void movingUpAndItsUndoing()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase c = db.connection();
        const QStringList classes = {QStringLiteral("小一班"), QStringLiteral("中一班"), QStringLiteral("大一班")};
        const QStringList fees = {QStringLiteral("800"), QStringLiteral("900"), QStringLiteral("1000")};
        // The three classes cost 800, 900 and 1000, and each has two children. The plans start in
        // August so that August's bills exist at the old classes' fees.
        for (int i = 0; i < 3; ++i) {
            FeePlanRecord plan = test::planFromSeptember(classes[i], fees[i], QString());
            plan.ValidFrom = QStringLiteral("2026-08-01");
            QCOMPARE(feeplans::save(c, plan, kStamp).kind, SaveOutcome::Saved);
            for (int n = 1; n <= 2; ++n)
                QVERIFY(addChild(c, classes[i] + QString::number(n), classes[i]) != 0);
        }
        generate(c, QStringLiteral("2026-08"));
        // September is billed before the move, so promotion has to re-price bills that already
        // exist rather than create them.
        generate(c, QStringLiteral("2026-09"));
        // This snapshot is what a same-day undo must restore exactly.
        const QStringList before = rowsOf(c);

        // Each class steps to the next, and the last one steps to an empty class, which means
        // leaving.
        const std::vector<ClassStep> steps = stay::usualSteps(classes);
        QCOMPARE(steps[0].to, QStringLiteral("中一班"));
        QCOMPARE(steps[1].to, QStringLiteral("大一班"));
        QVERIFY(steps[2].to.isEmpty());
        QString error;
        // Six children are listed, two from each class, including the two who leave.
        const auto preview = stay::previewMoves(c, steps, QDate(2026, 9, 1), &error);
        QVERIFY(preview);
        QCOMPARE(int(preview->size()), 6);
        QCOMPARE(rowsOf(c), before); // a preview writes nothing
        const ActivityStamp made{QStringLiteral("2026-09-01 08:00:00"), QStringLiteral("园长")};
        qint64 batch = 0;
        // The batch number returned here is the key that latestPromotion reports and undoPromotion
        // takes.
        const Status promoted = stay::promoteClasses(c, steps, QDate(2026, 9, 1), made, &batch);
        QVERIFY2(promoted.ok, qPrintable(promoted.message));

        QSqlQuery query(c);
        // A missing LeaveDate becomes an empty string. simplified() then collapses the double
        // space, so a child still attending reads "name class period fee".
        QVERIFY(query.exec("select y.XinName, y.BanJi, coalesce(y.LeaveDate, ''), b.Period, b.fei1 from Bills b join "
                           "you y on y.YouID=b.YouID order by y.YouID, b.Period"));
        QStringList bills;
        while (query.next())
            bills << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                              query.value(3).toString(), query.value(4).toString())
                         .simplified();
        // August keeps the old fee while September takes the new class's fee. The 大班 children
        // leave on 2026-08-31, and their September bills drop to 0.
        QCOMPARE(bills, (QStringList{"小一班1 中一班 2026-08 800", "小一班1 中一班 2026-09 900",
                                     "小一班2 中一班 2026-08 800", "小一班2 中一班 2026-09 900",
                                     "中一班1 大一班 2026-08 900", "中一班1 大一班 2026-09 1000",
                                     "中一班2 大一班 2026-08 900", "中一班2 大一班 2026-09 1000",
                                     "大一班1 大一班 2026-08-31 2026-08 1000", "大一班1 大一班 2026-08-31 2026-09 0",
                                     "大一班2 大一班 2026-08-31 2026-08 1000", "大一班2 大一班 2026-08-31 2026-09 0"}));
        const auto latest = stay::latestPromotion(c, &error);
        QVERIFY(latest && latest->batch == batch && latest->children == 6);

        // Undoing on a later day is refused with a message saying that only the same day can be
        // undone.
        const Status late = stay::undoPromotion(c, batch, {QStringLiteral("2026-09-02 08:00:00"), QStringLiteral("园长")});
        QVERIFY(!late.ok && late.message.contains(QStringLiteral("只有当天可以撤销")));
        // The same stamp as the promotion, so the undo falls on the same day.
        const Status undone = stay::undoPromotion(c, batch, made);
        QVERIFY2(undone.ok, qPrintable(undone.message));
        QCOMPARE(rowsOf(c), before);
        // A second undo of the same batch is refused.
        QVERIFY(!stay::undoPromotion(c, batch, made).ok); // once
    }

    // One child changes class from a day: its bills from then take the new plan.
    void changingClassFromADay()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase c = db.connection();
        // 中一班 costs 900 and 中二班 costs 950, both from September.
        for (const auto& [name, fee] : {std::pair{"中一班", "900"}, std::pair{"中二班", "950"}})
            QCOMPARE(feeplans::save(c, test::planFromSeptember(QString::fromUtf8(name), QString::fromUtf8(fee), {}), kStamp).kind,
                     SaveOutcome::Saved);
        const qint64 child = addChild(c, QStringLiteral("调班生"), QStringLiteral("中一班"));
        generate(c, QStringLiteral("2026-09"));
        generate(c, QStringLiteral("2026-10"));
        // Both months are billed before the change from 1 October. This database holds a single
        // child, so the query can read every bill: September keeps 900 and October is re-priced to
        // 950.
        QVERIFY(stay::changeClass(c, child, QStringLiteral("中二班"), QDate(2026, 10, 1), kStamp).ok);
        QSqlQuery query(c);
        QVERIFY(query.exec("select group_concat(Period || ' ' || fei1, ', ') from (select Period, fei1 from Bills "
                           "order by Period)") && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("2026-09 900, 2026-10 950"));
        // Repeating the same change on the same day is refused.
        QVERIFY(!stay::changeClass(c, child, QStringLiteral("中二班"), QDate(2026, 10, 1), kStamp).ok);
    }

    // The free final year (autumn 2025): 大班 in full at a public
    // kindergarten; a mixed class by age 5 on 31 August; a private one up to
    // the public standard; never the meals. The waiver report's total is the
    // lines' total.
    void theFreeFinalYear_data()
    {
        // The rule text becomes the plan's FreeYear. The birth date becomes the child's ID number
        // through idBornOn. The expected amount is the reduction on column 1.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("born");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("waived");
        QTest::newRow("大班, public") << "公办;列=1" << "2020-08-31" << "每月" << "800.00";
        // Born 2020-08-31 the child is 5 on 2025-08-31, the cut-off. Born on 2020-09-01 it is not,
        // so nothing is waived.
        QTest::newRow("mixed class, 5 on 31 August") << "公办;列=1;年龄=5;截止=08-31" << "2020-08-31" << "每月" << "800.00";
        QTest::newRow("mixed class, 5 a day later") << "公办;列=1;年龄=5;截止=08-31" << "2020-09-01" << "每月" << "0.00";
        QTest::newRow("private, 800 against 500") << "民办 500;列=1" << "2020-08-31" << "每月" << "500.00";
        // Private at 500 a month over a term of five months gives 5 × 500 = 2500 waived, out of a
        // term's care fee of 4000.
        QTest::newRow("private, a term of five months") << "民办 500;列=1" << "2020-08-31" << "每学期" << "2500.00";
        QTest::newRow("no rule") << "" << "2020-08-31" << "每月" << "0.00";
    }
    void theFreeFinalYear()
    {
        QFETCH(QString, rule);
        QFETCH(QString, born);
        QFETCH(QString, kind);
        QFETCH(QString, waived);
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase c = db.connection();
        // Term rows bill 4000 care and 1500 meals for the autumn term, where monthly rows bill 800
        // and 300 for September.
        const bool term = kind == periodkind::kTerm;
        FeePlanRecord plan = test::planFromSeptember(QStringLiteral("大一班"), term ? QStringLiteral("4000") : QStringLiteral("800"),
                                                     term ? QStringLiteral("1500") : QStringLiteral("300"), kind);
        plan.ValidFrom = QStringLiteral("2025-09-01");
        plan.FreeYear = rule;
        QCOMPARE(feeplans::save(c, plan, kStamp).kind, SaveOutcome::Saved);
        const qint64 child = addChild(c, QStringLiteral("毕业生"), QStringLiteral("大一班"), idBornOn(born));
        // The classmate, born 2020-03-01, can be waived too. That is why the report's total is
        // checked against every waiver line in the database, not just the tested child's.
        addChild(c, QStringLiteral("同班生"), QStringLiteral("大一班"), idBornOn(QStringLiteral("2020-03-01")));
        generate(c, term ? QStringLiteral("2025-秋") : QStringLiteral("2025-09"));
        QString error;
        const auto account = bills::accountOf(c, child, &error);
        QVERIFY(account && account->bills.size() == 1);
        const BillState& bill = account->bills.front();
        // Index 0 holds column 1, the care fee, where the waiver falls. Index 1 holds the meals,
        // whose net must equal the plan.
        QCOMPARE(bill.reduced[0].toFixedText(), waived);
        QCOMPARE(bill.net()[1], bill.planned[1]); // meals never
        QSqlQuery lines(c);
        QVERIFY(lines.exec("select coalesce(sum(cast(Amount as real)), 0), count(*) from BillReductions where Reason='免保教费'") &&
                lines.next());
        const auto report = waiverReport(c, *termOfKey(QStringLiteral("2025-秋")), QString(), &error);
        QVERIFY2(report, qPrintable(error));
        // The real sum is turned back into fen, rounding half up, so that 1600.00 becomes 160000
        // and compares as Money.
        QCOMPARE(report->total().toFixedText(), Money::fromFen(qint64(lines.value(0).toDouble() * 100 + 0.5)).toFixedText());
        if (waived != QStringLiteral("0.00")) {
            const auto it = std::find_if(report->children.begin(), report->children.end(),
                                         [](const WaivedChild& w) { return w.name == QStringLiteral("毕业生"); });
            QVERIFY(it != report->children.end());
            QCOMPARE(it->idNumber, idBornOn(born));
            // A waived child counts five months for a term bill and one month for a monthly bill.
            QCOMPARE(it->months, term ? 5 : 1);
        }
        const ExportTable table = waiverTable(*report);
        // The table's last row carries the total in column 5.
        QCOMPARE(table.rows.back().value(5), report->total().toFixedText());
    }

    // Without windows: the waiver report of a term as a workbook and a PDF; a wrong term writes nothing.
    void theWaiverReportCommand()
    {
        TempDataDir data;
        data.createDatabase();
        {
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            FeePlanRecord plan = test::planFromSeptember(QStringLiteral("大一班"), QStringLiteral("800"), QStringLiteral("300"));
            plan.ValidFrom = QStringLiteral("2025-09-01");
            plan.FreeYear = QStringLiteral("民办 500;列=1");
            QCOMPARE(feeplans::save(db.connection(), plan, kStamp).kind, SaveOutcome::Saved);
            addChild(db.connection(), QStringLiteral("毕业生"), QStringLiteral("大一班"), idBornOn(QStringLiteral("2020-05-01")));
            generate(db.connection(), QStringLiteral("2025-09"));
            // Two months under the private 500 rule waive 2 × 500 = 1000.00, the figure the
            // command prints on standard error.
            generate(db.connection(), QStringLiteral("2025-10"));
        }
        for (const QString& file : {QStringLiteral("waiver.xlsx"), QStringLiteral("waiver.pdf")}) {
            QProcess command;
            // The program runs with no windows, once for each output file, and is given the data
            // directory explicitly.
            command.start(QStringLiteral(SHOUJU_EXE), {"--waiver-report", data.path(file), "--term", "2025-秋",
                                                       "--data-dir", data.ctx.programFolder});
            QVERIFY(command.waitForFinished(60000));
            const QByteArray said = command.readAllStandardError();
            QVERIFY2(command.exitCode() == 0 && said.contains("1 children, 1000.00 yuan waived"), said.constData());
            QVERIFY(QFileInfo(data.path(file)).size() > 0);
        }
        const QJsonArray sheet = test::workbookSheets(data.path(QStringLiteral("waiver.xlsx"))).value(QStringLiteral("免保教费")).toArray();
        QCOMPARE(sheet.size(), 4); // the header, the child, its class, the total
        QCOMPARE(sheet[1].toArray()[3].toString(), idBornOn(QStringLiteral("2020-05-01")));
        // The child's row counts 2 months, September and October.
        QCOMPARE(sheet[1].toArray()[4].toVariant().toInt(), 2);
        QProcess wrong;
        // "2025" is not a term key, so the run must fail and write no file.
        wrong.start(QStringLiteral(SHOUJU_EXE), {"--waiver-report", data.path(QStringLiteral("no.pdf")), "--term", "2025",
                                                 "--data-dir", data.ctx.programFolder});
        QVERIFY(wrong.waitForFinished(60000));
        QVERIFY(wrong.exitCode() != 0 && !QFileInfo::exists(data.path(QStringLiteral("no.pdf"))));
    }

    // Care-fee credit paid in one term and still held in a later one is marked; this term's is not.
    void careCreditAcrossATermIsMarked_data()
    {
        QTest::addColumn<QString>("paidOn");
        QTest::addColumn<bool>("carried");
        QTest::newRow("paid in the spring term") << "2026-06-15" << true;
        QTest::newRow("paid this autumn") << "2026-09-05" << false;
    }
    void careCreditAcrossATermIsMarked()
    {
        QFETCH(QString, paidOn);
        QFETCH(bool, carried);
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase c = db.connection();
        QCOMPARE(feeplans::save(c, test::planFromSeptember(QStringLiteral("大一班"), QStringLiteral("1200"), {}), kStamp).kind,
                 SaveOutcome::Saved);
        const qint64 child = addChild(c, QStringLiteral("预收生"), QStringLiteral("大一班"));
        // 500 of care is paid ahead before any bill exists, so it is all held as credit.
        ReceiptRecord ahead;
        ahead.DanHao = QStringLiteral("00001");
        ahead.DanDate = paidOn;
        ahead.XinName = QStringLiteral("预收生");
        ahead.fei[0] = QStringLiteral("500");
        ahead.zongE = QStringLiteral("500");
        QCOMPARE(ReceiptStore(c).writeReceipt(0, ahead, &kStamp).kind, SaveOutcome::Saved);
        QSqlQuery dated(c);
        // Every payment row is re-dated to the paid day. The test decides by that date, not by
        // when the receipt was written.
        QVERIFY(dated.exec(QStringLiteral("update BillPayments set CreatedAt='%1 10:00:00'").arg(paidOn)));
        QString error;
        // June 15 lies in a term before the one containing 1 October. September 5 lies in that
        // same term, so nothing is listed for it.
        const auto found = stay::creditsAcrossTerm(c, 1, QDate(2026, 10, 1), &error);
        QVERIFY2(found, qPrintable(error));
        QCOMPARE(found->size(), std::size_t(carried ? 1 : 0));
        if (carried) {
            QCOMPARE(found->front().childId, child);
            QCOMPARE(found->front().credit.toFixedText(), QStringLiteral("500.00"));
            // The summary text lists the child's name with the amount.
            QVERIFY(stay::carriedCreditText(*found).contains(QStringLiteral("预收生 500.00")));
        }
    }

    // A waived child who leaves: the bill gone to nothing keeps no waiver (it would ask less than nothing).
    void aWaivedBillGoneToNothingKeepsNoWaiver()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase c = db.connection();
        FeePlanRecord plan = test::planFromSeptember(QStringLiteral("大一班"), QStringLiteral("800"), QStringLiteral("300"));
        plan.ValidFrom = QStringLiteral("2025-09-01");
        // The public rule waives column 1 in full, 800 a month, from September 2025.
        plan.FreeYear = QStringLiteral("公办;列=1");
        QCOMPARE(feeplans::save(c, plan, kStamp).kind, SaveOutcome::Saved);
        const qint64 child = addChild(c, QStringLiteral("毕业生"), QStringLiteral("大一班"), idBornOn(QStringLiteral("2020-05-01")));
        generate(c, QStringLiteral("2025-09"));
        generate(c, QStringLiteral("2025-10"));
        QString error;
        // The child leaves on 30 September under the default rule, so October's bill goes to
        // nothing.
        const auto planned = stay::planLeaving(c, child, QDate(2025, 9, 30), LeaveRule{}, 1, 2, &error);
        QVERIFY2(planned, qPrintable(error));
        QVERIFY(stay::leaveChild(c, *planned, QString(), 2, {QStringLiteral("2025-09-30 17:00:00"), QString()}).ok);
        const auto account = bills::accountOf(c, child, &error);
        QVERIFY(account && account->bills.size() == 2);
        const BillState& october = account->bills.back();
        QCOMPARE(october.period, QStringLiteral("2025-10"));
        QCOMPARE(sumOf(october.planned), Money{});
        QCOMPARE(sumOf(october.reduced), Money{});
        // Nothing was paid, so leaving leaves no credit either.
        QCOMPARE(sumOf(account->credit), Money{});
        QCOMPARE(account->bills.front().reduced[0].toFixedText(), QStringLiteral("800.00")); // September's stays
    }

    void aRuleThatDoesNotReadIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no kind") << "列=1";
        QTest::newRow("private without its standard") << "民办;列=1";
        QTest::newRow("no column") << "公办";
        QTest::newRow("a column beyond six") << "公办;列=7";
        QTest::newRow("a cut-off that is no day") << "公办;列=1;年龄=5;截止=02-30";
    }
    // Each text is refused with a reason that names the free-year rule.
    void aRuleThatDoesNotReadIsRefused()
    {
        QFETCH(QString, text);
        QString why;
        QVERIFY(!FreeYearRule::fromText(text, &why));
        QVERIFY(why.contains(QStringLiteral("免保教费的规则")));
        // A full rule with two columns, an age and a cut-off must read.
        const auto read = FreeYearRule::fromText(QStringLiteral("民办 500;列=1,3;年龄=5;截止=08-31"), &why);
        QVERIFY(read);
        // Writing a rule back with text() and reading it again yields the same text, so the saved
        // form round-trips.
        QCOMPARE(FreeYearRule::fromText(read->text(), &why)->text(), read->text());
    }
};

QTEST_MAIN(TestChildStay)
#include "test_childstay.moc"
