// Exports and the fee report on large registers: time and peak memory of each,
// every measure in a process of its own so that one's peak is not another's.
#include "BenchSupport.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/Templates.h"
#include "core/stores/DayCloses.h"
#include "core/reports/FeeReport.h"
#include "core/reports/SearchExport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace shouju;
using namespace shouju::bench;

namespace {

// Copied byte for byte through a pipe from the forked child; ok stays false unless the child's
// work returned true and the whole struct arrived.
struct Figures
{
    double ms = 0;
    double peakMb = 0;
    bool ok = false;
};

// Runs work in a child process; its time and the child's peak resident memory.
// The sqlite3 shell with its output thrown away; true when it ran to the end.
bool shell(const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/usr/bin/sqlite3"), arguments);
    // Waits with no timeout; the run counts only when the process finished and exited with code 0.
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

Figures measured(const std::function<bool()>& work)
{
    // A failed pipe returns an empty Figures, so print reports the measure as failed.
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        QElapsedTimer timer;
        timer.start();
        Figures f;
        f.ok = work();
        // Time covers only work(), not the fork or the pipe.
        f.ms = double(timer.nsecsElapsed()) / 1e6;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is counted in kilobytes on Linux, so dividing by 1024 gives megabytes; for
        // example 524288 becomes 512 MB.
        f.peakMb = double(usage.ru_maxrss) / 1024.0;
        (void)!write(channel[1], &f, sizeof f);
        // _exit leaves the forked child without running destructors or atexit handlers, and the
        // parent's process carries on alone.
        _exit(0);
    }
    close(channel[1]);
    Figures f;
    // A short or failed read, for example from a child that died inside work(), resets the figures
    // to not ok.
    if (read(channel[0], &f, sizeof f) != sizeof f)
        f = {};
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return f;
}

QString prepared(const QString& folder, int receipts)
{
    // Generates the register in that folder only if its ysu.dat is missing, then returns the
    // file's path.
    return ensureReceipts(folder, receipts);
}

void print(const char* what, const Figures& f, double reference = 0)
{
    if (!f.ok) {
        std::printf("%-44s failed\n", what);
        return;
    }
    std::printf("%-44s %9.0f ms  peak %6.0f MB", what, f.ms, f.peakMb);
    // The ratio is printed only when the baseline has a positive time, so a failed shell run
    // prints no ratio; 900 ms against a 300 ms baseline prints 3.00x.
    if (reference > 0)
        std::printf("  (%.2fx the sqlite3 shell)", f.ms / reference);
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the report's pages need fonts
    // Defaults: 100,000 receipts to export and a 1,000,000-receipt register for the reports.
    const int exported = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int register_ = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000000;
    const QString small = prepared(QDir::tempPath() + QStringLiteral("/shouju-bench-export"), exported);
    // The same folder benchRegister uses by default, so one generated register serves both.
    const QString large = prepared(QDir::tempPath() + QStringLiteral("/shouju-bench-list"), register_);
    const QString out = QDir::tempPath() + QStringLiteral("/shouju-bench-out");
    QDir().mkpath(out);
    // A settings path in the output folder that nothing in this file writes.
    const QString noSettings = out + QStringLiteral("/设置.ini");
    std::printf("%d receipts to export; the report over a year of %d receipts\n", exported, register_);

    const Figures csvShell = measured([&] {
        // The baseline: the same export columns, in the same descending id order, written to CSV
        // by the shell.
        return shell({QStringLiteral("-csv"), QStringLiteral("-cmd"), QStringLiteral(".output %1/shell.csv").arg(out),
                      small,
                      QStringLiteral("select %1 from DanBiao where DanBiaoID>0 order by DanBiaoID desc")
                          .arg(receiptExportColumns().join(QStringLiteral(", ")))});
    });
    print("sqlite3 shell, the same columns to CSV", csvShell);
    print("export to CSV", measured([&] {
              qint64 skipped = 0;
              return exportReceiptRange(small, noSettings, {}, out + QStringLiteral("/all.csv"), &skipped).ok;
          }),
          csvShell.ms);
    // The xlsx export is also measured against the shell's CSV time.
    print("export to xlsx", measured([&] {
              qint64 skipped = 0;
              return exportReceiptRange(small, noSettings, {}, out + QStringLiteral("/all.xlsx"), &skipped).ok;
          }),
          csvShell.ms);

    // The year 2024 lies inside the 2016–2025 span the generated receipts are spread over.
    const QDate from(2024, 1, 1);
    const QDate to(2024, 12, 31);
    const Figures yearShell = measured([&] {
        return shell({large, QStringLiteral("select substr(DanDate, 1, 7), count(*), sum(fei1), sum(zongE) from "
                                            "DanBiao where DanDate between '2024-01-01' and '2024-12-31' group by 1")});
    });
    print("sqlite3 shell, a year's sums by month", yearShell);
    for (const auto& [name, grouping] : {std::pair{"a year's report by month", ReportGrouping::Month},
                                         std::pair{"a year's report by class", ReportGrouping::Class},
                                         std::pair{"a year's report by child", ReportGrouping::Child}})
        print(name, measured([&, grouping = grouping] {
                  FeeReport report;
                  return buildFeeReport(large, noSettings, from, to, grouping, &report).ok;
              }),
              yearShell.ms);
    // No shell baseline here, since the PDF step has no shell equivalent.
    print("a year's report by month, built and saved as PDF", measured([&] {
              FeeReport report;
              return buildFeeReport(large, noSettings, from, to, ReportGrouping::Month, &report).ok &&
                     saveTablePdf(feeReportDocument(report), out + QStringLiteral("/year.pdf")).ok;
          }));

    // A day's close-out on the same register: what the 日结 screen and a save's closed-day check read.
    const Figures dayShell = measured([&] {
        // The baseline filters on the first ten characters of DanDate and groups by PayMethod.
        return shell({large, QStringLiteral("select PayMethod, count(*), sum(zongE) from DanBiao where "
                                            "substr(DanDate, 1, 10) = '2024-06-03' group by 1")});
    });
    print("sqlite3 shell, a day's sums by method", dayShell);
    print("a day's close-out figures (everyone's)", measured([&] {
              Database db(large);
              DayFigures figures;
              return db.open(nullptr) &&
                     dayclose::figures(db.connection(), QDate(2024, 6, 3), QString(), payMethods(noSettings), &figures)
                         .ok;
          }),
          dayShell.ms);
    // Counts as ok only when the day is reported as not closed and no error is set.
    print("a receipt's closed-day check", measured([&] {
              Database db(large);
              QString error;
              return db.open(nullptr) &&
                     !dayclose::closedFor(db.connection(), QStringLiteral("2024-06-03"), QStringLiteral("李老师"), &error) &&
                     error.isEmpty();
          }));
    return 0;
}
