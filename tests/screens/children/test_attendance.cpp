#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/FeePlans.h"
#include "core/stores/Meals.h"
#include "screens/children/AttendanceScreen.h"
#include "support/FakeClock.h"
#include "support/FakeReceiptPrinter.h"
#include "support/PdfProbe.h"
#include "support/PlanFixture.h"
#include "support/TempDataDir.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

class TestAttendance : public QObject
{
    Q_OBJECT

private slots:
    // A class's October by keyboard: A, S, D and space down a column, 全勤
    // for a day, the calendar changed in the same screen; then the month's
    // settlement checked and confirmed, and a second one settling nothing.
    void aMonthIsEnteredAndSettledFromTheScreens()
    {
        TempDataDir data;
        data.createDatabase();
        AppContext& ctx = data.ctx;
        WriteSetting(setting::kMain, setting::kClasses, QStringLiteral("大一班※中一班"), ctx.settingsPath);
        {
            Database db(ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery q(db.connection());
            QVERIFY(q.exec(QStringLiteral("insert into you (XinName, BanJi) values ('王小', '大一班'), ('李小', '大一班'), "
                                          "('张小', '大一班'), ('别班', '中一班')")));
            const FeePlanRecord plan = test::mealPlan(QStringLiteral("15"), QStringLiteral("2"));
            QCOMPARE(feeplans::save(db.connection(), plan, ActivityStamp{}).kind, SaveOutcome::Saved);
        }
        AttendanceScreen screen(ctx);
        screen.findChild<QDateEdit*>(QStringLiteral("attendanceMonth"))->setDate(QDate(2026, 10, 1));
        QVERIFY(screen.load());
        auto* grid = screen.findChild<QTableWidget*>(QStringLiteral("attendanceGrid"));
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->columnCount(), 22);
        QCOMPARE(screen.focusWidget(), grid); // marks are typed at once
        // By pinyin: 李, 王, 张.
        QCOMPARE(grid->verticalHeaderItem(0)->text(), QStringLiteral("李小"));
        // 李小 away the first two school days (1 and 2 October), 王小 on the first only.
        grid->setCurrentCell(0, 0);
        QTest::keyClick(grid, Qt::Key_S); // 李小 病, then down
        QTest::keyClick(grid, Qt::Key_A); // 王小 缺
        QTest::keyClick(grid, Qt::Key_D); // 张小 事
        grid->setCurrentCell(2, 0);
        QTest::keyClick(grid, Qt::Key_Space); // 张小 back to present
        grid->setCurrentCell(0, 1);
        QTest::keyClick(grid, Qt::Key_A);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("病"));
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("缺"));
        QCOMPARE(grid->item(2, 0)->text(), QString());
        // The header counts the marks as they are made.
        const auto figures = [&screen] { return screen.findChild<QLabel*>(QStringLiteral("attendanceFigures"))->text(); };
        QVERIFY2(figures().contains(QStringLiteral("缺勤 3 人次")), qPrintable(figures()));
        // 全勤 for the third day after a mistake.
        grid->setCurrentCell(2, 2);
        QTest::keyClick(grid, Qt::Key_A);
        grid->setCurrentCell(0, 2);
        QVERIFY2(figures().contains(QStringLiteral("缺勤 4 人次")), qPrintable(figures()));
        QVERIFY(screen.markColumnPresent());
        QCOMPARE(grid->item(2, 2)->text(), QString());
        QVERIFY2(figures().contains(QStringLiteral("缺勤 3 人次")), qPrintable(figures()));
        // The 2nd October made a holiday: one school day fewer, and 李小's run is one day.
        screen.findChild<QDateEdit*>(QStringLiteral("calendarDay"))->setDate(QDate(2026, 10, 2));
        screen.findChild<QComboBox*>(QStringLiteral("calendarKind"))->setCurrentText(daykind::kHoliday);
        QVERIFY(screen.setCalendarDay());
        QCOMPARE(grid->columnCount(), 21);
        screen.findChild<QComboBox*>(QStringLiteral("calendarKind"))->setCurrentText(QStringLiteral("上学日"));
        QVERIFY(screen.setCalendarDay());
        QCOMPARE(grid->columnCount(), 22);
        // The marks are kept: read back anew.
        QVERIFY(screen.load());
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("缺"));

        MealSettleScreen settle(ctx, QDate(2026, 10, 1), QStringLiteral("大一班"));
        QVERIFY(settle.load());
        auto* table = settle.findChild<QTableWidget*>(QStringLiteral("mealRefunds"));
        QCOMPARE(table->rowCount(), 1); // 李小: two days in a row, 30 元
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("李小"));
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("30.00"));
        data.prompter.answers.enqueue(true);
        QVERIFY(settle.settle());
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("0.00"));
        data.prompter.answers.enqueue(true);
        QVERIFY(settle.settle());
        QCOMPARE(data.prompter.messages.last(), QStringLiteral("已结算 0 名幼儿的伙食费退费。"));
        // 王小 away two more days in a row: refunded on a receipt of its own, printed, and no credit.
        test::FakeReceiptPrinter printer;
        ctx.printer = &printer;
        grid->setCurrentCell(1, 3);
        QTest::keyClick(grid, Qt::Key_A);
        grid->setCurrentCell(1, 4);
        QTest::keyClick(grid, Qt::Key_S);
        QVERIFY(settle.load());
        int wang = -1;
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 1)->text() == QStringLiteral("王小"))
                wang = r;
        QVERIFY(wang >= 0);
        QCOMPARE(table->item(wang, 5)->text(), QStringLiteral("30.00"));
        table->setCurrentCell(wang, 1);
        data.prompter.answers.enqueue(true);
        QVERIFY(settle.refundByReceipt());
        QCOMPARE(printer.printed.size(), std::size_t(1));
        QCOMPARE(printer.documents.value(0), QStringLiteral("收据 00001 王小"));
        QCOMPARE(table->item(wang, 5)->text(), QStringLiteral("0.00"));
        {
            Database check(ctx.databasePath);
            QVERIFY(check.open(nullptr));
            QSqlQuery q(check.connection());
            QVERIFY(q.exec(QStringLiteral("select fei2, zongE, BeiZhu from DanBiao")) && q.next());
            QCOMPARE(q.value(0).toString() + u' ' + q.value(1).toString() + u' ' + q.value(2).toString(),
                     QStringLiteral("-30 -30 伙食费退费 2026-10（2 天）"));
            QVERIFY(q.exec(QStringLiteral("select count(*) from ActivityLog where Action in ('伙食费退费收据', '打印收据')")) &&
                    q.next());
            QCOMPARE(q.value(0).toInt(), 2);
        }
        ctx.printer = nullptr;

        // A line of spending, then the notice-board statement saved from the same screen.
        settle.findChild<QDateEdit*>(QStringLiteral("spendDay"))->setDate(QDate(2026, 10, 12));
        settle.findChild<QLineEdit*>(QStringLiteral("spendSupplier"))->setText(QStringLiteral("城南菜场"));
        settle.findChild<QLineEdit*>(QStringLiteral("spendAmount"))->setText(QStringLiteral("三百"));
        QVERIFY(!settle.addSpending());
        settle.findChild<QLineEdit*>(QStringLiteral("spendAmount"))->setText(QStringLiteral("300.50"));
        QVERIFY(settle.addSpending());
        QVERIFY2(settle.findChild<QLabel*>(QStringLiteral("settleFigures"))->text().contains(QStringLiteral("支出 300.50 元（1 笔）")),
                 qPrintable(settle.findChild<QLabel*>(QStringLiteral("settleFigures"))->text()));
        const QString pdf = data.path(QStringLiteral("meal.pdf"));
        data.prompter.files.enqueue(pdf);
        QVERIFY(settle.saveStatementPdf());
        QVERIFY(test::pdfText(pdf).contains(QStringLiteral("城南菜场")));
        Database db(ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QSqlQuery q(db.connection());
        QVERIFY(q.exec(QStringLiteral("select YouID from you where XinName='李小'")) && q.next());
        QString error;
        QCOMPARE(bills::accountOf(db.connection(), q.value(0).toLongLong(), &error)->credit[1].toText(),
                 QStringLiteral("30"));
    }
};

QTEST_MAIN(TestAttendance)
#include "test_attendance.moc"
