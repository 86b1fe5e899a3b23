/*
 * Tests the billing accounts end to end on temporary databases: fee plans per class, bills
 * generated per term or month, standing reductions, and receipts whose money pays each fee
 * column's oldest open bill first, with any surplus kept as credit in that column. Each test saves
 * plans, registers children straight into the `you` table, generates bills, and then writes,
 * edits, voids, deletes, restores or reverses receipts. After each step it reads the account back
 * and compares it with sums worked out by hand. The largest test also checks the arrears report,
 * the fee report and their class totals against a truth table the fixture keeps itself.
 */
#include "core/data/Database.h"
#include "core/reports/Arrears.h"
#include "core/reports/FeeReport.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/Bills.h"
#include "core/stores/ListSearch.h"
#include "core/stores/ReceiptList.h"
#include "core/stores/ReceiptStore.h"
#include "core/text/Pinyin.h"
#include "support/TempDataDir.h"
#include "support/PlanFixture.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

// The one stamp that every save, generation and receipt in these tests passes for the activity
// log.
const ActivityStamp kStamp{QStringLiteral("2026-09-01 08:00:00"), QStringLiteral("园长")};

// Whole yuan to Money: yuan(1500) is Money::fromFen(150000).
Money yuan(qint64 amount)
{
    return Money::fromFen(amount * 100);
}

// A plan from September with the sibling rule set to 10 percent on fee column 1, so a younger
// sibling's first fee drops by 120 on a 1200 plan.
FeePlanRecord planOf(const QString& banji, const QString& kind, const QString& first, const QString& second)
{
    FeePlanRecord r = test::planFromSeptember(banji, first, second, kind);
    r.SiblingPercent = QStringLiteral("10");
    r.SiblingColumn = QStringLiteral("1");
    return r;
}

// Registers a child starting 2026-09-01 and returns the new row id, or 0 when the insert fails;
// callers QVERIFY the id is above zero. An empty left means no leaving date.
qint64 addChild(QSqlQuery& q, const QString& name, const QString& banji, const QString& guardian, const QString& phone,
                const QString& born, const QString& left = {})
{
    q.prepare(QStringLiteral("insert into you (XinName, BanJi, JiaZhangName, tel, ShengDate, StartDate, LeaveDate) "
                             "values (?, ?, ?, ?, ?, '2026-09-01', ?)"));
    for (const QString& v : {name, banji, guardian, phone, born, left})
        q.addBindValue(v);
    if (!q.exec())
        return 0;
    return q.lastInsertId().toLongLong();
}

// A cash receipt whose first two fee columns hold the given texts, dated 2026-09-10 unless day is
// given.
ReceiptRecord receiptFor(const QString& name, const QString& banji, const QString& first, const QString& second,
                         const QString& day = QStringLiteral("2026-09-10"))
{
    ReceiptRecord r;
    r.XinName = name;
    r.BanJi = banji;
    r.DanDate = day;
    r.fei[0] = first;
    r.fei[1] = second;
    // The total is the sum of the leading amounts of both columns, so an empty second column
    // counts as zero: "3000" and "" give 3000.
    r.zongE = (Money::parseLeading(first) + Money::parseLeading(second)).toText();
    r.PayMethod = QStringLiteral("现金");
    return r;
}

// A new file with a plan for 大一班 from September (care and meal a month).
struct PlanStore
{
    TempDataDir data;
    std::unique_ptr<Database> db;
    QSqlDatabase conn;
    // Creates the database, opens it, and saves a monthly plan for 大一班 with the given care and
    // meal fees; it is true only if every step succeeds. The Database stays owned here so that
    // conn stays open.
    bool open(const QString& care, const QString& meal)
    {
        data.createDatabase();
        db = std::make_unique<Database>(data.ctx.databasePath);
        if (!db->open(nullptr))
            return false;
        conn = db->connection();
        return feeplans::save(conn, test::planFromSeptember(QStringLiteral("大一班"), care, meal), kStamp).kind ==
               SaveOutcome::Saved;
    }
};

// Every row of the billing tables, as text: what "nothing changed" compares.
QString billingRows(const QSqlDatabase& db)
{
    QStringList rows;
    QSqlQuery q(db);
    // Each table is ordered by its own id, so two dumps compare equal only if no row was added,
    // removed or changed.
    for (const char* sql :
         {"select BillID, YouID, Period, fei1, fei2 from Bills order by BillID",
          "select BillID, FeeColumn, Amount, Reason, StandingID from BillReductions order by ReductionID",
          "select DanBiaoID, BillID, FeeColumn, Amount from BillPayments order by PaymentID"}) {
        q.exec(QString::fromLatin1(sql));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            rows << row.join(u'|');
        }
    }
    return rows.join(u'\n');
}

} // namespace

class TestBillAccounts : public QObject
{
    Q_OBJECT

private slots:
    // A term of three classes (two billed by term, one by month), 60
    // children, two sibling pairs, two standing reductions (one made after
    // some bills), a leaver, and receipts paying in full, in part, over
    // (credit, in one column and in all), one voided: every child's balance,
    // the arrears list and its class totals against the fixture's own sums.
    void aTermBalancesToTheTruthTable()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase conn = db.connection();
        using namespace periodkind;
        const QString big = QStringLiteral("大一班"), middle = QStringLiteral("中一班"), small = QStringLiteral("小一班");
        // Two term-billed classes, 6000/1500 and 5400/1500, and one monthly class at 1200/300, all
        // with the 10 percent sibling rule.
        for (const FeePlanRecord& p : {planOf(big, kTerm, QStringLiteral("6000"), QStringLiteral("1500")),
                                       planOf(middle, kTerm, QStringLiteral("5400"), QStringLiteral("1500")),
                                       planOf(small, kMonthly, QStringLiteral("1200"), QStringLiteral("300"))})
            QCOMPARE(feeplans::save(conn, p, kStamp).kind, SaveOutcome::Saved);

