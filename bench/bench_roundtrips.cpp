// What an office network's round trip costs each action on a server store:
// the program against a PostgreSQL server the benchmark starts itself, through
// a relay that holds every piece of data half the round trip in each
// direction and counts the round trips. Each action's time is the median of
// its runs; its round trips are those of one run.
#include "BenchSupport.h"
#include "app/StartupSequence.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/data/Database.h"
#include "core/data/Statement.h"
#include "core/data/TextRows.h"
#include "core/print/BatchReceipts.h"
#include "core/stores/ActivityLog.h"
#include "core/stores/Bills.h"
#include "core/stores/ListSearch.h"
#include "core/stores/Meals.h"
#include "core/stores/ReceiptList.h"
#include "core/stores/ReceiptStore.h"
#include "support/DelayProxy.h"
#include "support/PgServer.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

using namespace shouju;
using namespace shouju::bench;

namespace {

// Each write in the benchmark records this fixed time and user, so the rows it writes do not
// depend on the clock.
const ActivityStamp kStamp{QStringLiteral("2026-12-13 09:00:00"), QStringLiteral("admin")};

// Collects column 0 of each result row as an integer, in the order the query returns them.
std::vector<qint64> keysOf(const QSqlDatabase& db, const QString& sql)
{
    std::vector<qint64> keys;
    TextRows rows(db, sql, {});
    while (rows.next())
        keys.push_back(rows.integer(0));
    return keys;
}

// One action's median time in ms and its round-trip count, at one delay.
struct Figure
{
    double ms = 0;
    long long trips = 0;
};

// The median of runs; the round trips of the last run. prepare runs before
// each run, outside the timing and the count.
Figure measure(test::DelayProxy& proxy, int runs, const std::function<void()>& prepare,
               const std::function<void()>& work)
{
    std::vector<double> times;
    long long trips = 0;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        // The count is reset after prepare, so only the round trips of work are counted.
        proxy.resetRoundTrips();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        trips = proxy.roundTrips();
    }
    // With 5 runs the median is the third fastest; with 3 it is the second.
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], trips};
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the receipts' layout measures text
    // The floor of 1000 keeps receipts / 300 at 3 or more, so the modulo in the fill never divides
    // by zero.
    const int receipts = argc > 1 ? std::max(1000, atoi(argv[1])) : 20000;
    test::PgServer server;
    // A non-empty reason means no server could be started, and the run stops.
    if (!server.unavailable().isEmpty()) {
        std::printf("no server: %s\n", qPrintable(server.unavailable()));
        return 1;
    }
    const QString direct = server.newDatabase();
    // The text after "dbname=" up to the next space: "port=5 dbname=b12 user=u" gives "b12".
    const QString dbname = direct.section(QStringLiteral("dbname="), 1).section(u' ', 0, 0);
    {
        Database schema(Database::serverLocation(direct));
        // This first open goes straight to the server, and a failure here stops the run before the
        // fill.
        if (!schema.open(nullptr)) {
            std::printf("no schema: %s\n", qPrintable(schema.openFailure().description));
            return 1;
        }
    }
    // A register of a few years: receipts of 600 children, 300 of them to one name for the batch print.
    const QString fill = server.psql(
        dbname, QStringLiteral(R"(
        insert into you (XinName, XinNamePY, BanJi) select '幼儿' || n, 'YE', '大一班' from generate_series(1, 600) n;
        insert into DanBiao (DanHao, DanDate, XinName, BanJi, XieHao, fei1, fei2, fei3, fei4, fei5, fei6, zongE,
                             DXzongE, BeiZhu, HuiJi, ShouKuanRen)
            select lpad(n::text, 5, '0'), '2025-' || lpad((1 + n % 12)::text, 2, '0') || '-15',
                   case when n %% %1 = 0 then '批量甲' else '幼儿' || (n % 600) end, '大一班', '',
                   '800', '300', '0', '0', '0', '0', '1100', '壹仟壹佰元整', '', '', '王老师'
            from generate_series(1, %2) n;
        -- A class of 2,000 children with a monthly plan, families of two for the sibling rule.
        insert into you (XinName, XinNamePY, BanJi, JiaZhangName, tel, ShengDate)
            select '孩子' || n, 'HZ', '大二班', '家长' || (n / 2), '1380000' || lpad((n / 2)::text, 4, '0'),
                   '2021-' || lpad((1 + n % 12)::text, 2, '0') || '-01'
            from generate_series(1, 2000) n;
        insert into FeePlans (BanJi, PeriodKind, ValidFrom, fei1, fei2, fei3, fei4, fei5, fei6, SiblingPercent,
                              SiblingColumn, MealPrice, MealMinRun)
            values ('大二班', '每月', '2026-01-01', '800', '300', '0', '0', '0', '0', '10', '1', '15', '1');
        -- A class of 40 for a month's attendance.
        insert into you (XinName, XinNamePY, BanJi) select '小朋友' || n, 'XPY', '中一班' from generate_series(1, 40) n;
        vacuum analyze;)")
                    .arg(receipts / 300)
                    .arg(receipts)
                    .replace(QStringLiteral("%%"), QStringLiteral("%")));
    // The psql helper's text is treated as an error whenever it is non-empty.
    if (!fill.isEmpty()) {
        std::printf("fill failed: %s\n", qPrintable(fill));
        return 1;
    }
    // The relay starts with no delay; each pass below sets its own.
    test::DelayProxy proxy(server.port(), 0);
    QString relayed = direct;
    // Only the port is swapped for the relay's, so the program's traffic passes through it and is
    // counted, while direct still reaches the server for the final start.
    relayed.replace(QRegularExpression(QStringLiteral("port=\\d+")), QStringLiteral("port=%1").arg(proxy.port()));
    const QString location = Database::serverLocation(relayed);

    QTemporaryDir folder;
    SystemClock clock;
    NullPrompter prompter;
    AppContext ctx;
    ctx.serverConnInfo = relayed;
    ctx.setProgramFolder(folder.path());
    ctx.clock = &clock;
    ctx.prompter = &prompter;
    // The settings file is needed because searchLayouts reads it during the batch print.
    templates::writeSettingsTemplate(ctx.settingsPath);

    std::printf("%d receipts on the server; time in ms (round trips)\n", receipts);
    std::printf("%-32s %16s %16s %16s\n", "action", "0 ms", "10 ms", "50 ms");
    // Each action keeps one Figure per delay, pushed in the order 0, 10, 50, which is the order of
    // the printed columns.
    std::map<QString, std::vector<Figure>> rows;
    // These labels are the print order and the map keys; the two plain-SQL bill rows differ only
    // by a trailing space, so they stay separate keys.
    const QStringList order = {QStringLiteral("save (new receipt)"), QStringLiteral("register check after a save"),
                               QStringLiteral("delete 200"), QStringLiteral("restore 200"),
                               QStringLiteral("batch print 300 (no rendering)"), QStringLiteral("start (with backup)"),
                               QStringLiteral("a connection opened, new"),
                               QStringLiteral("  one let go of before"),
                               QStringLiteral("bills of a month, 2,000 children"),
                               QStringLiteral("  plain SQL, the same 2,000 rows"),
                               QStringLiteral("plan change, 2,000 bills"),
                               QStringLiteral("  plain SQL, the same 2,000 rows "),
                               QStringLiteral("attendance, a month of 40"),
                               QStringLiteral("meals settled, 2,000 children"),
                               QStringLiteral("  plain SQL, the same rows"),
                               QStringLiteral("an attendance key, as typed")};
    // The counter outlives the passes and is advanced by every billing and plain insert, so no
    // period is ever billed twice.
    int month = 0; // each run bills a month of its own
    for (const int delay : {0, 10, 50}) {
        proxy.setRoundTripMs(delay);
        const int runs = delay == 50 ? 3 : 5;
        // A fresh connection for each delay, opened through the relay after its delay has been
        // set.
        Database db(location);
        if (!db.open(nullptr)) {
            std::printf("no connection: %s\n", qPrintable(db.openFailure().description));
            return 1;
        }
        ReceiptStore store(db.connection());
        ReceiptRecord record;
        record.XinName = QStringLiteral("新来的%1").arg(delay);
        record.BanJi = QStringLiteral("小一班");
        record.DanDate = QStringLiteral("2026-12-13");
        record.fei[0] = QStringLiteral("800");
        record.zongE = QStringLiteral("800");
        int child = 0;
        // Prepare takes the next DanHao outside the timing, so only the write is measured.
        rows[order[0]].push_back(measure(
            proxy, runs, [&] { record.DanHao = store.NextDanHao(); },
            [&] {
                QString taken;
                store.writeNewProposed(record, &kStamp, &taken);
            }));
        rows[order[1]].push_back(measure(proxy, runs, nullptr, [&] {
            // Each run adds a name that is new to the register, so each check finds the child
            // missing.
            store.AddChildIfNew(QStringLiteral("新来的%1_%2").arg(delay).arg(++child), record.BanJi, &kStamp);
        }));
        std::vector<qint64> keys;
        rows[order[2]].push_back(measure(
            proxy, runs,
            [&] {
                // Excludes the batch name, so the batch print below still finds all of its
                // receipts.
                keys = keysOf(db.connection(), QStringLiteral("select DanBiaoID from DanBiao where XinName <> '批量甲' "
                                                              "order by DanBiaoID desc limit 200"));
            },
            [&] { deleteRows(db.connection(), receiptListDefinition(), keys, kStamp); }));
        std::vector<qint64> recycled;
        rows[order[3]].push_back(measure(
            proxy, runs,
            [&] {
                // Takes the 200 newest recycled rows, which include those the delete step just
                // moved there.
                recycled = keysOf(db.connection(),
                                  QStringLiteral("select RecycleID from DanBiao_deleted order by RecycleID desc limit 200"));
            },
            [&] { restoreRows(db.connection(), QStringLiteral("DanBiao"), recycled, kStamp); }));
        rows[order[4]].push_back(measure(proxy, runs, nullptr, [&] {
            Failure failure;
            // searchLayouts opens its own connection from location, so that connect is part of the
            // count.
            const std::vector<ReceiptLayout> layouts =
                searchLayouts(location, ctx.settingsPath, QString(), QStringLiteral("批量甲"), &failure);
            // As the list's batch print does after printing: one connection for the log and the counts.
            std::vector<qint64> printed;
            for (const ReceiptLayout& layout : layouts)
                printed.push_back(layout.receiptId);
            Database printing(location);
            if (printing.open(nullptr)) {
                appendActivity(printing.connection(), kStamp, {QStringLiteral("打印收据"), 0, QStringLiteral("批量")},
                               nullptr);
                ReceiptStore(printing.connection()).recordPrints(printed, kStamp, false);
            }
        }));
        // Always 5 runs, whatever the delay.
        rows[order[5]].push_back(
            measure(proxy, 5, nullptr, [&] { runStartupSequence(ctx, StartupScope::BackupOnly); }));
        // Two held open meanwhile, so that none is waiting to be taken again: the open connects anew.
        std::vector<std::unique_ptr<Database>> holders;
        rows[order[6]].push_back(measure(
            proxy, runs,
            [&] {
                // The two held from the previous run are released first, so at most two are held
                // at a time.
                holders.clear();
                for (int i = 0; i < 2; ++i) {
                    holders.push_back(std::make_unique<Database>(location));
                    holders.back()->open(nullptr);
                }
            },
            [&] { Database(location).open(nullptr); }));
        // Letting the held pair go leaves connections that the next open can take again, which is
        // what the following row measures.
        holders.clear();
        rows[order[7]].push_back(measure(proxy, runs, nullptr, [&] { Database(location).open(nullptr); }));
        // month 1 gives "2027-02" and month 12 gives "2028-01", because the year advances once
        // every 12 months.
        const auto nextMonth = [&month] {
            ++month;
            return QStringLiteral("%1-%2").arg(2027 + month / 12).arg(1 + month % 12, 2, 10, QLatin1Char('0'));
        };
        rows[order[8]].push_back(measure(proxy, runs, nullptr, [&] {
            GenerateOutcome made;
            bills::generate(db.connection(), *bills::periodOf(nextMonth()), kStamp, &made);
        }));
        // The same class's rows inserted by one plain statement, each run into a fresh month.
        rows[order[9]].push_back(measure(proxy, runs, nullptr, [&] {
            Statement plain(db.connection());
            plain.exec(QStringLiteral("insert into Bills (YouID, PeriodKind, Period, PlanID, fei1, fei2, fei3, fei4, "
                                      "fei5, fei6, CreatedAt, CreatedBy) select YouID, '每月', '%1', 1, '800', '300', "
                                      "'0', '0', '0', '0', 'x', 'x' from you where BanJi = '大二班'")
                           .arg(nextMonth()));
        }));
        // The plan raised after the month was billed: the clerk applies it to every bill.
        std::vector<BillChange> changes;
        // Prepare bills a fresh month and builds one change per bill; only applying the changes is
        // timed.
        rows[order[10]].push_back(measure(
            proxy, runs,
            [&] {
                const QString period = nextMonth();
                GenerateOutcome made;
                bills::generate(db.connection(), *bills::periodOf(period), kStamp, &made);
                changes.clear();
                TextRows billed(db.connection(),
                                QStringLiteral("select BillID, YouID, fei1, fei2 from Bills where Period = ?"), {period});
                while (billed.next()) {
                    BillChange change;
                    change.billId = billed.integer(0);
                    change.childId = billed.integer(1);
                    change.billed[0] = *Money::fromDecimalText(billed.text(2));
                    change.billed[1] = *Money::fromDecimalText(billed.text(3));
                    change.planNow = change.billed;
                    // The first fee is raised by 5000 fen, so 800 becomes 850, the figure the
                    // plain update below writes.
                    change.planNow[0] = change.billed[0] + Money::fromFen(5000);
                    change.siblingPercent = *Percent::fromText(QStringLiteral("10"));
                    changes.push_back(change);
                }
            },
            [&] { bills::applyChanges(db.connection(), changes, kStamp); }));
        rows[order[11]].push_back(measure(proxy, runs, nullptr, [&] {
            Statement plain(db.connection());
            plain.exec(QStringLiteral("update Bills set fei1 = '850' where Period = '%1'").arg(nextMonth()));
        }));
        // A class's month through the attendance screen's column key: each school day marked
        // present for all, then three absences a day; the month read back as the screen opens it.
        std::vector<qint64> pupils = keysOf(db.connection(), QStringLiteral("select YouID from you where BanJi = '中一班' "
                                                                           "order by YouID"));
        // For each school day of November 2026, the marks are cleared, then three pupils are
        // marked absent; on day 3 their indexes are 21, 34 and 7.
        rows[order[12]].push_back(measure(proxy, runs, nullptr, [&] {
            const QDate first(2026, 11, 1);
            QString error;
            const auto days = meals::schoolDays(db.connection(), first, &error);
            for (const QDate day : days.value_or(std::vector<QDate>{})) {
                meals::clearMarks(db.connection(), pupils, day);
                for (int k = 0; k < 3; ++k)
                    meals::setMark(db.connection(), pupils[std::size_t((day.day() * 7 + k * 13) % 40)], day,
                                   attendance::kAbsent, kStamp);
            }
            // The whole month, its first day to its last, is read back, as the screen does when it
            // opens.
            meals::marksOf(db.connection(), pupils, first, first.addMonths(1).addDays(-1), &error);
        }));
        // A month's meal refunds of the big class (one child in ten away five days), settled: each run a month of its own.
        QDate mealMonth(2026, 10, 1);
        rows[order[13]].push_back(measure(
            proxy, runs,
            [&] {
                // Each run moves on one month, so its absences and its settlement never meet those
                // of an earlier run.
                mealMonth = mealMonth.addMonths(1);
                Statement absent(db.connection());
                absent.prepare(QStringLiteral("insert into Attendance (YouID, Day, Mark, ChangedAt, ChangedBy) select "
                                              "y.YouID, to_char(?::date + d, 'YYYY-MM-DD'), '缺', 'x', 'x' from you y, "
                                              "generate_series(2, 6) d where y.BanJi = '大二班' and y.YouID % 10 = 0"));
                absent.addBindValue(mealMonth.toString(Qt::ISODate));
                absent.exec();
            },
            [&] {
                QString error;
                const auto refunds = meals::refunds(db.connection(), mealMonth, QStringLiteral("大二班"), &error);
                qint64 settled = 0;
                meals::settle(db.connection(), mealMonth, refunds.value_or(std::vector<MealRefund>{}), 2, kStamp,
                              &settled);
            }));
        rows[order[14]].push_back(measure(proxy, runs, nullptr, [&] {
            Statement plain(db.connection());
            // Writes the same set of children's rows into a fixed month on every run.
            plain.exec(QStringLiteral("insert into MealSettlements (YouID, Month, Days, Amount, CreatedAt, CreatedBy) "
                                      "select YouID, '2099-01', 3, '45', 'x', 'x' from you where BanJi = '大二班' and "
                                      "YouID % 10 = 0"));
        }));
        // The screen connects for each key it saves.
        int key = 0;
        // Each run opens its own connection through the relay and saves one mark; ++key % 40
        // cycles the pupils 1..39 and then 0.
        rows[order[15]].push_back(measure(proxy, runs, nullptr, [&] {
            Database screen(location);
            if (screen.open(nullptr))
                meals::setMark(screen.connection(), pupils[std::size_t(++key % 40)], QDate(2026, 12, 1),
                               attendance::kSick, kStamp);
        }));
    }
    {
        // The start straight to the server, no relay at all: the start's goal is measured against it.
        AppContext straight = ctx;
        // A copy of the context that points straight at the server; the folder is set again on the
        // copy.
        straight.serverConnInfo = direct;
        straight.setProgramFolder(folder.path());
        // The median of five starts with no relay, so no delay is added.
        const double ms = medianMs(5, [&] { runStartupSequence(straight, StartupScope::BackupOnly); });
        std::printf("start straight to the server (no relay): %.1f ms\n", ms);
    }
    // One line per action, each delay's median time followed by its round trips in brackets.
    for (const QString& action : order) {
        std::printf("%-32s", qPrintable(action));
        for (const Figure& f : rows[action])
            std::printf(" %9.1f (%4lld)", f.ms, f.trips);
        std::printf("\n");
    }
    return 0;
}
