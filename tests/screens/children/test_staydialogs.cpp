// The windows of a child's stay, driven as a clerk would: leaving with its
// refund receipt, a whole school moving up and back, the waiver report.
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "screens/children/LeaveDialog.h"
#include "screens/children/PromotionDialog.h"
#include "screens/children/WaiverReportScreen.h"
#include "support/PlanFixture.h"
#include "support/TempDataDir.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

const ActivityStamp kStamp{QStringLiteral("2026-08-20 09:00:00"), QStringLiteral("园长")};

QString one(const TempDataDir& data, const QString& sql)
{
    Database db(data.ctx.databasePath);
    if (!db.open(nullptr))
        return {};
    QSqlQuery query(db.connection());
    return query.exec(sql) && query.next() ? query.value(0).toString() : QStringLiteral("(none)");
}

// 小一班 and 大一班 with a child each, 800 and 1000 a month from August (care in
// the first column), September billed; the free year waives 大一班's in full.
void schoolOfTwoClasses(TempDataDir& data)
{
    data.createDatabase();
    QVERIFY(WriteSetting(setting::kMain, setting::kClasses, QStringLiteral("小一班※大一班"), data.ctx.settingsPath));
    Database db(data.ctx.databasePath);
    QVERIFY(db.open(nullptr));
    for (const auto& [className, fee, rule] : {std::tuple{"小一班", "800", ""}, std::tuple{"大一班", "1000", "公办;列=1"}}) {
        FeePlanRecord plan = test::planFromSeptember(QString::fromUtf8(className), QString::fromUtf8(fee), QString());
        plan.ValidFrom = QStringLiteral("2026-08-01");
        plan.FreeYear = QString::fromUtf8(rule);
        QCOMPARE(feeplans::save(db.connection(), plan, kStamp).kind, SaveOutcome::Saved);
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(QStringLiteral("insert into you (XinName, XieHao, BanJi) values ('%1生', 'x', '%1')")
                               .arg(QString::fromUtf8(className))));
    }
    GenerateOutcome made;
    QVERIFY(bills::generate(db.connection(), *bills::periodOf(QStringLiteral("2026-09")), kStamp, &made).ok);
}

} // namespace

class TestStayDialogs : public QObject
{
    Q_OBJECT

private slots:
    void leavingFromTheWindow()
    {
        TempDataDir data;
        schoolOfTwoClasses(data);
        data.clock.set(QDateTime(QDate(2026, 8, 25), QTime(10, 0)));
        const qint64 child = one(data, "select YouID from you where BanJi='小一班'").toLongLong();
        LeaveDialog dialog(data.ctx, child);
        dialog.findChild<QDateEdit*>(QStringLiteral("leaveDay"))->setDate(QDate(2026, 8, 31));
        QVERIFY(dialog.load());
        QCOMPARE(int(dialog.plan()->cancelled.size()), 1);
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("leaveSummary"))->text().contains(QStringLiteral("作废")));
        QVERIFY(dialog.confirmLeaving());
        QCOMPARE(one(data, QStringLiteral("select LeaveDate from you where YouID=%1").arg(child)), QStringLiteral("2026-08-31"));
        QCOMPARE(one(data, "select Kind from ClassMoves"), QStringLiteral("离园"));
        QCOMPARE(ReadSetting(QStringLiteral("离园退费"), QStringLiteral("规则"), data.ctx.settingsPath), QStringLiteral("分档"));
    }

    void theWholeSchoolMovesUpAndBack()
    {
        TempDataDir data;
        schoolOfTwoClasses(data);
        data.clock.set(QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
        PromotionDialog dialog(data.ctx);
        QVERIFY(dialog.load());
        QCOMPARE(dialog.findChild<QDateEdit*>(QStringLiteral("promoteDay"))->date(), QDate(2026, 9, 1));
        QCOMPARE(dialog.findChild<QTableWidget*>(QStringLiteral("promotionChildren"))->rowCount(), 2);
        const std::vector<ClassStep> steps = dialog.steps();
        QCOMPARE(steps[0].to, QStringLiteral("中一班"));
        QVERIFY(steps[1].to.isEmpty());
        auto* next = dialog.findChild<QComboBox*>(QStringLiteral("nextClass0"));
        next->setCurrentText(QStringLiteral("大一班")); // the clerk's own mapping
        data.prompter.answers.enqueue(true);
        QVERIFY(dialog.promote());
        QCOMPARE(one(data, "select BanJi from you where XinName='小一班生'"), QStringLiteral("大一班"));
        QCOMPARE(one(data, "select LeaveDate from you where XinName='大一班生'"), QStringLiteral("2026-08-31"));
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("promotionSummary"))->text().contains(QStringLiteral("今天可以撤销")));
        data.prompter.answers.enqueue(true);
        QVERIFY(dialog.undo());
        QCOMPARE(one(data, "select BanJi from you where XinName='小一班生'"), QStringLiteral("小一班"));
        QCOMPARE(one(data, "select coalesce(LeaveDate, 'none') from you where XinName='大一班生'"), QStringLiteral("none"));
    }

    void theWaiverReportShowsTheTerm()
    {
        TempDataDir data;
        schoolOfTwoClasses(data);
        WaiverReportScreen screen(data.ctx, QStringLiteral("2026-秋"));
        QVERIFY(screen.load());
        auto* lines = screen.findChild<QTableWidget*>(QStringLiteral("waiverLines"));
        QCOMPARE(lines->rowCount(), 3); // the child, its class, the total
        QCOMPARE(lines->item(0, 1)->text(), QStringLiteral("大一班生"));
        QCOMPARE(lines->item(2, 5)->text(), QStringLiteral("1000.00"));
    }
};

QTEST_MAIN(TestStayDialogs)
#include "test_staydialogs.moc"