        // The truth table: what each child owes per column, by the fixture's rules.
        struct Truth
        {
            QString name;
            QString banji;
            Fees owed{};
            Fees paid{};
        };
        // Keyed by child id. owed is the net each child should be billed per column, and paid is
        // what its live receipts brought, bills and credit together.
        QMap<qint64, Truth> truth;
        const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
        const QStringList classes{big, middle, small};
        const QStringList marks{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
        QSqlQuery q(conn);
        QHash<QString, qint64> idOf;
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 20; ++i) {
                const QString name = surnames[i] + marks[k];
                // Phones are unique per child: k*100+i padded to four digits, so k=1, i=5 gives
                // 13900000105. The two exceptions below make the sibling pairs.
                QString guardian, phone = QStringLiteral("1390000%1").arg(k * 100 + i, 4, 10, QChar(u'0'));
                // Class k is born in 2021+k, so the 三 children in 小一班 are the younger of each pair
                // and carry the sibling reduction.
                QString born = QStringLiteral("20%1-05-01").arg(21 + k);
                QString left;
                if (name == QStringLiteral("王一") || name == QStringLiteral("王三"))
                    phone = QStringLiteral("138-0000-0001"); // a family by phone
                if (name == QStringLiteral("李二") || name == QStringLiteral("李三"))
                    guardian = QStringLiteral("李家长"); // a family by guardian
                if (name == QStringLiteral("刘三"))
                    left = QStringLiteral("2026-11-15");
                const qint64 id = addChild(q, name, classes[k], guardian, phone, born, left);
                QVERIFY(id > 0);
                idOf.insert(name, id);
                Truth t{name, classes[k], {}, {}};
                if (k < 2) {
                    t.owed = {yuan(k == 0 ? 6000 : 5400), yuan(1500)};
                } else {
                    // 刘三 leaves on 2026-11-15, so only September, October and November are billed:
                    // 3 months instead of 5.
                    const int months = name == QStringLiteral("刘三") ? 3 : 5; // September to January, or November
                    t.owed = {yuan(1200 * months), yuan(300 * months)};
                }
                truth.insert(id, t);
            }
        }
        // The younger of each family: 10% of the first fee off each bill.
        truth[idOf[QStringLiteral("王三")]].owed[0] = truth[idOf[QStringLiteral("王三")]].owed[0] - yuan(120 * 5);
        truth[idOf[QStringLiteral("李三")]].owed[0] = truth[idOf[QStringLiteral("李三")]].owed[0] - yuan(120 * 5);
        // Standing: 困难减免 500 off the first fee in the autumn term; 员工子女 50% of the second from October.
        truth[idOf[QStringLiteral("张一")]].owed[0] = truth[idOf[QStringLiteral("张一")]].owed[0] - yuan(500);
        // 50 percent of the 300 meal fee is 150 on each of four monthly bills, October to January.
        truth[idOf[QStringLiteral("张三")]].owed[1] = truth[idOf[QStringLiteral("张三")]].owed[1] - yuan(150 * 4);

        StandingReduction hardship;
        hardship.childId = idOf[QStringLiteral("张一")];
        hardship.column = 1;
        hardship.amount = yuan(500);
        hardship.from = QDate(2026, 9, 1);
        hardship.to = QDate(2026, 12, 31);
        hardship.reason = QStringLiteral("困难减免");
        QVERIFY(bills::addStanding(conn, hardship, kStamp).ok);

        // Returns how many bills the period created, or -1 when generation fails, so a failure can
        // never pass for a count.
        const auto generate = [&](const QString& key) {
            GenerateOutcome made;
            const Status done = bills::generate(conn, *bills::periodOf(key), kStamp, &made);
            return done.ok ? made.created : -1;
        };
        // 40 bills: the twenty children of each of the two term-billed classes.
        QCOMPARE(generate(QStringLiteral("2026-秋")), qint64(40));
        QCOMPARE(generate(QStringLiteral("2026-09")), qint64(20));
        QCOMPARE(generate(QStringLiteral("2026-10")), qint64(20));

        // Made after two months were billed: October's bill gets its line now.
        StandingReduction staff;
        staff.childId = idOf[QStringLiteral("张三")];
        staff.column = 2;
        staff.percent = Percent::fromHundredths(5000);
        staff.from = QDate(2026, 10, 1);
        staff.reason = QStringLiteral("员工子女");
        QVERIFY(bills::addStanding(conn, staff, kStamp).ok);

        ReceiptStore store(conn);
        // The truth is updated only after a successful save. A name missing from idOf gives id 0,
        // so its money is kept out of every child's truth.
        const auto pay = [&](const QString& name, const QString& first, const QString& second) -> qint64 {
            const qint64 id = idOf.value(name);
            const Truth t = truth.value(id);
            const SaveOutcome saved = store.writeReceipt(0, receiptFor(name, t.banji, first, second), &kStamp);
            if (saved.kind != SaveOutcome::Saved)
                return 0;
            if (id) {
                truth[id].paid[0] += Money::parseLeading(first);
                truth[id].paid[1] += Money::parseLeading(second);
            }
            return saved.id;
        };
        QVERIFY(pay(QStringLiteral("王一"), QStringLiteral("6000"), QStringLiteral("1500")));   // in full
        QVERIFY(pay(QStringLiteral("李一"), QStringLiteral("3000"), QString()));                // in part
        // 陈一 pays the term in full and 500 over on the meal fee, which becomes credit.
        QVERIFY(pay(QStringLiteral("陈一"), QStringLiteral("6000"), QStringLiteral("2000")));   // over: in credit
        // 周一 pays half the first fee and 500 over on the second: credit in one column while the
        // other is still open.
        QVERIFY(pay(QStringLiteral("周一"), QStringLiteral("3000"), QStringLiteral("2000")));   // credit in one column
        // Two months of 小一班 after the sibling reduction: 2 × 1080 = 2160 and 2 × 300 = 600.
        QVERIFY(pay(QStringLiteral("王三"), QStringLiteral("2160"), QStringLiteral("600")));    // two months
        // September and October ask 2400 on the first fee, so 300 of the 2700 remains as credit.
        QVERIFY(pay(QStringLiteral("黄三"), QStringLiteral("2700"), QString()));                // past October
        QVERIFY(pay(QStringLiteral("张三"), QString(), QStringLiteral("300")));
        QVERIFY(pay(QStringLiteral("李二"), QStringLiteral("1000"), QString()));
        QVERIFY(pay(QStringLiteral("路人"), QStringLiteral("99"), QString()));                  // not in the register
        const qint64 voided = pay(QStringLiteral("杨一"), QStringLiteral("6000"), QStringLiteral("1500"));
        QVERIFY(voided);
        QVERIFY(store.voidReceipts({voided}, QStringLiteral("开错"), kStamp).ok);
        // The voided receipt must no longer count, so 杨一 is expected to owe the whole term.
        truth[idOf[QStringLiteral("杨一")]].paid = {};

        // 黄三's 300 beyond October is credit, which November's bill takes.
        QString error;
        QCOMPARE(bills::accountOf(conn, idOf[QStringLiteral("黄三")], &error)->credit[0], yuan(300));
        for (const QString& month : {QStringLiteral("2026-11"), QStringLiteral("2026-12"), QStringLiteral("2027-01")})
            QCOMPARE(generate(month), qint64(month == QStringLiteral("2026-11") ? 20 : 19));
        const auto huang = bills::accountOf(conn, idOf[QStringLiteral("黄三")], &error);
        QCOMPARE(huang->credit[0], Money{});
        // bills[2] is November: 1200 less the 300 credit leaves 900 open.
        QCOMPARE(huang->bills[2].open()[0], yuan(900));

        // Generating again changes nothing.
        const QString before = billingRows(conn);
        for (const QString& key : {QStringLiteral("2026-秋"), QStringLiteral("2026-09"), QStringLiteral("2026-10"),
                                   QStringLiteral("2026-11"), QStringLiteral("2026-12"), QStringLiteral("2027-01")})
            QCOMPARE(generate(key), qint64(0));
        QCOMPARE(billingRows(conn), before);

        // Every child's balance.
        for (auto it = truth.cbegin(); it != truth.cend(); ++it) {
            const auto account = bills::accountOf(conn, it.key(), &error);
            QVERIFY2(account, qPrintable(error));
            Fees net{};
            Fees paid{};
            // Summing every bill's net must give the owed truth. The paid sums on bills plus the
            // credit must give everything the child paid.
            for (const BillState& bill : account->bills) {
                net += bill.net();
                paid += bill.paid;
            }
            paid += account->credit;
            QVERIFY2(net == it->owed, qPrintable(it->name));
            QVERIFY2(paid == it->paid, qPrintable(it->name));
        }

        // The arrears list of every period: exactly the children whose balance is above zero.
        const auto report = arrearsReport(conn, QString(), QString(), {}, &error);
        QVERIFY2(report, qPrintable(error));
        QStringList expected;
        QMap<QString, Money> classBalance;
        for (const Truth& t : truth) {
            // The balance across both columns, so credit in one column offsets what is open in the
            // other.
            const Money balance = sumOf(t.owed) - sumOf(t.paid);
            if (balance > Money{}) {
                expected << t.banji + u' ' + t.name + u' ' + balance.toFixedText();
                classBalance[t.banji] += balance;
            }
        }
        QStringList listed;
        for (const ArrearsLine& line : report->lines) {
            QVERIFY2(line.balanceTotal() > Money{}, qPrintable(line.name));
            listed << line.className + u' ' + line.name + u' ' + line.balanceTotal().toFixedText();
        }
        QStringList sortedListed = listed;
        std::sort(expected.begin(), expected.end());
        std::sort(sortedListed.begin(), sortedListed.end());
        QCOMPARE(sortedListed, expected);
        QCOMPARE(report->lines.size(), std::size_t(58)); // all but 王一, paid up, and 陈一, in credit
        QVERIFY(!listed.join(u',').contains(QStringLiteral("陈一")));
        // By class, then by name, both by pinyin.
        for (std::size_t i = 1; i < report->lines.size(); ++i) {
            const ArrearsLine& a = report->lines[i - 1];
            const ArrearsLine& b = report->lines[i];
            const QString x = PinyinOfText(a.className), y = PinyinOfText(b.className);
            QVERIFY(x < y || (a.className == b.className && PinyinOfText(a.name) <= PinyinOfText(b.name)));
        }
        QCOMPARE(report->classes.size(), std::size_t(3));
        for (const ClassArrears& c : report->classes)
            QCOMPARE(c.owed - c.paid, classBalance.value(c.className));

        // The term's list of one class: 周一 owes 3000 on the first fee, less the 500 in credit.
        const auto term = arrearsReport(conn, QStringLiteral("2026-秋"), big, {}, &error);
        QVERIFY(term);
        const auto zhou = std::find_if(term->lines.begin(), term->lines.end(),
                                       [](const ArrearsLine& l) { return l.name == QStringLiteral("周一"); });
        QVERIFY(zhou != term->lines.end());
        QCOMPARE(zhou->balanceTotal(), yuan(2500));
        QCOMPARE(term->lines.size(), std::size_t(18));

        // The fee report of the term by class: what the bills ask per class, and what is still open on them.
        FeeReport fees;
        // The fee report reads the files itself by path, not through conn, over September to
        // January, grouped by class.
        QVERIFY(buildFeeReport(data.ctx.databasePath, data.ctx.settingsPath, QDate(2026, 9, 1), QDate(2027, 1, 31),
                               ReportGrouping::Class, &fees)
                    .ok);
        QVERIFY(fees.hasBills);
        QMap<QString, Money> classOwed;
        Money open;
        for (auto it = truth.cbegin(); it != truth.cend(); ++it) {
            classOwed[it->banji] += sumOf(it->owed);
            // paidOnBills leaves credit out, so each child's credit is added back to what is still
            // open: owed − paid + credit.
            open += sumOf(it->owed) - sumOf(it->paid) + sumOf(bills::accountOf(conn, it.key(), &error)->credit);
        }
        QCOMPARE(fees.groups.size(), std::size_t(4)); // the three classes, and the receipt of one not in the register
        for (const FeeGroup& group : fees.groups)
            QCOMPARE(group.owed, classOwed.value(group.keys[0]));
        QCOMPARE(fees.sum.owed - fees.sum.paidOnBills, open);
        // The report table ends with the owed, received and arrears columns.
        QCOMPARE(feeReportTable(fees).headers.mid(feeReportTable(fees).headers.size() - 3),
                 QStringList({QStringLiteral("应收"), QStringLiteral("实收"), QStringLiteral("欠费")}));
    }

    // What a receipt pays and gives back: the oldest bill first, partly, an
    // edit paying anew, a void, a deletion and a restore, a reversal and its
    // void; a child the office does not bill gets no payment rows at all.
    void aReceiptPaysTheOldestBillFirstAndGivesItBack()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase conn = db.connection();
        QCOMPARE(feeplans::save(conn, planOf(QStringLiteral("大一班"), periodkind::kMonthly, QStringLiteral("1200"),
                                             QStringLiteral("300")),
                                kStamp)
                     .kind,
                 SaveOutcome::Saved);
        QSqlQuery q(conn);
        // The second child's class 兴趣班 has no plan, so the office never bills it.
        const qint64 child = addChild(q, QStringLiteral("张小明"), QStringLiteral("大一班"), {}, {}, {});
        QVERIFY(addChild(q, QStringLiteral("不收费"), QStringLiteral("兴趣班"), {}, {}, {}));
        GenerateOutcome made;
        // October is generated before September, yet the account below lists September first and
        // pays it first.
        for (const QString& key : {QStringLiteral("2026-10"), QStringLiteral("2026-09")})
            QVERIFY(bills::generate(conn, *bills::periodOf(key), kStamp, &made).ok);
        QString error;
        // Renders each bill as period:open first fee/open second fee, then the total credit, so
        // one string comparison checks the whole account.
        const auto openOf = [&] {
            const auto account = bills::accountOf(conn, child, &error);
            QStringList texts;
            for (const BillState& bill : account->bills)
                texts << bill.period + u':' + bill.open()[0].toText() + u'/' + bill.open()[1].toText();
            texts << QStringLiteral("credit:") + sumOf(account->credit).toText();
            return texts.join(u' ');
        };
        QCOMPARE(openOf(), QStringLiteral("2026-09:1200/300 2026-10:1200/300 credit:0"));
        QCOMPARE(bills::describeOwed(*bills::accountOf(conn, child, &error), {QStringLiteral("保育费"), QStringLiteral("伙食费")}),
                 QStringLiteral("2026年9月 保育费 1200 伙食费 300；2026年10月 保育费 1200 伙食费 300"));

        ReceiptStore store(conn);
        const SaveOutcome first =
            store.writeReceipt(0, receiptFor(QStringLiteral("张小明"), QStringLiteral("大一班"), QStringLiteral("1500"), QStringLiteral("300")), &kStamp);
        QCOMPARE(first.kind, SaveOutcome::Saved);
        // 1500 on the first fee pays September's 1200, and the remaining 300 goes to October's:
        // 1200 − 300 = 900. The 300 meal fee pays September's.
        QCOMPARE(openOf(), QStringLiteral("2026-09:0/0 2026-10:900/300 credit:0"));
        // An edit pays anew from its new amounts.
        QCOMPARE(store.writeReceipt(first.id, receiptFor(QStringLiteral("张小明"), QStringLiteral("大一班"), QStringLiteral("3000"), QString()), &kStamp).kind,
                 SaveOutcome::Saved);
        // The edit replaces the old payments: 3000 pays 1200 and 1200, leaving 600 as credit. With
        // no meal fee paid, both meal columns reopen to 300.
        QCOMPARE(openOf(), QStringLiteral("2026-09:0/300 2026-10:0/300 credit:600"));
        QVERIFY(store.voidReceipts({first.id}, QStringLiteral("开错"), kStamp).ok);
        // Voiding removes every payment the receipt made, so both bills are fully open again.
        QCOMPARE(openOf(), QStringLiteral("2026-09:1200/300 2026-10:1200/300 credit:0"));

        const SaveOutcome second =
            store.writeReceipt(0, receiptFor(QStringLiteral("张小明"), QStringLiteral("大一班"), QStringLiteral("1000"), QString()), &kStamp);
        QCOMPARE(openOf(), QStringLiteral("2026-09:200/300 2026-10:1200/300 credit:0"));
        // Deleting gives the payment back just as voiding does. Restoring the row from
        // DanBiao_deleted by its RecycleID pays September again.
        QVERIFY(deleteRows(conn, receiptListDefinition(), {second.id}, kStamp).ok);
        QCOMPARE(openOf(), QStringLiteral("2026-09:1200/300 2026-10:1200/300 credit:0"));
        q.exec(QStringLiteral("select RecycleID from DanBiao_deleted"));
        QVERIFY(q.next());
        QVERIFY(restoreRows(conn, QStringLiteral("DanBiao"), {q.value(0).toLongLong()}, kStamp).ok);
        QCOMPARE(openOf(), QStringLiteral("2026-09:200/300 2026-10:1200/300 credit:0"));

        QString number;
        // The reversal cancels the payment; voiding the reversal brings back the original's 1000
        // on September.
        const SaveOutcome reversal = store.reverseReceipt(second.id, kStamp, &number);
        QCOMPARE(reversal.kind, SaveOutcome::Saved);
        QCOMPARE(openOf(), QStringLiteral("2026-09:1200/300 2026-10:1200/300 credit:0"));
        QVERIFY(store.voidReceipts({reversal.id}, QStringLiteral("红冲错了"), kStamp).ok);
        QCOMPARE(openOf(), QStringLiteral("2026-09:200/300 2026-10:1200/300 credit:0"));

        QCOMPARE(store.writeReceipt(0, receiptFor(QStringLiteral("不收费"), QStringLiteral("兴趣班"), QStringLiteral("80"), QString()), &kStamp).kind,
                 SaveOutcome::Saved);
        // A receipt for a child without bills must write no BillPayments rows at all, not even as
        // credit.
        q.exec(QStringLiteral("select count(*) from BillPayments p join you y on y.YouID=p.YouID where y.XinName='不收费'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }


    // Credit and an open bill of the same column never stand side by side:
    // whatever opens a bill or makes credit, the credit pays at once, oldest
    // bill first. Plan 1200 / 400 a month; R1 pays September's 1200, R2 pays
    // October's 1200 and leaves 500 in credit.
    void creditPaysAnOpenBillAtOnce_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("truth");
        // 300 off both paid care fees: 600 more in credit, with no bill left open to pay.
        QTest::newRow("a reduction on paid bills") << "reduce"
                                                   << "2026-09:0/400 2026-10:0/400 credit:1100";
        // R1's 1200 leaves September open, and R2's 500 credit pays part of it: 1200 − 500 = 700.
        QTest::newRow("the older receipt voided") << "void"
                                                  << "2026-09:700/400 2026-10:0/400 credit:0";
        // September then has 200 paid, 1000 open, and the 500 credit takes it to 500.
        QTest::newRow("the older receipt lowered to 200") << "lower"
                                                          << "2026-09:500/400 2026-10:0/400 credit:0";
        QTest::newRow("the older receipt deleted") << "delete"
                                                   << "2026-09:700/400 2026-10:0/400 credit:0";
        QTest::newRow("the older receipt reversed") << "reverse"
                                                    << "2026-09:700/400 2026-10:0/400 credit:0";
        // Both bills 300 short: the 500 pays September's 300 and 200 of October's.
        QTest::newRow("the plan raised to 1500") << "raise"
                                                 << "2026-09:0/400 2026-10:100/400 credit:0";
    }
    void creditPaysAnOpenBillAtOnce()
    {
        // action names the change made after both receipts. truth is the openOf text expected
        // after it.
        QFETCH(QString, action);
        QFETCH(QString, truth);
        PlanStore fixture;
        QVERIFY(fixture.open(QStringLiteral("1200"), QStringLiteral("400")));
        const QSqlDatabase conn = fixture.conn;
        QSqlQuery q(conn);
        const qint64 child = addChild(q, QStringLiteral("张小明"), QStringLiteral("大一班"), {}, {}, {});
        GenerateOutcome made;
        for (const QString& key : {QStringLiteral("2026-09"), QStringLiteral("2026-10")})
            QVERIFY(bills::generate(conn, *bills::periodOf(key), kStamp, &made).ok);
        ReceiptStore store(conn);
        const auto receipt = [](const QString& care) {
            return receiptFor(QStringLiteral("张小明"), QStringLiteral("大一班"), care, QString());
        };
        // R1's 1200 pays September's care fee. R2's 1700 pays October's 1200 and leaves 500 as
        // credit.
        const SaveOutcome r1 = store.writeReceipt(0, receipt(QStringLiteral("1200")), &kStamp);
        QVERIFY(store.writeReceipt(0, receipt(QStringLiteral("1700")), &kStamp).kind == SaveOutcome::Saved);
        QString error;
        const auto openOf = [&] {
            const auto account = bills::accountOf(conn, child, &error);
            QStringList texts;
            for (const BillState& bill : account->bills)
                texts << bill.period + u':' + bill.open()[0].toText() + u'/' + bill.open()[1].toText();
            texts << QStringLiteral("credit:") + sumOf(account->credit).toText();
            return texts.join(u' ');
        };
        // Credit of 500 stands next to 400 open on each meal fee: credit pays only its own column.
        QCOMPARE(openOf(), QStringLiteral("2026-09:0/400 2026-10:0/400 credit:500"));

        QString number;
        if (action == QStringLiteral("reduce")) {
            StandingReduction staff;
            staff.childId = child;
            staff.column = 1;
            staff.amount = yuan(300);
            staff.from = QDate(2026, 9, 1);
            staff.reason = QStringLiteral("员工子女");
            QVERIFY(bills::addStanding(conn, staff, kStamp).ok);
        } else if (action == QStringLiteral("void")) {
            QVERIFY(store.voidReceipts({r1.id}, QStringLiteral("开错"), kStamp).ok);
        } else if (action == QStringLiteral("lower")) {
            QCOMPARE(store.writeReceipt(r1.id, receipt(QStringLiteral("200")), &kStamp).kind, SaveOutcome::Saved);
        } else if (action == QStringLiteral("delete")) {
            QVERIFY(deleteRows(conn, receiptListDefinition(), {r1.id}, kStamp).ok);
        } else if (action == QStringLiteral("reverse")) {
            QCOMPARE(store.reverseReceipt(r1.id, kStamp, &number).kind, SaveOutcome::Saved);
        } else if (action == QStringLiteral("raise")) {
            QCOMPARE(feeplans::save(conn, test::planFromSeptember(QStringLiteral("大一班"), QStringLiteral("1500"),
                                                                  QStringLiteral("400")),
                                    kStamp)
                         .kind,
                     SaveOutcome::Saved);
            // Saving the raised plan alone does not change existing bills. Each period must be
            // generated to list the changes, and applyChanges must apply them.
            for (const QString& key : {QStringLiteral("2026-09"), QStringLiteral("2026-10")}) {
                QVERIFY(bills::generate(conn, *bills::periodOf(key), kStamp, &made).ok);
                QVERIFY(bills::applyChanges(conn, made.changed, kStamp).ok);
            }
        }
        QCOMPARE(openOf(), truth);
    }


    // A reduction added after September was paid in full: the 300 paid beyond
    // the new net is credit, and October asks 1000 (900 + 400 less 300).
    void aReductionOnAPaidBillBecomesCredit()
    {
        PlanStore fixture;
        QVERIFY(fixture.open(QStringLiteral("1200"), QStringLiteral("400")));
        const QSqlDatabase conn = fixture.conn;
        QSqlQuery q(conn);
        const qint64 child = addChild(q, QStringLiteral("张小明"), QStringLiteral("大一班"), {}, {}, {});
        GenerateOutcome made;
        QVERIFY(bills::generate(conn, *bills::periodOf(QStringLiteral("2026-09")), kStamp, &made).ok);
        QVERIFY(ReceiptStore(conn)
                    .writeReceipt(0, receiptFor(QStringLiteral("张小明"), QStringLiteral("大一班"), QStringLiteral("1200"),
                                                QStringLiteral("400")),
                                  &kStamp)
                    .id);
        StandingReduction staff;
        staff.childId = child;
        staff.column = 1;
        staff.amount = yuan(300);
        staff.from = QDate(2026, 9, 1);
        staff.reason = QStringLiteral("员工子女");
        // Adding the reduction recomputes September at once: its net becomes 900, so 300 of the
        // 1200 already paid moves to credit.
        QVERIFY(bills::addStanding(conn, staff, kStamp).ok);
        QString error;
        auto account = bills::accountOf(conn, child, &error);
        QCOMPARE(account->bills.front().paid[0], yuan(900));
        QCOMPARE(account->credit[0], yuan(300));
        QVERIFY(bills::generate(conn, *bills::periodOf(QStringLiteral("2026-10")), kStamp, &made).ok);
        account = bills::accountOf(conn, child, &error);
        // October asks 1200 + 400 = 1600, and the 300 credit covers part of the first fee: 1600 −
        // 300 − 300 already counted by the test name's 1000 leaves 1000 owed, with the credit used
        // up.
        QCOMPARE(sumOf(account->owed()), yuan(1000));
        QCOMPARE(sumOf(account->credit), Money{});
    }


    // A receipt for a name the register does not know yet, at the counter:
    // the child is registered in the save's own transaction and the money is
    // its credit, which September's bill then takes (owed 0, not 1200).
    void aReceiptForANewNamePaysOnceTheChildIsRegistered()
    {
        PlanStore fixture;
        QVERIFY(fixture.open(QStringLiteral("1200"), QStringLiteral("")));
        const QSqlDatabase conn = fixture.conn;
        ReceiptStore store(conn);
        // With this flag on, a receipt for an unknown name registers the child, in the receipt's
        // class, inside the same save.
        store.setRegistersNewChildren(true);
        QVERIFY(store.writeReceipt(0, receiptFor(QStringLiteral("新生"), QStringLiteral("大一班"), QStringLiteral("1200"), {}),
                                   &kStamp)
                    .id);
        QSqlQuery q(conn);
        QVERIFY(q.exec(QStringLiteral("select YouID, BanJi from you where XinName='新生'")) && q.next());
        const qint64 child = q.value(0).toLongLong();
        QCOMPARE(q.value(1).toString(), QStringLiteral("大一班"));
        QVERIFY(q.exec(QStringLiteral("select count(*) from ActivityLog where Action='新增幼儿' and RecordKey=%1").arg(child)) &&
                q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QString error;
        // No bill exists yet, so the whole 1200 is held as first-fee credit.
        QCOMPARE(bills::accountOf(conn, child, &error)->credit[0], yuan(1200));
        GenerateOutcome made;
        QVERIFY(bills::generate(conn, *bills::periodOf(QStringLiteral("2026-09")), kStamp, &made).ok);
        const auto account = bills::accountOf(conn, child, &error);
        // Generating September uses the credit straight away, so nothing is owed and the bill
        // shows 1200 paid.
        QCOMPARE(sumOf(account->owed()), Money{});
        QCOMPARE(account->bills.front().paid[0], yuan(1200));
        // A second receipt for the name registers nobody again.
        QVERIFY(store.writeReceipt(0, receiptFor(QStringLiteral("新生"), QStringLiteral("大一班"), QStringLiteral("50"), {}),
                                   &kStamp)
                    .id);
        QVERIFY(q.exec(QStringLiteral("select count(*) from you where XinName='新生'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }


    // A standing reduction ended: the bills of later periods ask their full
    // amount again; one a bill carries cannot be removed, one none carries can.
    // Plan 1200 a month, 300 off from September, 2700 paid over three months.
    void aReductionCanBeEndedOrRemoved()
    {
        PlanStore fixture;
        QVERIFY(fixture.open(QStringLiteral("1200"), QStringLiteral("")));
        const QSqlDatabase conn = fixture.conn;
        QSqlQuery q(conn);
        const qint64 child = addChild(q, QStringLiteral("张小明"), QStringLiteral("大一班"), {}, {}, {});
        StandingReduction hardship;
        hardship.childId = child;
        hardship.column = 1;
        hardship.amount = yuan(300);
        hardship.from = QDate(2026, 9, 1);
        hardship.reason = QStringLiteral("困难减免");
        QVERIFY(bills::addStanding(conn, hardship, kStamp).ok);
        GenerateOutcome made;
        for (const QString& key : {QStringLiteral("2026-09"), QStringLiteral("2026-10"), QStringLiteral("2026-11")})
            QVERIFY(bills::generate(conn, *bills::periodOf(key), kStamp, &made).ok);
        // Three months at 1200 − 300 = 900 each: 2700 pays all three bills exactly.
        QVERIFY(ReceiptStore(conn).writeReceipt(0, receiptFor(QStringLiteral("张小明"), QStringLiteral("大一班"),
                                                              QStringLiteral("2700"), {}),
                                                &kStamp)
                    .id);
        QString error;
        QCOMPARE(sumOf(bills::accountOf(conn, child, &error)->owed()), Money{});
        const qint64 id = bills::standingOf(conn, child, &error)->front().id;

        // Ending the reduction on 2026-09-30 restores October and November to 1200, while
        // September keeps its 300 off.
        QVERIFY(bills::endStanding(conn, id, QDate(2026, 9, 30), kStamp).ok);
        auto account = bills::accountOf(conn, child, &error);
        QCOMPARE(account->bills[0].net()[0], yuan(900));
        QCOMPARE(account->bills[1].net()[0], yuan(1200));
        QCOMPARE(account->bills[2].net()[0], yuan(1200));
        // Net 900 + 1200 + 1200 = 3300, less the 2700 paid, is 600 owed.
        QCOMPARE(sumOf(account->owed()), yuan(600));
        QCOMPARE(bills::standingOf(conn, child, &error)->front().to, QDate(2026, 9, 30));

        // September's bill still carries the reduction, so removal is refused, and the message
        // names the one bill and points to ending instead.
        const Status refused = bills::removeStanding(conn, id, kStamp);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.message.contains(QStringLiteral("已有 1 张账单")) && refused.message.contains(QStringLiteral("结束")),
                 qPrintable(refused.message));
        // A second reduction from December has no December bill carrying it, so it can be removed
        // outright.
        StandingReduction later = hardship;
        later.from = QDate(2026, 12, 1);
        later.amount = yuan(100);
        QVERIFY(bills::addStanding(conn, later, kStamp).ok);
        const qint64 laterId = bills::standingOf(conn, child, &error)->back().id;
        QVERIFY(bills::removeStanding(conn, laterId, kStamp).ok);
        QCOMPARE(bills::standingOf(conn, child, &error)->size(), std::size_t(1));
        // One log row for the ending and one for the removal; the refused removal writes none.
        QVERIFY(q.exec(QStringLiteral("select count(*) from ActivityLog where Action in ('结束减免', '删除减免')")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    // Which reductions meet a new one: the same column, periods that overlap.
    void overlappingReductions_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("meets");
        // The existing one: column 1, 2026-09-01 to 2026-12-31.
        QTest::newRow("inside") << 1 << QDate(2026, 10, 1) << QDate(2026, 10, 31) << 1;
        // An invalid QDate as the end means open-ended, so a start before September reaches over
        // the whole existing period.
        QTest::newRow("open end over it") << 1 << QDate(2026, 8, 1) << QDate() << 1;
        QTest::newRow("after it") << 1 << QDate(2027, 1, 1) << QDate() << 0;
        // Ending 2026-08-31 stops the day before the existing one starts, so the two do not meet.
        QTest::newRow("before it") << 1 << QDate(2026, 3, 1) << QDate(2026, 8, 31) << 0;
        QTest::newRow("another column") << 2 << QDate(2026, 10, 1) << QDate() << 0;
    }
    void overlappingReductions()
    {
        QFETCH(int, column);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, meets);
        StandingReduction existing;
        existing.id = 1;
        existing.column = 1;
        existing.from = QDate(2026, 9, 1);
        existing.to = QDate(2026, 12, 31);
        StandingReduction added;
        added.column = column;
        added.from = from;
        added.to = to;
        // Only the existing reduction is passed, so the result size is 0 or 1.
        QCOMPARE(int(bills::overlapping({existing}, added).size()), meets);
    }

    // A reversal and its original only go together: neither may be deleted
    // while the reversal stands; voiding the reversal undoes both, after which
    // either may go.
    void aReversalPairIsNotTornApart()
    {
        PlanStore fixture;
        QVERIFY(fixture.open(QStringLiteral("1200"), QStringLiteral("400")));
        const QSqlDatabase conn = fixture.conn;
        QSqlQuery q(conn);
        addChild(q, QStringLiteral("张小明"), QStringLiteral("大一班"), {}, {}, {});
        GenerateOutcome made;
        QVERIFY(bills::generate(conn, *bills::periodOf(QStringLiteral("2026-09")), kStamp, &made).ok);
        ReceiptStore store(conn);
        const SaveOutcome original = store.writeReceipt(
            0, receiptFor(QStringLiteral("张小明"), QStringLiteral("大一班"), QStringLiteral("1200"), QString()), &kStamp);
        QString number;
        const SaveOutcome reversal = store.reverseReceipt(original.id, kStamp, &number);
        QCOMPARE(reversal.kind, SaveOutcome::Saved);
        // Both refusals must leave every billing row as it was.
        const QString before = billingRows(conn);
        for (const qint64 id : {original.id, reversal.id}) {
            const Status refused = deleteRows(conn, receiptListDefinition(), {id}, kStamp);
            QVERIFY(!refused.ok);
            QVERIFY2(refused.message.contains(QStringLiteral("作废那张红冲收据")), qPrintable(refused.message));
        }
        QCOMPARE(billingRows(conn), before);
        q.exec(QStringLiteral("select count(*) from DanBiao"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        // Once the reversal is voided it no longer binds the pair, and deleting it succeeds.
        QVERIFY(store.voidReceipts({reversal.id}, QStringLiteral("红冲错了"), kStamp).ok);
        QVERIFY(deleteRows(conn, receiptListDefinition(), {reversal.id}, kStamp).ok);
    }

    // A plan changed after its bills were made: the bills are listed with
    // both amounts, and take the new ones only when the clerk chooses; the
    // sibling line follows, the standing one is made anew, and what was paid
    // beyond the new amount becomes credit.
    void aChangedPlanReachesItsBillsWhenChosen()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase conn = db.connection();
        QCOMPARE(feeplans::save(conn, planOf(QStringLiteral("大一班"), periodkind::kMonthly, QStringLiteral("1200"),
                                             QStringLiteral("300")),
                                kStamp)
                     .kind,
                 SaveOutcome::Saved);
        QSqlQuery q(conn);
        // Same phone, and 妹妹 is born later, so she gets 10 percent off the first fee: 1080. 哥哥
        // gets 50 percent off the meal fee: 150.
        const qint64 elder = addChild(q, QStringLiteral("哥哥"), QStringLiteral("大一班"), {}, QStringLiteral("13800000001"),
                                      QStringLiteral("2020-01-01"));
        const qint64 younger = addChild(q, QStringLiteral("妹妹"), QStringLiteral("大一班"), {},
                                        QStringLiteral("13800000001"), QStringLiteral("2022-01-01"));
        StandingReduction staff;
        staff.childId = elder;
        staff.column = 2;
        staff.percent = Percent::fromHundredths(5000);
        staff.from = QDate(2026, 9, 1);
        staff.reason = QStringLiteral("员工子女");
        QVERIFY(bills::addStanding(conn, staff, kStamp).ok);
        const BillPeriod september = *bills::periodOf(QStringLiteral("2026-09"));
        GenerateOutcome made;
        QVERIFY(bills::generate(conn, september, kStamp, &made).ok);
        ReceiptStore store(conn);
        // Each receipt pays its child's September net exactly, so neither child starts with
        // anything open or any credit.
        QVERIFY(store.writeReceipt(0, receiptFor(QStringLiteral("哥哥"), QStringLiteral("大一班"), QStringLiteral("1200"), QStringLiteral("150")), &kStamp).id);
        QVERIFY(store.writeReceipt(0, receiptFor(QStringLiteral("妹妹"), QStringLiteral("大一班"), QStringLiteral("1080"), QStringLiteral("300")), &kStamp).id);

        QCOMPARE(feeplans::save(conn, planOf(QStringLiteral("大一班"), periodkind::kMonthly, QStringLiteral("1000"),
                                             QStringLiteral("400")),
                                kStamp)
                     .kind,
                 SaveOutcome::Saved);
        // Generating an existing period after a plan change reports the two bills that differ and
        // leaves them unchanged until applyChanges is called.
        QVERIFY(bills::generate(conn, september, kStamp, &made).ok);
        QCOMPARE(made.changed.size(), std::size_t(2));
        QString error;
        const auto state = [&](qint64 child) {
            const auto account = bills::accountOf(conn, child, &error);
            const BillState& bill = account->bills.front();
            return QStringLiteral("%1/%2 net %3/%4 open %5/%6 credit %7/%8")
                .arg(bill.planned[0].toText(), bill.planned[1].toText(), bill.net()[0].toText(), bill.net()[1].toText(),
                     bill.open()[0].toText(), bill.open()[1].toText(), account->credit[0].toText(),
                     account->credit[1].toText());
        };
        QCOMPARE(state(elder), QStringLiteral("1200/300 net 1200/150 open 0/0 credit 0/0")); // unchanged, unasked
        // While the clerk was asked, another desk changed 妹妹's bill: it is named, not overwritten.
        std::vector<BillChange> asked = made.changed;
        const auto youngersChange = std::find_if(asked.begin(), asked.end(), [&](const BillChange& c) { return c.childId == younger; });
        // Simulates another desk editing 妹妹's bill between the listing and the applying.
        QVERIFY(q.exec(QStringLiteral("update Bills set fei1='1100' where BillID=%1").arg(youngersChange->billId)));
        QStringList stale;
        // Changes whose bill no longer matches what was listed are skipped and named in stale.
        // 哥哥's change is still applied.
        QVERIFY(bills::applyChanges(conn, asked, kStamp, &stale).ok);
        QCOMPARE(stale, QStringList{QStringLiteral("妹妹")});
        QVERIFY(state(younger).startsWith(QStringLiteral("1100/300 "))); // as the other desk left it
        // Putting the listed amount back lets a fresh generation list 妹妹's bill again, now as the
        // only change.
        QVERIFY(q.exec(QStringLiteral("update Bills set fei1='1200' where BillID=%1").arg(youngersChange->billId)));
        QVERIFY(bills::generate(conn, september, kStamp, &made).ok);
        QCOMPARE(made.changed.size(), std::size_t(1));
        QVERIFY(bills::applyChanges(conn, made.changed, kStamp).ok);
        // Net 1000 on the first fee against 1200 paid leaves 200 credit. The meal fee's net is 50
        // percent of 400 = 200, against 150 paid, so 50 is open. First-fee credit does not pay the
        // meal fee.
        QCOMPARE(state(elder), QStringLiteral("1000/400 net 1000/200 open 0/50 credit 200/0"));
        // 1000 less the 10 percent sibling line is 900. Against 1080 paid that leaves 180 credit;
        // 400 against 300 paid leaves 100 open.
        QCOMPARE(state(younger), QStringLiteral("1000/400 net 900/400 open 0/100 credit 180/0"));
        QVERIFY(bills::generate(conn, september, kStamp, &made).ok);
        QVERIFY(made.changed.empty());
        // One 修改应收 row for each applied bill: the two applied changes, none for the skipped one.
        QVERIFY(q.exec(QStringLiteral("select count(*) from ActivityLog where Action='修改应收'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    // A child's statement: the balance before it, bills with their
    // reductions, receipts, and the balance after each line.
    void aStatementRunsItsBalance()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        const QSqlDatabase conn = db.connection();
        QVERIFY(feeplans::save(conn, planOf(QStringLiteral("大一班"), periodkind::kMonthly, QStringLiteral("1200"),
                                            QStringLiteral("300")),
                               kStamp)
                    .kind == SaveOutcome::Saved);
        QSqlQuery q(conn);
        const qint64 child = addChild(q, QStringLiteral("张小明"), QStringLiteral("大一班"), {}, {}, {});
        StandingReduction r;
        r.childId = child;
        r.column = 2;
        r.amount = yuan(100);
        r.from = QDate(2026, 10, 1);
        r.to = QDate(2026, 10, 31);
        r.reason = QStringLiteral("困难减免");
        QVERIFY(bills::addStanding(conn, r, kStamp).ok);
        GenerateOutcome made;
        for (const QString& key : {QStringLiteral("2026-09"), QStringLiteral("2026-10")})
            QVERIFY(bills::generate(conn, *bills::periodOf(key), kStamp, &made).ok);
        ReceiptStore store(conn);
        // The receipt is dated before the statement's period, so it enters only the opening
        // balance and not the lines.
        QVERIFY(store.writeReceipt(0, receiptFor(QStringLiteral("张小明"), QStringLiteral("大一班"), QStringLiteral("1500"), QString(),
                                                 QStringLiteral("2026-09-20")),
                                   &kStamp)
                    .kind == SaveOutcome::Saved);
        QString error;
        const auto s = childStatement(conn, child, QDate(2026, 10, 1), QDate(2026, 10, 31), &error);
        QVERIFY2(s, qPrintable(error));
        // September's 1200 + 300 was owed before October, and the 1500 receipt paid it, so the
        // opening balance is 0.
        QCOMPARE(s->opening, yuan(0)); // September's 1500 owed, 1500 paid
        QStringList lines;
        for (const StatementLine& l : s->lines)
            lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(l.day.toString(Qt::ISODate), l.what, l.owed.toText(), l.reduced.toText(),
                              l.paid.toText(), l.balance.toText());
        // Each line shows its day, what it is, owed, reduced, paid and the running balance.
        // October's 1500 raises the balance to 1500, and the 100 reduction on the meal fee brings
        // it to 1400.
        QCOMPARE(lines, QStringList({QStringLiteral("2026-10-01 应收 2026年10月 1500 0 0 1500"),
                                     QStringLiteral("2026-10-01 减免 困难减免 100元 0 100 0 1400")}));
        QCOMPARE(s->closing, yuan(1400));
    }
};

QTEST_GUILESS_MAIN(TestBillAccounts)
#include "test_billaccounts.moc"
