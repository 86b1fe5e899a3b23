// The receipt list on ten years of receipts (1,000,000 by default): from a change
// of the key to the list filled and the totals line set, against the same query
// run by the sqlite3 command-line shell on the same file.

#include "LookupBench.h"
#include "app/StartupSequence.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/data/Database.h"
#include "core/data/Templates.h"
#include "core/stores/ListSearch.h"
#include "core/stores/ReceiptList.h"
#include "screens/receipts/ReceiptListScreen.h"
#include "ui/ListScreen.h"
#include "ui/ScreenRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QSqlQuery>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace shouju;
using namespace shouju::bench;

namespace {

QString sqlFor(const QString& key)
{
    const ListDefinition& d = receiptListDefinition();
    QString sql = QStringLiteral("select ") + d.columns.join(QStringLiteral(", ")) +
                  QStringLiteral(" from DanBiao where ");
    if (key.isEmpty())
        return sql + QStringLiteral("DanBiaoID<>0 order by DanBiaoID desc LIMIT 200;");
    // The list's own query: the trigram index narrows keys of three or more characters.
    if (key.toUcs4().size() >= 3)
        sql += QStringLiteral("DanBiaoID in (select rowid from DanBiao_search where DanBiao_search match '%1') and ")
                   .arg(trigramMatch(key));
    QStringList likes;
    QStringList order = d.searchColumns;
    // The list's own order: the date first for a key that looks like one.
    if (QRegularExpression(QStringLiteral(R"(^[0-9]*[-/.][0-9./-]*$)")).match(key).hasMatch() &&
        order.removeOne(d.dateColumn))
        order.prepend(d.dateColumn);
    for (const QString& column : order)
        likes << QStringLiteral("%1 like '%%2%' escape '\\'").arg(column, key);
    return sql + QStringLiteral("DanBiaoID>0 and (") + likes.join(QStringLiteral(" or ")) +
           QStringLiteral(") order by DanBiaoID desc;");
}

// Milliseconds the sqlite3 shell reports for the query, its rows written to /dev/null.
double shellMs(const QString& path, const QString& key)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path});
    shell.write(QStringLiteral(".output /dev/null\n.timer on\n%1\n").arg(sqlFor(key)).toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(600000);
    const QString said = QString::fromUtf8(shell.readAllStandardOutput() + shell.readAllStandardError());
    const auto m = QRegularExpression(QStringLiteral("Run Time: real ([\\d.]+)")).match(said);
    return m.hasMatch() ? m.captured(1).toDouble() * 1000 : -1;
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const auto m =
        QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

struct Run
{
    double ms = 0;
    double longestFreezeMs = 0;
    double freezeAtMs = 0; // when the longest hold-up ended, after the key
    double firstLinesMs = 0; // when the first lines were in the list, after the key
    int lines = 0;
};

// The window's heartbeat: a 1 ms timer on its thread, the longest gap between
// its ticks and when it ended.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start(const QElapsedTimer& since)
    {
        m_since = &since;
        m_beat.start();
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    double longestMs = 0;
    double atMs = 0;

private:
    void tick()
    {
        const double gap = m_beat.nsecsElapsed() / 1e6;
        if (gap > longestMs) {
            longestMs = gap;
            atMs = m_since->nsecsElapsed() / 1e6;
        }
        m_beat.restart();
    }
    QTimer m_timer;
    QElapsedTimer m_beat;
    const QElapsedTimer* m_since = nullptr;
};

// Lets the window's event loop run for ms.
void runFor(int ms)
{
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
}

// From the key's change to the totals line; with watch, also the longest the
// window's thread was held up from the key until 200 ms after the totals line
// (freeing the last result, laying out the lines and painting come after it).
Run measure(ListScreen& list, const QString& key, bool watch)
{
    auto* box = list.findChild<QComboBox*>(QStringLiteral("keyText"));
    box->setEditText(QStringLiteral("#none#"));
    QEventLoop idle;
    QObject::connect(&list, &ListScreen::searchFinished, &idle, &QEventLoop::quit);
    if (list.isSearching())
        idle.exec();
    runFor(200);

    Run run;
    Heartbeat heartbeat;
    QEventLoop done;
    QObject::connect(&list, &ListScreen::searchFinished, &done, &QEventLoop::quit);
    QElapsedTimer timer;
    const auto first = QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&run, &timer] {
        if (run.firstLinesMs == 0)
            run.firstLinesMs = timer.nsecsElapsed() / 1e6;
    });
    timer.start();
    if (watch)
        heartbeat.start(timer);
    box->setEditText(key);
    if (list.isSearching())
        done.exec();
    run.ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(first);
    run.lines = list.model()->rowCount();
    if (watch) {
        runFor(200);
        heartbeat.stop();
        run.longestFreezeMs = heartbeat.longestMs;
        run.freezeAtMs = heartbeat.atMs;
    }
    return run;
}

