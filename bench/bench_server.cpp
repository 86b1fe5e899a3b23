// The register on a PostgreSQL server the benchmark starts itself: the
// office's move (--copy-to-server's copy) of the generated million receipts,
// the receipt list's month key, a two-character name and every receipt against
// psql running the same query (each search in a process of its own, for its
// peak memory), and the start's backup snapshot of the server.
#include "BenchSupport.h"
#include "core/backup/Backup.h"
#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/StoreCopy.h"
#include "core/data/Templates.h"
#include "core/stores/ListSearch.h"
#include "core/stores/ReceiptList.h"
#include "support/PgServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

#include <sys/resource.h>

using namespace shouju;
using namespace shouju::bench;

namespace {

// The list's own query on the server, its keys and amounts read as the
// list's search thread reads them, to the totals; median of three runs.
double listMs(const QString& location, const QString& key, int* lines)
{
    // Opened once, outside the timed lambda, so each of the three runs measures the search and not
    // the connection.
    Database db(location);
    db.open(nullptr);
    return medianMs(3, [&] {
        // A new search object in every run, so no run starts from the state the previous one left.
        ListSearch search(db.connection(), receiptListDefinition());
        std::vector<ListLine> found;
        int number = 0;
        Money sum;
        // An empty first argument and the key start the search; fetchKeys then takes batches of
        // 50,000 lines until it returns false, and number as it stands after the last batch is the
        // line count reported.
        for (bool more = search.startKeys(QString(), key); more;)
            more = search.fetchKeys(50000, found, &number, &sum);
        *lines = number;
    });
}

// ms stays -1 when the child's reply could not be read, which marks that search in the printed
// table.
struct ListFigures
{
    double ms = -1;
    int lines = 0;
    double peakMb = 0;
};

// listMs in a process of its own (this program, asked with --search), so that
// its peak memory is the search's alone.
ListFigures listInOwnProcess(const QString& location, const QString& key)
{
    QProcess child;
    // Runs this same executable with --search, which main answers with one line: milliseconds,
    // lines and peak MB.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--search"), location, key});
    // -1 waits with no timeout, however long the search takes.
    child.waitForFinished(-1);
    const QStringList said = QString::fromUtf8(child.readAllStandardOutput()).split(u' ');
    // Anything but exactly three space-separated fields, such as a crash or empty output, gives
    // the default figures with ms -1.
    if (said.size() != 3)
        return {};
    return {said[0].toDouble(), said[1].toInt(), said[2].toDouble()};
}

// psql running the query the list runs (keys and amounts), rows to /dev/null.
double psqlMs(int port, const QString& dbname, const QString& key)
{
    // Single quotes doubled so the key can sit inside an SQL string literal: a'b becomes a''b.
    const QString pattern = QString(key).replace(u'\'', QStringLiteral("''"));
    QStringList likes, candidates;
    for (const QString& c : receiptListDefinition().searchColumns) {
        // QString::arg fills %1 with the column and %2 with the key, leaving the other percent
        // signs as they are, so 王子 gives c like '%王子%' escape '\'; each column also gets a
        // case-insensitive ilike on its text form.
        likes << QStringLiteral("%1 like '%%2%' escape '\\'").arg(c, pattern);
        candidates << QStringLiteral("%1::text ilike '%%2%' escape '\\'").arg(c, pattern);
    }
    QString sql = QStringLiteral("select DanBiaoID, zongE from DanBiao where ");
    // The ilike clauses are added only for keys of three or more characters, counted in code
    // points, so 王子 (2) and 20 (2) get the like clauses alone.
    if (key.toUcs4().size() >= 3)
        sql += u'(' + candidates.join(QStringLiteral(" or ")) + QStringLiteral(") and ");
    sql += QStringLiteral("DanBiaoID>0 and (") + likes.join(QStringLiteral(" or ")) +
           QStringLiteral(") order by DanBiaoID desc");
    return medianMs(3, [&] {
        QProcess psql;
        psql.setStandardOutputFile(QProcess::nullDevice());
        // -A unaligned, -t rows only, -c the one command; psql's own start-up falls inside every
        // timed run.
        psql.start(QStringLiteral("psql"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                            QString::number(port), QStringLiteral("-U"), QStringLiteral("shouju"),
                                            QStringLiteral("-d"), dbname, QStringLiteral("-Atc"), sql});
        psql.waitForFinished(-1);
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The child mode that listInOwnProcess starts: exactly program, --search, location and key.
    if (argc == 4 && QByteArray(argv[1]) == "--search") {
        int lines = 0;
        const double ms = listMs(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), &lines);
        // ru_maxrss is the peak resident size, in kilobytes on Linux, so /1024 gives MB; printed
        // without a newline as the three fields the parent splits on spaces.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%.1f %d %.1f", ms, lines, double(usage.ru_maxrss) / 1024.0);
        return 0;
    }
    const QString file = benchRegister(argc, argv) + QStringLiteral("/ysu.dat");
    test::PgServer server;
    // A non-empty unavailable() holds the reason no server could be used; the run ends with exit
    // code 1.
    if (!server.unavailable().isEmpty()) {
        std::printf("no server: %s\n", qPrintable(server.unavailable()));
        return 1;
    }
    const QString conninfo = server.newDatabase();
    const QString location = Database::serverLocation(conninfo);
    // The database name is the text after dbname= up to the next space: host=x dbname=b1 user=u
    // gives b1.
    const QString dbname = conninfo.section(QStringLiteral("dbname="), 1).section(u' ', 0, 0);
    {
        Database from(file);
        Database to(location);
        from.open(nullptr);
        to.open(nullptr);
        // Only the table copy is timed; both ends are opened before the timer starts.
        QElapsedTimer timer;
        timer.start();
        const Status copied = storecopy::copyTables(from.connection(), to.connection(), nullptr, QString());
        // The line is printed even when the copy fails, with FAILED and the message after the
        // time.
        std::printf("copy of %s to the server: %.1f s%s\n", qPrintable(file), timer.elapsed() / 1000.0,
                    copied.ok ? "" : qPrintable(QStringLiteral(" FAILED: ") + copied.message));
        // vacuum analyze gives the server statistics on the freshly copied tables before any
        // search is timed.
        QProcess::execute(QStringLiteral("psql"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                   QString::number(server.port()), QStringLiteral("-U"),
                                                   QStringLiteral("shouju"), QStringLiteral("-d"), dbname,
                                                   QStringLiteral("-qc"), QStringLiteral("vacuum analyze")});
    }
    std::printf("%-24s %9s %11s %11s %7s %12s\n", "search on the server", "lines", "list ms", "psql ms", "ratio",
                "peak MB");
    for (const auto& [label, key] : {std::pair{"one month 2021-06", QStringLiteral("2021-06")},
                                     std::pair{"two characters, 王子", QStringLiteral("王子")},
                                     std::pair{"every receipt (20)", QStringLiteral("20")}}) {
        const ListFigures ours = listInOwnProcess(location, key);
        const double theirs = psqlMs(server.port(), dbname, key);
        // ratio is list time over psql time, so above 1 means the list is slower.
        std::printf("%-24s %9d %11.1f %11.1f %7.2f %12.1f\n", label, ours.lines, ours.ms, theirs, ours.ms / theirs,
                    ours.peakMb);
        std::fflush(stdout);
    }
    {
        // A search left after its first lines (the clerk typed on): what leaving it costs.
        Database db(location);
        db.open(nullptr);
        for (const bool cancel : {false, true}) {
            std::vector<double> runs;
            for (int run = 0; run < 3; ++run) {
                // Held in a unique_ptr so that its destruction can be timed through reset().
                auto search = std::make_unique<ListSearch>(db.connection(), receiptListDefinition());
                std::vector<ListLine> lines;
                int number = 0;
                Money sum;
                search->startKeys(QString(), QStringLiteral("20"));
                // Only the first 1,000 lines are taken, leaving the rest of the every-receipt
                // result still pending.
                search->fetchKeys(1000, lines, &number, &sum);
                QElapsedTimer timer;
                timer.start();
                // With cancel, the statement still running on the connection is cancelled before
                // the search is destroyed; without it, destroying the search takes the rest of the
                // result, as the printed label says.
                if (cancel)
                    dialect::cancelRunning(db.connection());
                search.reset();
                // Covers the cancel and the destruction only, converted from nanoseconds to
                // milliseconds.
                runs.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            std::sort(runs.begin(), runs.end());
            // After sorting three runs, the middle one is the median.
            const double ms = runs[1];
            std::printf("leaving every receipt after 1,000 lines, %s: %.1f ms\n",
                        cancel ? "cancelled on the server" : "received to the end", ms);
        }
    }
    const QString target = QDir::tempPath() + QStringLiteral("/shouju-bench-server-backup.dat");
    // A median of one run is a single timed snapshot.
    const double snapshot = medianMs(1, [&] { backup::snapshotDatabase(location, target); });
    std::printf("start's backup snapshot of the server: %.1f s (%.0f MB)\n", snapshot / 1000.0,
                double(QFile(target).size()) / 1e6);
    QFile::remove(target);
    return 0;
}
