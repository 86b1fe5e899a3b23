/*
 * Checks the fee plan store against a fresh database in a temporary data directory. Plans are
 * saved with feeplans::save and read back with feeplans::all. They are then looked up with
 * feeplans::planFor by class, period kind and the first day of a period. One test walks the lookup
 * rules, then saves the same plan again and expects the change to be logged. The other spoils one
 * field at a time and expects a refusal whose message names the reason, with the FeePlans table
 * still empty.
 */
#include "core/data/Database.h"
#include "core/stores/FeePlans.h"
#include "support/TempDataDir.h"

#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

// Builds a record from text, as a form would hand it in. The second fee is always "300", so only
// the first fee tells the cases apart. Percent and column stay empty unless given.
FeePlanRecord plan(const QString& banji, const QString& kind, const QString& from, const QString& first,
                   const QString& percent = {}, const QString& column = {})
{
    FeePlanRecord r;
    r.BanJi = banji;
    r.PeriodKind = kind;
    r.ValidFrom = from;
    r.fei[0] = first;
    r.fei[1] = QStringLiteral("300");
    r.SiblingPercent = percent;
    r.SiblingColumn = column;
    return r;
}

// The time and actor passed with every save; the log entry of one save is read back below.
const ActivityStamp kStamp{QStringLiteral("2026-08-20 09:00:00"), QStringLiteral("园长")};

} // namespace

class TestFeePlans : public QObject
{
    Q_OBJECT

private slots:
    // A class's plan changed from a day on keeps the old one for the periods
    // before; a class without a plan of its own owes what every class owes;
    // nothing is owed before any plan begins.
    void aPeriodFallsUnderThePlanOfItsDay()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        using namespace periodkind;
        // Four plans: the class's monthly plan from 2026-09-01, every class's monthly plan from
        // 2026-02-01, and the class's monthly plan from 2027-02-01 with a 10 percent sibling
        // discount in column 1 and an amount beyond the signed 32-bit range with two decimals. The
        // fourth is a term plan. Each must be saved.
        for (const FeePlanRecord& r :
             {plan(QStringLiteral("大一班"), kMonthly, QStringLiteral("2026-09-01"), QStringLiteral("1200")),
              plan(kAllClasses, kMonthly, QStringLiteral("2026-02-01"), QStringLiteral("1000")),
              plan(QStringLiteral("大一班"), kMonthly, QStringLiteral("2027-02-01"), QStringLiteral("3000000000.25"),
                   QStringLiteral("10"), QStringLiteral("1")),
              plan(QStringLiteral("大一班"), kTerm, QStringLiteral("2026-09-01"), QStringLiteral("5000"))})
            QCOMPARE(feeplans::save(db.connection(), r, kStamp).kind, SaveOutcome::Saved);
        QString error;
        const auto plans = feeplans::all(db.connection(), &error);
        // Four rows, because no two plans share class, kind and first day.
        QVERIFY2(plans && plans->size() == 4, qPrintable(error));

        // The kind field is a reference to the periodkind constants, which outlive this array.
        const struct
        {
            const char* banji;
            const QString& kind;
            QDate start;
            const char* owed; // the first fee, or "-" for no plan
        } cases[] = {
            {"大一班", kMonthly, QDate(2026, 10, 1), "1200"},
            {"大一班", kMonthly, QDate(2027, 3, 1), "3000000000.25"},
            {"大一班", kMonthly, QDate(2027, 2, 1), "3000000000.25"}, // the first day itself
            {"大一班", kMonthly, QDate(2026, 8, 1), "1000"},            // before its own: every class's
            {"中二班", kMonthly, QDate(2026, 10, 1), "1000"},
            {"中二班", kMonthly, QDate(2026, 1, 1), "-"},
            {"大一班", kTerm, QDate(2026, 9, 1), "5000"},
            {"中二班", kTerm, QDate(2026, 9, 1), "-"},
            {"大一班", kOnce, QDate(2026, 9, 1), "-"},
        };
        for (const auto& c : cases) {
            const auto found = feeplans::planFor(*plans, QString::fromUtf8(c.banji), c.kind, c.start);
            // A found plan yields its first fee as text, otherwise "-". For example, 中二班 has no
            // monthly plan of its own, so on 2026-10-01 every class's plan from 2026-02-01 gives
            // 1000. On 2026-01-01 no plan has begun yet, so the result is "-".
            QCOMPARE(found ? found->fees[0].toText() : QStringLiteral("-"), QString::fromUtf8(c.owed));
        }
        const auto sibling = feeplans::planFor(*plans, QStringLiteral("大一班"), kMonthly, QDate(2027, 3, 1));
        // The percent saved as the text "10" comes back as 1000 hundredths, and the column text
        // "1" as the number 1.
        QCOMPARE(sibling->siblingPercent, Percent::fromHundredths(1000));
        QCOMPARE(sibling->siblingColumn, 1);

