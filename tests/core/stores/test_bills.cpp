#include "core/data/Database.h"
#include "core/stores/Bills.h"
#include "support/TempDataDir.h"
#include "support/PlanFixture.h"

#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

const ActivityStamp kStamp{QStringLiteral("2026-09-01 08:00:00"), QStringLiteral("园长")};

FeePlanRecord plan(const QString& banji, const QString& kind, const QString& first, const QString& second,
                   const QString& percent = {}, const QString& column = {})
{
    FeePlanRecord r = test::planFromSeptember(banji, first, second, kind);
    r.SiblingPercent = percent;
    r.SiblingColumn = column;
    return r;
}

// child name → "fee1 fee2 | reduction lines", as stored for the period.
QMap<QString, QString> billsOf(const QSqlDatabase& db, const QString& period)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select y.XinName, b.fei1, b.fei2, (select group_concat(r.FeeColumn || ':' || r.Amount, "
                             "',') from BillReductions r where r.BillID = b.BillID) from Bills b join you y on "
                             "y.YouID = b.YouID where b.Period = ?"));
    q.addBindValue(period);
    q.exec();
    QMap<QString, QString> found;
    while (q.next())
        found.insert(q.value(0).toString(), QStringLiteral("%1 %2 |%3")
                                                .arg(q.value(1).toString(), q.value(2).toString(),
                                                     q.value(3).isNull() ? QString() : q.value(3).toString()));
    return found;
}

} // namespace

class TestBills : public QObject
{
    Q_OBJECT

private slots:
    // A month's bills: every started child of a class with a plan, the
    // second child of a family (by phone or guardian name, eldest first) with
    // the plan's reduction as a line; made twice, nothing more; a plan
    // changed afterwards lists the bills it would alter and leaves them.
    void aMonthIsBilledOnce()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        using namespace periodkind;
        QCOMPARE(feeplans::save(db.connection(),
                                plan(QStringLiteral("大一班"), kMonthly, QStringLiteral("1200"), QStringLiteral("400"),
                                     QStringLiteral("10"), QStringLiteral("1")),
                                kStamp)
                     .kind,
                 SaveOutcome::Saved);
        QCOMPARE(feeplans::save(db.connection(), plan(kAllClasses, kMonthly, QStringLiteral("1000.05"), QStringLiteral("300")),
                                kStamp)
                     .kind,
                 SaveOutcome::Saved);
        QSqlQuery insert(db.connection());
        // name, class, guardian, phone, born, started
        const QStringList children[] = {
            {"大哥", "大一班", "张伟", "138-0000-0001", "2021-01-01", "2024-09-01"},
            {"小妹", "大一班", "李娜", "13800000001", "2022-05-01", "2025-09-01"}, // the same phone: a sibling
            {"晚来", "中二班", "赵六", "13900000009", "2022-01-01", "2026-10-05"}, // starts after September
            {"王大", "中二班", "王芳", "", "2020-03-03", ""},                     // no start date: started
            {"王小", "大一班", "王芳", "", "2023-03-03", "2026-09-01"},           // the same guardian: a sibling
            {"独生", "小班", "", "", "", "2026-09-30"},
        };
        // Born 2019 by its ID number: the eldest of the 王芳 family; left before October.
        QVERIFY(insert.exec(QStringLiteral("insert into you (XinName, BanJi, JiaZhangName, ShengDate, StartDate, "
                                           "LeaveDate) values ('王姐', '小班', '王芳', '110101201905050021', "
                                           "'2024-09-01', '2026-09-20')")));
        for (const QStringList& c : children) {
            insert.prepare(QStringLiteral("insert into you (XinName, BanJi, JiaZhangName, tel, ShengDate, StartDate) "
                                          "values (?, ?, ?, ?, ?, ?)"));
            for (const QString& v : c)
                insert.addBindValue(v);
            QVERIFY(insert.exec());
        }
        const BillPeriod september = *bills::periodOf(QStringLiteral("2026-09"));
        GenerateOutcome made;
        QVERIFY(bills::generate(db.connection(), september, kStamp, &made).ok);
        QCOMPARE(made.created, qint64(6));
        QCOMPARE(made.notStarted, qint64(1));
        QCOMPARE(made.reductions, qint64(2));
        // 王大 is the second of the 王芳 family, but its class's plan has no reduction.
        const QMap<QString, QString> expected = {
            {"大哥", "1200 400 |"},    {"小妹", "1200 400 |1:120"}, {"王大", "1000.05 300 |"},
            {"王小", "1200 400 |1:120"}, {"独生", "1000.05 300 |"},   {"王姐", "1000.05 300 |"},
        };
        QCOMPARE(billsOf(db.connection(), QStringLiteral("2026-09")), expected);

