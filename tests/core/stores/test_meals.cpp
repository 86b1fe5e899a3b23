/*
 * Exercises meal-fee handling end to end against a fresh database in each test: the school-day
 * calendar, the rule that turns runs of absent school days into refundable days, settling a
 * month's refunds as bill credit or as cash receipts, and the monthly meal statement with its term
 * balance and its command-line workbook and PDF export. Each test builds its data in a temporary
 * data folder. It sets day kinds and attendance marks through the meals functions, generates bills
 * or writes receipts, then compares refunds, accounts and statements with figures worked out by
 * hand or summed straight from the tables. Refunds are computed, settled and computed again, so
 * each later settle sees only the difference from what was already settled. Every test works in
 * October, whose 1st is a Thursday.
 */
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "core/reports/Arrears.h"
#include "core/reports/MealStatement.h"
#include "core/stores/ListSearch.h"
#include "core/stores/ReceiptList.h"
#include "core/stores/ReceiptStore.h"
#include "core/stores/Meals.h"
#include "support/PdfProbe.h"
#include "support/PlanFixture.h"
#include "support/WorkbookProbe.h"
#include "support/TempDataDir.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

// The one stamp passed to every write in these tests, so all logged activity and settlements carry
// the same time and user.
const ActivityStamp kStamp{QStringLiteral("2026-10-31 17:00:00"), QStringLiteral("园长")};

// Every day the tests name falls in October, so day(8) is the Thursday after the week off and
// day(12) the following Monday.
QDate day(int d)
{
    return QDate(2026, 10, d);
}

} // namespace