        // The same class, kind and first day again is a change of that plan, logged with what changed.
        QCOMPARE(feeplans::save(db.connection(),
                                plan(QStringLiteral("大一班"), kMonthly, QStringLiteral("2026-9-1"), QStringLiteral("1250")),
                                kStamp)
                     .kind,
                 SaveOutcome::Saved);
        // The count stays at four because "2026-9-1" is read as the same day as "2026-09-01", so
        // the save changed that plan instead of adding one.
        QCOMPARE(feeplans::all(db.connection(), &error)->size(), std::size_t(4));
        QSqlQuery log(db.connection());
        // The change must leave a 修改收费标准 row whose summary shows the old and new first fee.
        QVERIFY(log.exec(QStringLiteral("select Summary from ActivityLog where Action='修改收费标准'")) && log.next());
        QVERIFY2(log.value(0).toString().contains(QStringLiteral("1200 → 1250")), qPrintable(log.value(0).toString()));
    }

    // What is not a plan is refused with the reason, and nothing is written.
    void aWrongPlanIsRefused_data()
    {
        // field names the one part of the record to spoil, value is what it gets, and said is a
        // piece the refusal's message must contain.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("said");
        // A thousands comma and a minus sign are both refused as amounts.
        QTest::newRow("amount") << "fee" << "1,200" << "不是一个金额";
        QTest::newRow("negative") << "fee" << "-5" << "不是一个金额";
        QTest::newRow("kind") << "kind" << "每周" << "周期只能是";
        QTest::newRow("day") << "from" << "下学期" << "不是一个日期";
        QTest::newRow("percent") << "percent" << "150" << "0 到 100";
        // A percent keeps hundredths, so a third decimal is refused.
        QTest::newRow("percent with three decimals") << "percent" << "33.333" << "至多两位小数";
        QTest::newRow("column") << "column" << "7" << "1 到 6";
        // A class of one space is refused as if no class were chosen.
        QTest::newRow("class") << "class" << " " << "请选择班级";
    }
    void aWrongPlanIsRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, said);
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        FeePlanRecord r = plan(QStringLiteral("大一班"), periodkind::kMonthly, QStringLiteral("2026-09-01"),
                               QStringLiteral("1200"));
        // Only the named field changes; the rest is the valid plan from the helper, so a refusal
        // can only come from that field.
        if (field == QStringLiteral("fee"))
            r.fei[0] = value;
        else if (field == QStringLiteral("kind"))
            r.PeriodKind = value;
        else if (field == QStringLiteral("from"))
            r.ValidFrom = value;
        else if (field == QStringLiteral("percent"))
            r.SiblingPercent = value;
        else if (field == QStringLiteral("column"))
            r.SiblingColumn = value;
        else
            r.BanJi = value;
        const SaveOutcome refused = feeplans::save(db.connection(), r, kStamp);
        QCOMPARE(refused.kind, SaveOutcome::Failed);
        QVERIFY2(refused.message.contains(said), qPrintable(refused.message));
        QSqlQuery count(db.connection());
        // Nothing may be written: the table must still be empty after the refusal.
        QVERIFY(count.exec(QStringLiteral("select count(*) from FeePlans")) && count.next());
        QCOMPARE(count.value(0).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFeePlans)
#include "test_feeplans.moc"
