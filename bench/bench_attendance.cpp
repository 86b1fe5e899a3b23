// 考勤 on a copy of the million-receipt register: a class of 40 children
// over a school year (about 8,000 cells), every cell entered through the
// screen's own save, then each month's screen opened anew; and a month's
// meal refunds and statement.

#include "BenchSupport.h"
#include "LookupBench.h"
#include "support/PlanFixture.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Settings.h"
#include "core/records/FeePlan.h"
#include "core/reports/MealStatement.h"
#include "core/stores/FeePlans.h"
#include "core/stores/Meals.h"
#include "screens/children/AttendanceScreen.h"

#include <QApplication>
#include <QDateEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace shouju;
using namespace shouju::bench;

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Copies the shared generated register, which is made first if it is missing, into a temporary
    // data folder with 10,000 more children, so the year's marks never reach the shared file.
    RegisterCopy copy(benchRegister(argc, argv));
    AppContext& ctx = copy.ctx;
    // Writes 考勤班, the same class name the 40 inserted children get in BanJi, under the classes key
    // of the copy's settings file.
    WriteSetting(setting::kMain, setting::kClasses, QStringLiteral("考勤班"), ctx.settingsPath);
    std::vector<qint64> children;
    {
        Database db(ctx.databasePath);
        db.open(nullptr);
        QSqlQuery query(db.connection());
        for (int i = 0; i < 40; ++i) {
            query.prepare(QStringLiteral("insert into you (XinName, XinNamePY, BanJi) values (?, ?, '考勤班')"));
            // Each name is built from the surname at i and the given character at 7·i, both
            // wrapped to their list's size, so every run inserts the same 40 names; child 0 gets
            // the first character of each list.
            const QString name = QString(kSurnames[i % kSurnames.size()]) + kGiven[(i * 7) % kGiven.size()];
            query.addBindValue(name);
            query.addBindValue(storedInitials(name));
            query.exec();
            // Only the count of these ids is used, in the first line of the output.
            children.push_back(query.lastInsertId().toLongLong());
        }
        const FeePlanRecord plan = test::mealPlan(QStringLiteral("20"), QStringLiteral("3"));
        feeplans::save(db.connection(), plan, ActivityStamp{});
    }

    AttendanceScreen screen(ctx);
    auto* month = screen.findChild<QDateEdit*>(QStringLiteral("attendanceMonth"));
    auto* grid = screen.findChild<QTableWidget*>(QStringLiteral("attendanceGrid"));
    screen.show();
    // Every cell of the school year (September to June) through the keys the clerk uses: one save each.
    QElapsedTimer timer;
    qint64 cells = 0;
    double entering = 0;
    std::vector<double> opening;
    auto* random = QRandomGenerator::global();
    // Ten months from September 2026: addMonths(0) gives September and addMonths(9) gives June
    // 2027.
    for (int m = 0; m < 10; ++m) {
        const QDate first = QDate(2026, 9, 1).addMonths(m);
        timer.start();
        month->setDate(first); // loads the month
        QCoreApplication::processEvents();
        // Timed before any key is pressed in that month, so these ten samples are the empty
        // screen's load.
        opening.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        // Each column starts at row 0 and gets one key for each row, so cells grows by columnCount
        // × rowCount each month.
        for (int c = 0; c < grid->columnCount(); ++c) {
            grid->setCurrentCell(0, c);
            for (int r = 0; r < grid->rowCount(); ++r) {
                // One draw in twenty presses S, one presses A and the other eighteen press Space,
                // so about nine cells in ten get Space.
                const int draw = random->bounded(20);
                QTest::keyClick(grid, draw == 0 ? Qt::Key_S : draw == 1 ? Qt::Key_A : Qt::Key_Space);
                ++cells;
            }
        }
        // Keys are summed over all ten months, so the printed per-cell time is that total divided
        // by cells.
        entering += double(timer.nsecsElapsed()) / 1e6;
    }
    std::vector<double> reopening;
    // The same ten months loaded again, now holding the marks entered above.
    for (int m = 0; m < 10; ++m) {
        timer.start();
        month->setDate(QDate(2026, 9, 1).addMonths(m));
        QCoreApplication::processEvents();
        reopening.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // With ten samples, index size/2 is 5, the upper of the two middle values, and back() after
    // sorting is the slowest month.
    std::sort(opening.begin(), opening.end());
    std::sort(reopening.begin(), reopening.end());
    std::printf("a class of %zu children, a school year of %lld cells entered one key each\n", children.size(),
                static_cast<long long>(cells));
    std::printf("entering: %.0f ms in all, %.2f ms a cell (each saved at once)\n", entering, entering / double(cells));
    std::printf("a month's screen opened, empty: median %.1f ms, worst %.1f ms\n", opening[opening.size() / 2],
                opening.back());
    std::printf("a month's screen opened with its marks: median %.1f ms, worst %.1f ms (goal: under 200 ms)\n",
                reopening[reopening.size() / 2], reopening.back());
    Database db(ctx.databasePath);
    db.open(nullptr);
    QString error;
    timer.start();
    const auto refunds = meals::refunds(db.connection(), QDate(2026, 10, 1), QString(), &error);
    // When the call fails, the line shows 0 children and the error text is not printed.
    std::printf("October's meal refunds for %zu children: %.1f ms\n", refunds ? refunds->size() : 0,
                double(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    const auto statement = mealStatement(db.connection(), QDate(2026, 10, 1), 2, QStringLiteral("伙食费"), &error);
    std::printf("October's 伙食费公示 over the register's receipts: %.1f ms (%lld child-days)\n",
                double(timer.nsecsElapsed()) / 1e6, statement ? static_cast<long long>(statement->childDays) : -1LL);
    return 0;
}
