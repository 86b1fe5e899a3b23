// What reading an old Access file in a process of its own costs: one table
// read in this process with libmdb, against the same table through the
// reader process (its frames over a pipe), and the whole import of the file.
// Median of 5 each; the file is an argument (an Access file with the
// receipt tables, e.g. one written with jet4writer.py).
#include "BenchSupport.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/legacy/AccessFileDirect.h"
#include "core/legacy/LegacyImport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace shouju;
using namespace shouju::bench;

namespace {

double medianMs(const std::function<qint64()>& once, qint64* rows)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        *rows = once();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

qint64 readAll(legacy::TableSource& source, const QString& table)
{
    qint64 rows = 0;
    source.read(table, [&](const legacy::Row&) {
        ++rows;
        return true;
    });
    return rows;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_access_reader FILE [TABLE]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString table = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("DanBiao");
    qint64 rows = 0;

    const double direct = medianMs(
        [&] {
            QString why, kind;
            const auto source = legacy::openAccessFileDirect(file, &why, &kind, 936);
            return source ? readAll(*source, table) : qint64(-1);
        },
        &rows);
    std::printf("%-46s %8.1f ms  %lld rows\n", "libmdb in this process: open, read the table", direct,
                static_cast<long long>(rows));
    const double process = medianMs(
        [&] {
            QString why;
            const auto source = legacy::openAccessFile(file, &why);
            return source ? readAll(*source, table) : qint64(-1);
        },
        &rows);
    std::printf("%-46s %8.1f ms  (%.2fx; %.2f us a row more)\n",
                "the reader process: catalog, read the table", process, process / direct,
                (process - direct) * 1000.0 / double(std::max<qint64>(rows, 1)));

    SystemClock clock;
    NullPrompter prompter;
    const double import = medianMs(
        [&] {
            QTemporaryDir folder;
            AppContext ctx;
            ctx.setProgramFolder(folder.path());
            ctx.clock = &clock;
            ctx.prompter = &prompter;
            QString why;
            const ImportOutcome outcome = importIntoFolder(legacy::openAccessFile(file, &why), ctx, false);
            return outcome.ok() ? outcome.summary.receipts : qint64(-1);
        },
        &rows);
    std::printf("%-46s %8.1f ms  %lld receipts, %.0f rows/s\n", "the whole import through the reader process",
                import, static_cast<long long>(rows), double(rows) * 1000.0 / import);
    return 0;
}