        GenerateOutcome again;
        QVERIFY(bills::generate(db.connection(), september, kStamp, &again).ok);
        QCOMPARE(again.created, qint64(0));
        QCOMPARE(billsOf(db.connection(), QStringLiteral("2026-09")), expected);

        // The class's plan changed for September: the bills stay, and are listed.
        QVERIFY(feeplans::save(db.connection(),
                               plan(QStringLiteral("大一班"), kMonthly, QStringLiteral("1250"), QStringLiteral("400"),
                                    QStringLiteral("10"), QStringLiteral("1")),
                               kStamp)
                    .kind == SaveOutcome::Saved);
        GenerateOutcome changed;
        QVERIFY(bills::generate(db.connection(), september, kStamp, &changed).ok);
        QCOMPARE(changed.created, qint64(0));
        QStringList names;
        for (const BillChange& c : changed.changed) {
            names << c.childName;
            QCOMPARE(c.billed[0].toText(), QStringLiteral("1200"));
            QCOMPARE(c.planNow[0].toText(), QStringLiteral("1250"));
        }
        names.sort();
        QCOMPARE(names, (QStringList{"大哥", "小妹", "王小"}));
        QCOMPARE(billsOf(db.connection(), QStringLiteral("2026-09")), expected);

        // October: the late child too. A term without term plans bills nobody.
        GenerateOutcome october;
        QVERIFY(bills::generate(db.connection(), *bills::periodOf(QStringLiteral("2026-10")), kStamp, &october).ok);
        QCOMPARE(october.created, qint64(6)); // the late one in, the leaver out
        QCOMPARE(october.left, qint64(1));
        QVERIFY(!billsOf(db.connection(), QStringLiteral("2026-10")).contains(QStringLiteral("王姐")));
        QCOMPARE(billsOf(db.connection(), QStringLiteral("2026-10")).value(QStringLiteral("大哥")),
                 QStringLiteral("1250 400 |"));
        GenerateOutcome term;
        QVERIFY(bills::generate(db.connection(), *bills::periodOf(QStringLiteral("2026-秋")), kStamp, &term).ok);
        QCOMPARE(term.created, qint64(0));
        QCOMPARE(term.withoutPlan, qint64(7)); // the leaver was there when the term began
        QCOMPARE(term.left, qint64(0));
        QSqlQuery log(db.connection());
        QVERIFY(log.exec(QStringLiteral("select count(*) from ActivityLog where Action='生成应收'")) && log.next());
        QCOMPARE(log.value(0).toInt(), 2);
    }


    // A sibling percentage with two decimals over every column: the lines sum
    // to the reduction of the whole, rounded once (0.33 off 1.00, not 0.17 twice).
    void siblingLinesSumToTheRoundedReduction()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QCOMPARE(feeplans::save(db.connection(),
                                plan(QStringLiteral("大一班"), periodkind::kMonthly, QStringLiteral("0.50"),
                                     QStringLiteral("0.50"), QStringLiteral("33.33"), QStringLiteral("0")),
                                kStamp)
                     .kind,
                 SaveOutcome::Saved);
        QSqlQuery insert(db.connection());
        for (const char* name : {"姐姐", "弟弟"})
            QVERIFY(insert.exec(QStringLiteral("insert into you (XinName, BanJi, tel, ShengDate, StartDate) values ('%1', "
                                               "'大一班', '13800000001', '%2', '2026-09-01')")
                                    .arg(QString::fromUtf8(name), QString::fromUtf8(name) == QStringLiteral("姐姐")
                                                                      ? QStringLiteral("2021-01-01")
                                                                      : QStringLiteral("2022-01-01"))));
        GenerateOutcome made;
        QVERIFY(bills::generate(db.connection(), *bills::periodOf(QStringLiteral("2026-09")), kStamp, &made).ok);
        QCOMPARE(billsOf(db.connection(), QStringLiteral("2026-09")).value(QStringLiteral("弟弟")),
                 QStringLiteral("0.50 0.50 |1:0.17,2:0.16"));
    }

    // A one-time plan (入园材料费) is billed with the period its day falls in,
    // once per child whatever period is generated after; its bill belongs to
    // that month's and that term's lists.
    void aOneTimePlanIsBilledOnce()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        using namespace periodkind;
        FeePlanRecord once = plan(kAllClasses, kOnce, QString(), QString());
        once.ValidFrom = QStringLiteral("2026-09-15");
        once.fei[5] = QStringLiteral("300");
        QCOMPARE(feeplans::save(db.connection(), once, kStamp).kind, SaveOutcome::Saved);
        QCOMPARE(feeplans::save(db.connection(), plan(kAllClasses, kMonthly, QStringLiteral("1000"), QString()), kStamp).kind,
                 SaveOutcome::Saved);
        QSqlQuery insert(db.connection());
        QVERIFY(insert.exec(QStringLiteral("insert into you (XinName, BanJi) values ('甲', '大一班'), ('乙', '小一班')")));
        const auto generated = [&](const QString& key) {
            GenerateOutcome made;
            return bills::generate(db.connection(), *bills::periodOf(key), kStamp, &made).ok ? made.created : -1;
        };
        QCOMPARE(generated(QStringLiteral("2026-08")), qint64(0));
        QCOMPARE(generated(QStringLiteral("2026-09")), qint64(4)); // September's and the one-time bill each
        QCOMPARE(generated(QStringLiteral("2026-09")), qint64(0));
        QCOMPARE(generated(QStringLiteral("2026-秋")), qint64(0)); // no term plan; the one-time bills exist
        QCOMPARE(generated(QStringLiteral("2026-10")), qint64(2));
        QCOMPARE(billsOf(db.connection(), QStringLiteral("2026-09-15")).value(QStringLiteral("甲")), QStringLiteral("0 0 |"));
        QVERIFY(insert.exec(QStringLiteral("select fei6 from Bills where PeriodKind='一次性'")) && insert.next());
        QCOMPARE(insert.value(0).toString(), QStringLiteral("300"));
        for (const auto& [kind, key, chosen, in] :
             {std::tuple{kOnce, "2026-09-15", "2026-09", true}, std::tuple{kOnce, "2026-09-15", "2026-秋", true},
              std::tuple{kOnce, "2026-09-15", "2026-10", false}, std::tuple{kMonthly, "2026-09", "2026-秋", false}})
            QCOMPARE(bills::billIn(kind, QString::fromUtf8(key), *bills::periodOf(QString::fromUtf8(chosen))), in);
        QCOMPARE(bills::periodFirstDay(QStringLiteral("2026-09-15")), QDate(2026, 9, 15));
    }

    void periods()
    {
        QCOMPARE(bills::periodOf(QStringLiteral("2026-09"))->last, QDate(2026, 9, 30));
        QCOMPARE(bills::periodOf(QStringLiteral("2026-秋"))->last, QDate(2027, 1, 31));
        QCOMPARE(bills::periodOf(QStringLiteral("2026-秋"))->kind, periodkind::kTerm);
        for (const char* wrong : {"2026-13", "2026-9", "九月", ""})
            QVERIFY2(!bills::periodOf(QString::fromUtf8(wrong)), wrong);
    }
};

QTEST_GUILESS_MAIN(TestBills)
#include "test_bills.moc"
