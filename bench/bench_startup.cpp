// The start's backup on a large database: what the check before the backup
// costs, against the copy alone and against the sqlite3 shell's .backup.
#include "BenchSupport.h"
#include "app/StartupSequence.h"
#include "core/backup/Backup.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/data/Templates.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace shouju;
using namespace shouju::bench;

namespace {

// The page copy alone, as the backup did before it was checked.
void copyOnly(const QString& source, const QString& target)
{
    // Removed first so the copy always writes a new file.
    QFile::remove(target);
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_open(target.toUtf8().constData(), &to);
    sqlite3_backup* job = sqlite3_backup_init(to, "main", from, "main");
    // A step of -1 copies every remaining page in one call; the loop ends at the first result
    // other than SQLITE_OK.
    while (sqlite3_backup_step(job, -1) == SQLITE_OK) {
    }
    sqlite3_backup_finish(job);
    sqlite3_close(from);
    sqlite3_close(to);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = benchRegister(argc, argv);
    const int runs = 5;

    SystemClock clock;
    NullPrompter prompter;
    AppContext ctx;
    ctx.setProgramFolder(folder);
    ctx.clock = &clock;
    ctx.prompter = &prompter;
    const QString target = QDir::tempPath() + QStringLiteral("/shouju-bench-startup.dat");
    std::printf("%s: %.0f MB, median of %d runs\n", qPrintable(ctx.databasePath),
                double(QFile(ctx.databasePath).size()) / 1e6, runs);

    // Each of the three measurements is the median of the same five runs.
    const double copy = medianMs(runs, [&] { copyOnly(ctx.databasePath, target); });
    const double checked = medianMs(runs, [&] {
        backup::finishSnapshot(backup::takeSnapshot(ctx.databasePath, target), target);
    });
    // Only the backup scope of the start, so the other start steps are left out of the time.
    const double start = medianMs(runs, [&] { runStartupSequence(ctx, StartupScope::BackupOnly); });
    QFile::remove(target);
    // The last argument picks between a .backup over an existing file (true) and one into a new
    // file (false), as the two printed lines name them.
    const double shell = shellBackupMs(ctx.databasePath, runs, true);
    const double fresh = shellBackupMs(ctx.databasePath, runs, false);

    std::printf("backup copy without the check         %8.1f ms\n", copy);
    std::printf("backup copy with quick_check + counts %8.1f ms  (%.2fx the copy alone)\n", checked,
                checked / copy);
    std::printf("start's data-folder step (both backups)%7.1f ms\n", start);
    // With no shell time above zero, both shell comparisons are left out.
    if (shell > 0) {
        std::printf("sqlite3 shell .backup over last week's %7.1f ms  (start: %.2fx of it)\n", shell,
                    start / shell);
        std::printf("sqlite3 shell .backup into a new file %8.1f ms  (start: %.2fx of it)\n", fresh,
                    start / fresh);
    }
    return 0;
}