// Scrolling the list from its first line to its last, as the End key does, and the 200 ms after.
Run scrollToEnd(ListScreen& list)
{
    auto* view = list.findChild<QListView*>(QStringLiteral("ShowSoList"));
    view->scrollToTop();
    runFor(200);
    Run run;
    Heartbeat heartbeat;
    QElapsedTimer timer;
    timer.start();
    heartbeat.start(timer);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);
    run.ms = timer.nsecsElapsed() / 1e6;
    runFor(200);
    heartbeat.stop();
    run.longestFreezeMs = heartbeat.longestMs;
    run.freezeAtMs = heartbeat.atMs;
    run.lines = view->currentIndex().row() + 1;
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    // A real window where one is given (QT_QPA_PLATFORM=xcb under Xvfb): painting is then what the clerk's costs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = benchRegister(argc, argv);

    SystemClock clock;
    NullPrompter prompter;
    AppContext ctx;
    ctx.setProgramFolder(folder);
    ctx.clock = &clock;
    ctx.prompter = &prompter;

    ScreenRegistry screens;
    ListScreen list(ctx, receiptListConfig(ctx, screens));
    list.load();
    list.show();
    QEventLoop settle;
    QObject::connect(&list, &ListScreen::searchFinished, &settle, &QEventLoop::quit);
    if (list.isSearching())
        settle.exec();

    {
        // The month's rows read through Qt SQL on this thread, without a window: the driver's share.
        Database db(ctx.databasePath);
        db.open(nullptr);
        std::vector<double> runs;
        for (int r = 0; r < 5; ++r) {
            QElapsedTimer timer;
            timer.start();
            ListSearch search(db.connection(), receiptListDefinition());
            std::vector<ListEntry> entries;
            for (bool more = search.start(QString(), QStringLiteral("2021-06")); more;)
                more = search.fetch(5000, entries);
            runs.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::sort(runs.begin(), runs.end());
        std::printf("month read by the search alone: %.1f ms\n", runs[2]);
    }
    std::printf("receipt list, %s\n", qPrintable(ctx.databasePath));
    std::printf("%-22s %9s %11s %11s %7s %9s %10s %9s %9s\n", "search", "lines", "list ms", "shell ms", "ratio",
                "first ms", "held ms", "at ms", "RSS MB");
    const std::pair<const char*, QString> cases[] = {{"default (newest 200)", QString()},
                                                     {"one month 2021-06", QStringLiteral("2021-06")},
                                                     {"two characters, 王子", QStringLiteral("王子")},
                                                     {"every receipt (20)", QStringLiteral("20")}};
    struct Row
    {
        Run run;
        double shell = 0;
    };
    std::vector<Row> figures;
    for (const auto& [label, key] : cases) {
        std::vector<Run> runs;
        const int rounds = key == QStringLiteral("20") ? 2 : 5;
        for (int r = 0; r < rounds; ++r)
            runs.push_back(measure(list, key, false));
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
        Run median = runs[runs.size() / 2];
        const Run watched = measure(list, key, true);
        median.longestFreezeMs = watched.longestFreezeMs;
        median.freezeAtMs = watched.freezeAtMs;
        std::vector<double> shellRuns;
        for (int r = 0; r < rounds; ++r)
            shellRuns.push_back(shellMs(ctx.databasePath, key));
        std::sort(shellRuns.begin(), shellRuns.end());
        const double shell = shellRuns[shellRuns.size() / 2];
        // The shell reports whole milliseconds: below one there is no ratio to give.
        const QString ratio = shell >= 1 ? QString::number(median.ms / shell, 'f', 2) : QStringLiteral("-");
        std::printf("%-22s %9d %11.1f %11.1f %7s %9.1f %10.1f %9.0f %9.1f\n", label, median.lines, median.ms, shell,
                    qPrintable(ratio), median.firstLinesMs, median.longestFreezeMs, median.freezeAtMs,
                    residentKb() / 1024.0);
        std::fflush(stdout);
        figures.push_back({median, shell});
    }
    const double everyRss = residentKb() / 1024.0;
    const Run scrolled = scrollToEnd(list);
    std::printf("%-22s %9d %11.1f %11s %7s %9s %10.1f %9.0f %9.1f\n", "scroll to the end", scrolled.lines, scrolled.ms,
                "", "", "", scrolled.longestFreezeMs, scrolled.freezeAtMs, residentKb() / 1024.0);
    list.close();
    // The list alone (the rest of the run takes minutes at ten million).
    if (qEnvironmentVariableIsSet("SHOUJU_BENCH_LIST_ONLY"))
        return 0;

    // The name look-up on a register of 10,000 children kept in the same file.
    {
        Database db(ctx.databasePath);
        db.open(nullptr);
        QSqlQuery count(db.connection());
        if (count.exec(QStringLiteral("select count(*) from you")) && count.next() && count.value(0).toInt() == 0) {
            db.close();
            fillRegister(ctx.databasePath, 10000);
        }
    }
    ReceiptEditor editor(ctx, screens);
    editor.load();
    editor.show();
    QCoreApplication::processEvents();
    auto* name = editor.findChild<QLineEdit*>(QStringLiteral("XinName_0"));
    const LookupFigures everyone = measureLookup(name, ctx.databasePath, QString(), 40);
    double worstKeystroke = 0;
    for (const QString& text : {QStringLiteral("w"), QStringLiteral("wz"), QStringLiteral("王"),
                                QStringLiteral("王子"), QStringLiteral("zx")}) {
        const LookupFigures f = measureLookup(name, ctx.databasePath, text, 40);
        worstKeystroke = std::max(worstKeystroke, f.editorMs / f.bareMs);
    }
    editor.close();

    // The start with its weekday backup, against the shell's .backup of the same file.
    const double start = medianMs(3, [&] { runStartupSequence(ctx, StartupScope::BackupOnly); });
    const double backup = shellBackupMs(ctx.databasePath, 3, true);
    const double freshBackup = shellBackupMs(ctx.databasePath, 3, false);

    // The file and what of it the receipts and their search index take.
    double receiptsMb = 0;
    double indexMb = 0;
    {
        Database db(ctx.databasePath);
        db.open(nullptr);
        QSqlQuery pages(db.connection());
        if (pages.exec(QStringLiteral("select name, sum(pgsize) from dbstat where name = 'DanBiao' or name like "
                                      "'DanBiao_search%' group by name")))
            while (pages.next())
                (pages.value(0).toString() == QStringLiteral("DanBiao") ? receiptsMb : indexMb) +=
                    pages.value(1).toDouble() / 1e6;
    }

    const auto ratio = [](double ours, double theirs) { return theirs > 0 ? ours / theirs : 0.0; };
    std::printf("\nat %d receipts\n", figures[3].run.lines);
    std::printf("%-46s %s\n", "measure", "figure");
    std::printf("%-46s %.1f ms against %.1f ms, %.2fx\n",
                qPrintable(QStringLiteral("one month (%1 lines)").arg(figures[1].run.lines)), figures[1].run.ms,
                figures[1].shell, ratio(figures[1].run.ms, figures[1].shell));
    std::printf("%-46s %.0f ms against %.0f ms, %.2fx; held up %.1f ms at most (at %.0f ms); %.0f MB\n",
                qPrintable(QStringLiteral("every receipt (%1 lines), to the totals").arg(figures[3].run.lines)),
                figures[3].run.ms, figures[3].shell, ratio(figures[3].run.ms, figures[3].shell),
                figures[3].run.longestFreezeMs, figures[3].run.freezeAtMs, everyRss);
    std::printf("%-46s %.2f ms against %.2f ms, %.2fx (%.2f ms of it painting)\n",
                "look-up of the whole register (10,000)", everyone.editorMs, everyone.bareMs,
                ratio(everyone.editorMs, everyone.bareMs), everyone.paintingMs);
    std::printf("%-46s %.2fx at worst\n", "look-up per keystroke", worstKeystroke);
    std::printf("%-46s %.0f ms against .backup over last week's %.0f ms, %.2fx; into a new file %.0f ms, %.2fx\n",
                "start incl. weekday backup", start, backup, ratio(start, backup), freshBackup,
                ratio(start, freshBackup));
    std::printf("%-46s %.0f MB; receipts %.0f MB, index %.0f MB (%.2fx)\n", "file size",
                double(QFile(ctx.databasePath).size()) / 1e6, receiptsMb, indexMb, ratio(indexMb, receiptsMb));
    return 0;
}