// Each slot opens its own temporary data folder and database, so no marks, bills or receipts carry
// over between tests or data rows.
class TestMeals : public QObject
{
    Q_OBJECT

private slots:
    // October 2026: its weekdays; the National Day week (1–7) off, Saturday
    // the 10th a make-up day; a day made ordinary again; a kind not known refused.
    void schoolDaysFollowTheCalendar()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QString error;
        // Before any day is marked the calendar is plain weekdays: 1–2, 5–9, 12–16, 19–23 and
        // 26–30 make 22.
        QCOMPARE(meals::schoolDays(db.connection(), day(1), &error)->size(), std::size_t(22)); // weekdays of October
        // Of the seven days off only 1, 2, 5, 6 and 7 are weekdays, so marking them removes 5
        // school days.
        for (int d = 1; d <= 7; ++d)
            QVERIFY(meals::setDayKind(db.connection(), day(d), daykind::kHoliday).ok);
        // A make-up kind adds a Saturday that counting weekdays alone would skip.
        QVERIFY(meals::setDayKind(db.connection(), day(10), daykind::kMakeUp).ok);
        const auto days = meals::schoolDays(db.connection(), day(1), &error);
        // 22 weekdays, less the 5 off, plus the make-up Saturday, gives 18.
        QCOMPARE(days->size(), std::size_t(22 - 5 + 1));
        QCOMPARE(days->front(), day(8));
        // The list is in date order: 8, 9, then the make-up 10th ahead of Monday the 12th.
        QCOMPARE((*days)[2], day(10));
        // An empty kind clears the 10th back to an ordinary Saturday, leaving the 17 weekdays
        // outside the week off.
        QVERIFY(meals::setDayKind(db.connection(), day(10), QString()).ok);
        QCOMPARE(meals::schoolDays(db.connection(), day(1), &error)->size(), std::size_t(17));
        // A kind that is not one of the daykind constants is refused, not stored.
        QVERIFY(!meals::setDayKind(db.connection(), day(10), QStringLiteral("周末")).ok);
    }

    // Runs of absent school days against the rule, the run boundaries
    // across a weekend and a holiday included.
    void refundableDaysFollowTheRule_data()
    {
        // Comma-separated day:mark pairs, each day a date of the test month; days not listed are
        // present.
        QTest::addColumn<QString>("marks"); // day:mark,…
        // The shortest run of consecutive absent school days that earns a refund.
        QTest::addColumn<int>("minRun");
        // When true, only 病 marks build a run and any other mark ends it, as the 事 rows show.
        QTest::addColumn<bool>("sickOnly");
        // The number of refundable days the rule must return.
        QTest::addColumn<int>("expected");
        // School days in the test's calendar: Thu 8, Fri 9, (Sat 10 off), (Sun 11 off), Mon 12 …, Wed 14 a holiday.
        QTest::newRow("none") << "" << 3 << false << 0;
        // Two days fall short of a minimum of 3, so nothing refunds.
        QTest::newRow("two days, short") << "8:缺,9:缺" << 3 << false << 0;
        // Fri 9 and Mon 12 are neighbours in the day list, so 9, 12 and 13 are one run of 3 across
        // the weekend; 缺 and 病 both count.
        QTest::newRow("over the weekend") << "9:缺,12:缺,13:病" << 3 << false << 3;
        // 13 and 15 lie either side of the holiday and are consecutive school days, so 13, 15 and
        // 16 make a run of 3.
        QTest::newRow("over the holiday") << "13:缺,15:缺,16:事" << 3 << false << 3;
        // The unmarked 12th is a present day, so 8–9 and 13–15 are two runs of 2, each short of 3.
        QTest::newRow("a present day breaks it") << "8:缺,9:缺,13:缺,15:缺" << 3 << false << 0;
        // With a minimum of 1, each absent day refunds by itself: 2.
        QTest::newRow("every day") << "8:缺,13:缺" << 1 << false << 2;
        // All six school days in one run refund all 6.
        QTest::newRow("six days") << "8:病,9:病,12:病,13:病,15:病,16:病" << 3 << false << 6;
        // The 事 on the 9th ends the sick run after one day; 12, 13 and 15 then make 3.
        QTest::newRow("sick only, broken by 事") << "8:病,9:事,12:病,13:病,15:病" << 3 << true << 3;
        // The 事 on the 12th leaves a sick run of 2, short of 3.
        QTest::newRow("sick only, short") << "8:病,9:病,12:事" << 3 << true << 0;
        // The 14th is not in the day list, so its mark is ignored; 13 and 15 make a run of 2,
        // which meets a minimum of 2.
        QTest::newRow("a holiday mark is no school day") << "14:缺,13:缺,15:缺" << 2 << false << 2;
    }
    void refundableDaysFollowTheRule()
    {
        QFETCH(QString, marks);
        QFETCH(int, minRun);
        QFETCH(bool, sickOnly);
        QFETCH(int, expected);
        // The school days the rule sees: leaving 10, 11 and 14 out of the list is how the weekend
        // and the holiday are modelled here.
        std::vector<QDate> days;
        for (const int d : {8, 9, 12, 13, 15, 16})
            days.push_back(day(d));
        QHash<QDate, QString> marked;
        for (const QString& pair : marks.split(u',', Qt::SkipEmptyParts))
            marked.insert(day(pair.section(u':', 0, 0).toInt()), pair.section(u':', 1));
        QCOMPARE(meals::refundableDays(days, marked, minRun, sickOnly), expected);
    }

    // A month of 20 children with runs of 1–6 absent days under "at least 3
    // consecutive school days, 20 元 a day": each refund equals the truth
    // table; settling twice refunds once; a change after settling settles the
    // difference; the credit lands in the meal column and the next bill takes it.
    void aMonthIsSettledOnce()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase conn = db.connection();
        // 20 a day back for runs of at least 3, as the slot's comment says; the first fee column
        // is set to 1200 so the bills carry a fee outside the meal column too.
        FeePlanRecord plan = test::mealPlan(QStringLiteral("20"), QStringLiteral("3"));
        plan.fei[0] = QStringLiteral("1200");
        QCOMPARE(feeplans::save(conn, plan, kStamp).kind, SaveOutcome::Saved);
        // Holidays 1–7 October and 14 October; Saturday the 10th a make-up day.
        for (int d = 1; d <= 7; ++d)
            QVERIFY(meals::setDayKind(conn, day(d), daykind::kHoliday).ok);
        QVERIFY(meals::setDayKind(conn, day(14), daykind::kHoliday).ok);
        QVERIFY(meals::setDayKind(conn, day(10), daykind::kMakeUp).ok);
        QString error;
        // The 17 school days, in order: 8, 9, 10, 12, 13, 15, 16, 19–23 and 26–30.
        const std::vector<QDate> days = *meals::schoolDays(conn, day(1), &error);
        QCOMPARE(days.size(), std::size_t(17)); // 22 weekdays, less 5 of the week off and the 14th, and the 10th

        // Child i is absent from the i-th school day for a run of (i % 6) + 1 days; the truth: runs of 3 or more.
        QSqlQuery q(conn);
        std::vector<qint64> ids;
        std::vector<int> truthDays;
        for (int i = 0; i < 20; ++i) {
            q.prepare(QStringLiteral("insert into you (XinName, BanJi) values (?, '大一班')"));
            // Names carry the index as two zero-padded digits, so each child gets its own name.
            q.addBindValue(QStringLiteral("幼儿%1").arg(i, 2, 10, QChar(u'0')));
            QVERIFY(q.exec());
            ids.push_back(q.lastInsertId().toLongLong());
            // Run lengths cycle through 1 to 6 as i goes up.
            const int run = i % 6 + 1;
            // Marks alternate 缺 and 病 along a run, so a refund counts both kinds; the index wraps
            // modulo 17, so children 17 to 19 start again at the 8th.
            for (int k = 0; k < run; ++k)
                QVERIFY(meals::setMark(conn, ids.back(), days[std::size_t((i + k) % int(days.size()))],
                                       k % 2 ? attendance::kSick : attendance::kAbsent, kStamp)
                            .ok);
            // A run that wraps past the month's last school day is two runs.
            const int before = std::min(run, int(days.size()) - i % int(days.size()));
            // Worked: i = 16 has a run of 5 starting at days[16], the 30th; before = min(5, 17 −
            // 16) = 1 and after = 4, so only the wrapped part refunds, 4 days.
            const int after = run - before;
            truthDays.push_back((before >= 3 ? before : 0) + (after >= 3 ? after : 0));
        }
        // Every child is listed, even those with no refundable days, so the list holds all 20.
        const auto now = meals::refunds(conn, day(1), QString(), &error);
        QVERIFY2(now, qPrintable(error));
        QCOMPARE(now->size(), std::size_t(20));
        for (const MealRefund& r : *now) {
            // The position of the refund's child in ids, which is also its index in truthDays.
            const auto at = std::size_t(std::find(ids.begin(), ids.end(), r.childId) - ids.begin());
            QCOMPARE(r.days, truthDays[at]);
            // 20 a day is 2000 fen per refundable day.
            QCOMPARE(r.amount, Money::fromFen(2000 * truthDays[at]));
        }
        qint64 settled = 0;
        // settled receives how many refunds this call wrote; the first call writes those of the
        // children with refundable days.
        QVERIFY(meals::settle(conn, day(1), *now, 2, kStamp, &settled).ok);
        QVERIFY(settled > 0);
        // Twice: nothing more.
        QVERIFY(meals::settle(conn, day(1), *meals::refunds(conn, day(1), QString(), &error), 2, kStamp, &settled).ok);
        QCOMPARE(settled, qint64(0));
        // A child's absences changed after settling: only the difference.
        const qint64 changed = ids[2]; // three days, refunded 60
        // days[5] is the 15th; marking it sick extends child 2's run of 10, 12 and 13 to 4 days.
        QVERIFY(meals::setMark(conn, changed, days[5], attendance::kSick, kStamp).ok);
        const auto again = meals::refunds(conn, day(1), QString(), &error);
        const auto it = std::find_if(again->begin(), again->end(), [&](const MealRefund& r) { return r.childId == changed; });
        QCOMPARE(it->days, 4);
        // The difference is the new refund less what was settled: 80 − 60 = 20.
        QCOMPARE(it->difference(), Money::fromFen(2000));
        QVERIFY(meals::settle(conn, day(1), *again, 2, kStamp, &settled).ok);
        QCOMPARE(settled, qint64(1));
        // Three settle calls made two log entries; the call that settled nothing added none.
        QVERIFY(q.exec(QStringLiteral("select count(*) from ActivityLog where Action='伙食费结算'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        // The credit is in the meal column, and November's bill takes it.
        QCOMPARE(bills::accountOf(conn, changed, &error)->credit[1], Money::fromFen(8000));
        GenerateOutcome made;
        QVERIFY(bills::generate(conn, *bills::periodOf(QStringLiteral("2026-11")), kStamp, &made).ok);
        const auto account = bills::accountOf(conn, changed, &error);
        // Generating November's bill uses up the credit.
        QCOMPARE(account->credit[1], Money{});
        // November's 400 meal fee less the 80 credit leaves 320 open in the meal column.
        QCOMPARE(account->bills.front().open()[1], Money::fromFen(32000));
    }


    // October 2026 (22 school days, the 1st a Thursday), meals 400 a month, 20
    // a day back for runs of 3: 甲 paid 400 and is refunded 60 in cash on a
    // receipt of its own; 乙 came on the 15th; 丙 left on the 9th; 丁 is
    // refunded 60 as credit. The meal account counts each refund once, the
    // child-days only days enrolled, and 丁's statement shows the credit.
    void mealMoneyIsCountedOnceEverywhere()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase conn = db.connection();
        QCOMPARE(feeplans::save(conn, test::mealPlan(QStringLiteral("20"), QStringLiteral("3")), kStamp).kind,
                 SaveOutcome::Saved);
        QSqlQuery q(conn);
        QHash<QString, qint64> ids;
        for (const auto& [name, start, leave] : {std::tuple{"甲", "", ""}, std::tuple{"乙", "2026-10-15", ""},
                                                 std::tuple{"丙", "2026-09-01", "2026-10-09"}, std::tuple{"丁", "", ""}}) {
            // An empty StartDate or LeaveDate leaves the child enrolled for the whole month, as
            // the counts for 甲 and 丁 below show.
            q.prepare(QStringLiteral("insert into you (XinName, BanJi, StartDate, LeaveDate) values (?, '大一班', ?, ?)"));
            q.addBindValue(QString::fromUtf8(name));
            q.addBindValue(QString::fromLatin1(start));
            q.addBindValue(QString::fromLatin1(leave));
            QVERIFY(q.exec());
            ids.insert(QString::fromUtf8(name), q.lastInsertId().toLongLong());
        }
        // No holiday is set in this test, so 12–14 are three school days: 60 for 甲.
        for (int d : {12, 13, 14})
            QVERIFY(meals::setMark(conn, ids.value(QStringLiteral("甲")), day(d), attendance::kSick, kStamp).ok);
        // 19–21 give 丁 a run of 3: 60.
        for (int d : {19, 20, 21})
            QVERIFY(meals::setMark(conn, ids.value(QStringLiteral("丁")), day(d), attendance::kAbsent, kStamp).ok);
        GenerateOutcome made;
        QVERIFY(bills::generate(conn, *bills::periodOf(QStringLiteral("2026-10")), kStamp, &made).ok);
        ReceiptRecord paid;
        paid.XinName = QStringLiteral("甲");
        paid.BanJi = QStringLiteral("大一班");
        paid.DanDate = QStringLiteral("2026-10-08");
        // Column 1 is the meal column, the same index the credit and paid arrays use.
        paid.fei[1] = QStringLiteral("400");
        paid.zongE = QStringLiteral("400");
        // Key 0 writes a new receipt; a nonzero id means it was saved.
        QVERIFY(ReceiptStore(conn).writeReceipt(0, paid, &kStamp).id);

        QString error;
        const auto before = meals::refunds(conn, day(1), QString(), &error);
        const auto first = std::find_if(before->begin(), before->end(),
                                        [&](const MealRefund& r) { return r.childId == ids.value(QStringLiteral("甲")); });
        // Three days at 20 each offers 甲 60.
        QCOMPARE(first->difference(), Money::fromFen(6000));
        QString number;
        // Pays 甲's refund out on a receipt of its own; number receives that receipt's number.
        QCOMPARE(meals::refundByReceipt(conn, day(1), *first, 2, CapitalStyle::Classic, kStamp, &number).kind, SaveOutcome::Saved);
        qint64 settled = 0;
        QVERIFY(meals::settle(conn, day(1), *meals::refunds(conn, day(1), QString(), &error), 2, kStamp, &settled).ok);
        // Once 甲's refund has been paid out, settling credits only 丁's 60.
        QCOMPARE(settled, qint64(1)); // 丁 alone: 甲 was paid out

        const auto s = mealStatement(conn, day(1), 2, QStringLiteral("伙食费"), &error);
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(s->received.toFixedText(), QStringLiteral("400.00"));
        // 120 is 甲's 60 paid in cash plus 丁's 60 settled as credit, each counted once; received
        // stays at the 400 paid.
        QCOMPARE(s->refunds.toFixedText(), QStringLiteral("120.00"));
        // Net is received less refunds: 400 − 120 = 280.
        QCOMPARE(s->net().toFixedText(), QStringLiteral("280.00"));
        // Enrolled school days less absences: 甲 22 − 3 = 19; 乙 from the 15th has 12 (15, 16,
        // 19–23, 26–30); 丙 up to the 9th has 7 (1, 2, 5–9); 丁 22 − 3 = 19.
        QCOMPARE(s->childDays, qint64(19 + 12 + 7 + 19));

        // 丁 owes October's 400 less the 60 settled, and the statement says so line by line.
        const auto statement = childStatement(conn, ids.value(QStringLiteral("丁")), day(1), day(31), &error);
        QVERIFY2(statement, qPrintable(error));
        // 丁's October meal bill of 400 less the 60 credit.
        QCOMPARE(statement->closing.toFixedText(), QStringLiteral("340.00"));
        // The settlement is the statement's last line and gives the month and the days counted.
        QCOMPARE(statement->lines.back().what, QStringLiteral("伙食费结算 2026-10（3 天）"));
        // The account's own owed total agrees with the statement's closing figure.
        QCOMPARE(sumOf(bills::accountOf(conn, ids.value(QStringLiteral("丁")), &error)->owed()).toFixedText(),
                 QStringLiteral("340.00"));
    }


    // A refund paid out on a receipt of its own, then the receipt undone: the
    // month's settlement offers the refund again (never neither cash nor
    // credit); the receipt brought back takes it again.
    void anUndoneRefundReceiptGivesTheRefundBack_data()
    {
        // Steps applied in order to the refund receipt, or to its reversal.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("offered"); // fen the settlement offers afterwards
        // Voiding, deleting or reversing the refund receipt gives the 60 back to the month's
        // settlement.
        QTest::newRow("voided") << QStringList{"void"} << 6000;
        QTest::newRow("deleted") << QStringList{"delete"} << 6000;
        QTest::newRow("reversed") << QStringList{"reverse"} << 6000;
        // Restoring the deleted receipt from the recycle bin takes the refund again, so nothing is
        // offered.
        QTest::newRow("deleted and restored") << QStringList{"delete", "restore"} << 0;
        // Voiding the reversal brings the refund receipt's effect back, so nothing is offered.
        QTest::newRow("its reversal voided") << QStringList{"reverse", "void reversal"} << 0;
        // Voided and then deleted, the receipt still gives the 60 back once, not twice.
        QTest::newRow("voided, then deleted") << QStringList{"void", "delete"} << 6000;
    }
    void anUndoneRefundReceiptGivesTheRefundBack()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, offered);
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase conn = db.connection();
        QCOMPARE(feeplans::save(conn, test::mealPlan(QStringLiteral("20"), QStringLiteral("3")), kStamp).kind,
                 SaveOutcome::Saved);
        QSqlQuery q(conn);
        QVERIFY(q.exec(QStringLiteral("insert into you (XinName, BanJi) values ('甲', '大一班')")));
        const qint64 child = q.lastInsertId().toLongLong();
        // Sick 12–14 with no holiday set makes one run of 3: 60.
        for (int d : {12, 13, 14})
            QVERIFY(meals::setMark(conn, child, day(d), attendance::kSick, kStamp).ok);
        QString error;
        // The fen the settlement would still offer the only child; front() relies on there being
        // exactly one child.
        const auto offeredNow = [&] {
            const auto all = meals::refunds(conn, day(1), QString(), &error);
            return int(all->front().difference().fen());
        };
        QCOMPARE(offeredNow(), 6000);
        QString number;
        const SaveOutcome refund =
            meals::refundByReceipt(conn, day(1), meals::refunds(conn, day(1), QString(), &error)->front(), 2, CapitalStyle::Classic, kStamp, &number);
        QCOMPARE(refund.kind, SaveOutcome::Saved);
        // Once the refund is paid out on a receipt, the settlement offers nothing.
        QCOMPARE(offeredNow(), 0);
        ReceiptStore store(conn);
        // The reversal's id is kept so a later step can void it.
        qint64 reversal = 0;
        for (const QString& step : steps) {
            if (step == QStringLiteral("void")) {
                QVERIFY(store.voidReceipts({refund.id}, QStringLiteral("退错了"), kStamp).ok);
            } else if (step == QStringLiteral("delete")) {
                // Deleting through the receipt list moves the row into DanBiao_deleted, where the
                // restore step finds it.
                QVERIFY(deleteRows(conn, receiptListDefinition(), {refund.id}, kStamp).ok);
            } else if (step == QStringLiteral("restore")) {
                // Only one receipt has been deleted, so the first recycle row is the refund
                // receipt.
                QVERIFY(q.exec(QStringLiteral("select RecycleID from DanBiao_deleted")) && q.next());
                QVERIFY(restoreRows(conn, QStringLiteral("DanBiao"), {q.value(0).toLongLong()}, kStamp).ok);
            } else if (step == QStringLiteral("reverse")) {
                // Reversing writes a receipt of its own, whose id is kept.
                const SaveOutcome made = store.reverseReceipt(refund.id, kStamp, &number);
                QCOMPARE(made.kind, SaveOutcome::Saved);
                reversal = made.id;
            } else if (step == QStringLiteral("void reversal")) {
                QVERIFY(store.voidReceipts({reversal}, QStringLiteral("红冲错了"), kStamp).ok);
            }
        }
        QCOMPARE(offeredNow(), offered);
    }


    // An amount text read one way everywhere: an old receipt's "400元" pays
    // no bill and is counted apart in the 伙食费公示, never as 400 in one
    // place and 0 in another; "4e2" is 400 in both.
    void anAmountTextIsReadOneWay()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase conn = db.connection();
        QCOMPARE(feeplans::save(conn, test::mealPlan(QStringLiteral("20"), QStringLiteral("3")), kStamp).kind,
                 SaveOutcome::Saved);
        QSqlQuery q(conn);
        QVERIFY(q.exec(QStringLiteral("insert into you (XinName, BanJi) values ('甲', '大一班')")));
        const qint64 child = q.lastInsertId().toLongLong();
        GenerateOutcome made;
        // October's bill must exist before the receipts, so the readable amount has a bill to pay.
        QVERIFY(bills::generate(conn, *bills::periodOf(QStringLiteral("2026-10")), kStamp, &made).ok);
        ReceiptStore store(conn);
        // Two receipts for the same child, both in the meal column; only their amount text
        // differs.
        for (const char* fee : {"400元", "4e2"}) {
            ReceiptRecord r;
            r.XinName = QStringLiteral("甲");
            r.BanJi = QStringLiteral("大一班");
            r.DanDate = QStringLiteral("2026-10-08");
            r.fei[1] = QString::fromUtf8(fee);
            QVERIFY(store.writeReceipt(0, r, &kStamp).id);
        }
        QString error;
        const auto account = bills::accountOf(conn, child, &error);
        // Only "4e2" reads as 400; "400元" is not read as an amount and pays nothing.
        QCOMPARE(account->bills.front().paid[1], Money::fromFen(40000)); // "4e2" alone
        // The text that is not read as an amount leaves no credit behind either.
        QCOMPARE(account->credit[1], Money{});
        const auto s = mealStatement(conn, day(1), 2, QStringLiteral("伙食费"), &error);
        QCOMPARE(s->received.toFixedText(), QStringLiteral("400.00"));
        // The statement lists that text apart instead of summing it, which matches the bill side.
        QCOMPARE(s->notAmounts, QStringList{QStringLiteral("400元")});
    }

    // 伙食费公示 of a month: its figures against the database's own sums, and
    // the command's workbook and PDF read back.
    // The term so far on October's notice: September's and October's meal
    // income less refunds against their spending, the balance as a share of
    // the income, marked beyond the office's limit either way.
    void theTermsBalanceIsMarkedBeyondTheLimit_data()
    {
        // Term spending in fen, split between September and October.
        QTest::addColumn<qint64>("spentFen");
        // The limit setting's text; when empty the default applies, which the expected lines print
        // as ±2%.
        QTest::addColumn<QString>("limit");
        // The balance as a share of net income in hundredths of a percent: 150 is 1.5%.
        QTest::addColumn<int>("share");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("line");
        // Net 20000, spent 19700: a balance of 300 is 1.5% of 20000, inside ±2%.
        QTest::newRow("+1.5 %") << qint64(1970000) << QString() << 150 << false
                                << QStringLiteral("本学期结余（占净收入 1.5%）=300.00");
        // Spent 20500: −500 is −2.5%, beyond 2%, so marked.
        QTest::newRow("-2.5 %") << qint64(2050000) << QString() << -250 << true
                                << QStringLiteral("本学期亏损（占净收入 -2.5%），超出 ±2%=-500.00");
        // The same −2.5% within a limit of 3 is not marked.
        QTest::newRow("-2.5 % within a limit of 3") << qint64(2050000) << QStringLiteral("3") << -250 << false
                                                    << QStringLiteral("本学期亏损（占净收入 -2.5%）=-500.00");
        // Nothing spent: the balance is the whole net 20000, 100% or 10000.
        QTest::newRow("nothing spent") << qint64(0) << QString() << 10000 << true
                                       << QStringLiteral("本学期结余（占净收入 100%），超出 ±2%=20000.00");
    }

    void theTermsBalanceIsMarkedBeyondTheLimit()
    {
        QFETCH(qint64, spentFen);
        QFETCH(QString, limit);
        QFETCH(int, share);
        QFETCH(bool, marked);
        QFETCH(QString, line);
        TempDataDir data;
        data.createDatabase();
        if (!limit.isEmpty())
            QVERIFY(WriteSetting(setting::kMain, setting::kMealBalanceLimit, limit, data.ctx.settingsPath));
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase conn = db.connection();
        QSqlQuery q(conn);
        // 10,000 of meal fees in September and in October; August's belongs to the spring term.
        for (const char* date : {"2026-08-31", "2026-09-15", "2026-10-15"}) {
            // Raw rows put 10000 in the meal column fei2 and in zongE.
            q.prepare(QStringLiteral("insert into DanBiao (DanDate, XinName, fei2, zongE) values (?, '甲', '10000', '10000')"));
            q.addBindValue(QString::fromLatin1(date));
            QVERIFY(q.exec());
        }
        if (spentFen > 0) {
            // Half and the remainder, so an odd fen total still sums exactly.
            QVERIFY(addMealSpending(conn, QDate(2026, 9, 20), QStringLiteral("菜场"), Money::fromFen(spentFen / 2), kStamp).ok);
            QVERIFY(addMealSpending(conn, day(20), QStringLiteral("菜场"), Money::fromFen(spentFen - spentFen / 2), kStamp).ok);
        }
        // August spending belongs to the spring term and must not reach termSpent.
        QVERIFY(addMealSpending(conn, QDate(2026, 8, 20), QStringLiteral("上学期"), Money::fromFen(777700), kStamp).ok);
        QString error;
        const auto s = mealStatement(conn, day(1), 2, QStringLiteral("伙食费"), &error,
                                     mealBalanceLimit(data.ctx.settingsPath));
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(s->received.toText(), QStringLiteral("10000")); // October's own figures as before
        QCOMPARE(s->term.key, QStringLiteral("2026-秋"));
        // September's 10000 plus October's 10000; August's receipt is left out.
        QCOMPARE(s->termNet.toText(), QStringLiteral("20000"));
        QCOMPARE(s->termSpent.fen(), spentFen);
        QCOMPARE(*s->termBalanceShare(), share);
        QCOMPARE(s->beyondLimit(), marked);
        // Rows of the document's first section are label and value pairs, joined with = to compare
        // as one line.
        const PrintedTable document = mealStatementDocument(*s, QString());
        QStringList lines;
        for (const QStringList& row : document.sections.front().rows)
            lines << row.value(0) + u'=' + row.value(1);
        QVERIFY2(lines.contains(line), qPrintable(lines.join(u'\n')));
    }

    void theMonthsStatementAddsUp()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase conn = db.connection();
        // A minimum run of 1 makes every absent school day refund.
        const FeePlanRecord plan = test::mealPlan(QStringLiteral("20"), QStringLiteral("1"));
        QCOMPARE(feeplans::save(conn, plan, kStamp).kind, SaveOutcome::Saved);
        QSqlQuery q(conn);
        std::vector<qint64> ids;
        for (int i = 0; i < 4; ++i) {
            q.prepare(QStringLiteral("insert into you (XinName, BanJi) values (?, '大一班')"));
            q.addBindValue(QStringLiteral("幼儿%1").arg(i));
            QVERIFY(q.exec());
            ids.push_back(q.lastInsertId().toLongLong());
        }
        // The holiday leaves 21 school days in the month.
        QVERIFY(meals::setDayKind(conn, day(14), daykind::kHoliday).ok);
        // Child 0 absent on the 8th and 9th: 2 days at 20 is 40.
        QVERIFY(meals::setMark(conn, ids[0], day(8), attendance::kSick, kStamp).ok);
        QVERIFY(meals::setMark(conn, ids[0], day(9), attendance::kAbsent, kStamp).ok);
        // Child 1's mark on the holiday must not reduce child-days.
        QVERIFY(meals::setMark(conn, ids[1], day(14), attendance::kAbsent, kStamp).ok); // a holiday: not counted
        // Receipts: two in October (one voided), one in September, one typed as 2026年10月20日.
        const char* receipts[][3] = {{"2026-10-08", "400", ""}, {"2026-10-09", "380.50", "作废"}, {"2026-09-30", "400", ""},
                                     {"2026年10月20日", "399.99", ""}};
        for (const auto& r : receipts) {
            q.prepare(QStringLiteral("insert into DanBiao (DanHao, DanDate, XinName, fei2, zongE) values (?, ?, '幼儿0', ?, ?)"));
            // The first ten characters of the date text give each row its own number.
            q.addBindValue(QString::fromLatin1(r[0]).left(10));
            q.addBindValue(QString::fromUtf8(r[0]));
            q.addBindValue(QString::fromLatin1(r[1]));
            q.addBindValue(QString::fromLatin1(r[1]));
            QVERIFY(q.exec());
            // A ReceiptState row with VoidedAt set marks the second receipt voided.
            if (QString::fromUtf8(r[2]) == QStringLiteral("作废"))
                QVERIFY(q.exec(QStringLiteral("insert into ReceiptState (DanBiaoID, VoidedAt, VoidReason) values (%1, "
                                              "'2026-10-09 10:00:00', '错')")
                                   .arg(q.lastInsertId().toLongLong())));
        }
        QString error;
        qint64 settled = 0;
        // Refunds are settled first, so MealSettlements holds the month's 40.
        QVERIFY(meals::settle(conn, day(1), *meals::refunds(conn, day(1), QString(), &error), 2, kStamp, &settled).ok);
        QVERIFY(addMealSpending(conn, day(12), QStringLiteral("城南菜场"), Money::fromFen(123456), kStamp).ok);
        QVERIFY(addMealSpending(conn, day(26), QStringLiteral("粮油店"), Money::fromFen(50000), kStamp).ok);
        // November spending lies outside the month.
        QVERIFY(addMealSpending(conn, QDate(2026, 11, 2), QStringLiteral("下个月"), Money::fromFen(999), kStamp).ok);
        // A zero amount is refused.
        QVERIFY(!addMealSpending(conn, day(26), QStringLiteral("零"), Money{}, kStamp).ok);

        const auto s = mealStatement(conn, day(1), 2, QStringLiteral("伙食费"), &error);
        QVERIFY2(s, qPrintable(error));
        // The database's own sums.
        const auto fen = [&](const QString& sql) {
            // Sums are read as doubles, scaled to fen and rounded; a failed query gives −1, so the
            // compare fails.
            return q.exec(sql) && q.next() ? qRound64(q.value(0).toDouble() * 100) : -1;
        };
        // October rows in either date form that are not voided.
        QCOMPARE(s->received.fen(), fen(QStringLiteral("select sum(fei2) from DanBiao d where (DanDate like '2026-10%' or "
                                                      "DanDate like '2026年10月%') and not exists (select 1 from "
                                                      "ReceiptState r where r.DanBiaoID=d.DanBiaoID and r.VoidedAt is not null)")));
        QCOMPARE(s->refunds.fen(), fen(QStringLiteral("select sum(Amount) from MealSettlements where Month='2026-10'")));
        QCOMPARE(s->spent.fen(), fen(QStringLiteral("select sum(Amount) from MealSpending where Day like '2026-10%'")));
        // Counts October marks other than the holiday one: child 0's two.
        QVERIFY(q.exec(QStringLiteral("select count(*) from Attendance where Day like '2026-10%' and Day<>'2026-10-14'")) && q.next());
        QCOMPARE(s->childDays, qint64(4 * 21) - q.value(0).toLongLong()); // 22 weekdays less the holiday
        // 400 + 399.99; the voided 380.50 and September's 400 are left out.
        QCOMPARE(s->received.toText(), QStringLiteral("799.99"));
        // Child 0's 2 days at 20.
        QCOMPARE(s->refunds.toText(), QStringLiteral("40"));
        QCOMPARE(s->costPerChildDay()->toText(), QStringLiteral("21.15")); // 1734.56 / 82 = 21.153…

        // Closes the test's connection before a separate process opens the same file.
        db.close();
        QProcess command;
        // The workbook and PDF runs pass the same arguments and differ only in the output file
        // name.
        const auto run = [&](const QString& file) {
            command.start(QStringLiteral(SHOUJU_EXE), {"--meal-statement", data.path(file), "--month", "2026-10",
                                                       "--data-dir", data.ctx.programFolder});
            // Waits up to 60 seconds, then returns the process's exit code.
            command.waitForFinished(60000);
            return command.exitCode();
        };
        QCOMPARE(run(QStringLiteral("meal.xlsx")), 0);
        // Sheets come back as JSON keyed by sheet name, each row an array of cells.
        const QJsonObject book = test::workbookSheets(data.path(QStringLiteral("meal.xlsx")));
        const QJsonArray figures = book.value(QStringLiteral("伙食费公示")).toArray();
        QStringList lines;
        for (const QJsonValue& row : figures)
            lines << row.toArray()[0].toString() + u'=' + row.toArray()[1].toVariant().toString();
        QVERIFY2(lines.contains(QStringLiteral("伙食支出=1734.56")) && lines.contains(QStringLiteral("就餐人天=82")) &&
                     lines.contains(QStringLiteral("每人每天伙食成本=21.15")),
                 qPrintable(lines.join(u',')));
        QCOMPARE(book.value(QStringLiteral("伙食支出")).toArray().size(), 4); // header, two lines, totals
        QCOMPARE(run(QStringLiteral("meal.pdf")), 0);
        const QString text = test::pdfText(data.path(QStringLiteral("meal.pdf")));
        for (const QString& word : {QStringLiteral("伙食费公示"), QStringLiteral("城南菜场"), QStringLiteral("1734.56"),
                                    QStringLiteral("799.99"), QStringLiteral("21.15")})
            QVERIFY2(text.contains(word), qPrintable(word));
        // Month 13 does not exist, so the command exits with 1.
        command.start(QStringLiteral(SHOUJU_EXE), {"--meal-statement", data.path(QStringLiteral("no.pdf")), "--month",
                                                   "2026-13", "--data-dir", data.ctx.programFolder});
        command.waitForFinished(60000);
        QCOMPARE(command.exitCode(), 1);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestMeals)
#include "test_meals.moc"
