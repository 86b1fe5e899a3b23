// The old database's import: rows per second and peak memory for a large
// office (100,000 receipts and 2,000 children by default), through a source
// that makes its rows as they are read.
#include "BenchSupport.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/legacy/LegacyImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

using namespace shouju;
using namespace shouju::bench;

namespace {

// GeneratedSource makes every row as read() asks for it, so no table is held in memory; one Row
// buffer of the table's width is reused for all of that table's rows, and tables, columns,
// rowCount and read must agree on the same four names.
class GeneratedSource final : public legacy::TableSource
{
public:
    GeneratedSource(int receipts, int children) : m_receipts(receipts), m_children(children) {}

    QStringList tables() override
    {
        return {QStringLiteral("DanBiao"), QStringLiteral("you"), QStringLiteral("Admin"), QStringLiteral("dataAbout")};
    }
    // Any table name other than DanBiao, you or Admin gets the single showloginYES column.
    QStringList columns(const QString& table) override
    {
        if (table == QStringLiteral("DanBiao"))
            return {"DanBiaoID", "DanHao", "DanDate", "XinName", "BanJi", "XieHao", "fei1", "fei2", "fei3",
                    "fei4", "fei5", "fei6", "zongE", "DXzongE", "BeiZhu", "HuiJi", "ShouKuanRen"};
        if (table == QStringLiteral("you"))
            return {"YouID", "XieHao", "XinName", "XinNamePY", "BanJi", "sex", "JiaZhangName", "tel", "ShengDate",
                    "StartDate", "add", "HuJi", "BeiZhu", "imgUrl"};
        if (table == QStringLiteral("Admin"))
            return {"UserName", "Pwd"};
        return {"showloginYES"};
    }
    qint64 rowCount(const QString& table) override
    {
        // DanBiao and you take the counts given to the constructor; every other table has exactly
        // one row.
        return table == QStringLiteral("DanBiao") ? m_receipts : table == QStringLiteral("you") ? m_children : 1;
    }
    // Every cell is cleared before the row is refilled, so no text from the row before leaks into
    // columns this table leaves empty; visit sees the same buffer each time and is handed new
    // contents on the next pass.
    bool read(const QString& table, const std::function<bool(const legacy::Row&)>& visit) override
    {
        const int n = int(rowCount(table));
        const int width = int(columns(table).size());
        legacy::Row row(static_cast<std::size_t>(width));
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < width; ++c)
                row[std::size_t(c)].text.clear();
            // Column 0 holds the 1-based row number, so the keys run 1..n.
            row[0].text = QString::number(i + 1);
            if (table == QStringLiteral("DanBiao")) {
                // The row number padded to six digits: i = 41 gives "000042".
                row[1].text = QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0'));
                // Neither month nor day is zero-padded: i = 13 gives "2019-2-14", and the years
                // cycle through 2016 to 2025.
                row[2].text = QStringLiteral("20%1-%2-%3").arg(16 + i % 10).arg(1 + i % 12).arg(1 + i % 28);
                row[3].text = QString(kSurnames[i % kSurnames.size()]) + kGiven[i % kGiven.size()];
                row[4].text = kClasses[i % kClasses.size()];
                // i = 0 gives "100.5" and i = 1 gives "101", because only rows whose index is a
                // multiple of 4 get ".5"; zongE copies this text.
                row[6].text = QString::number(100 + i % 3000) + (i % 4 ? QString() : QStringLiteral(".5"));
                row[12].text = row[6].text;
                row[14].text = QStringLiteral("春季学期");
                row[15].text = QStringLiteral("李会计");
                row[16].text = QStringLiteral("王老师");
            } else if (table == QStringLiteral("you")) {
                // Stepping kGiven by 7 pairs the children's given names with surnames differently
                // from the receipts.
                row[2].text = QString(kSurnames[i % kSurnames.size()]) + kGiven[(i * 7) % kGiven.size()];
                row[4].text = kClasses[i % kClasses.size()];
            } else if (table == QStringLiteral("Admin")) {
                row[0].text = QStringLiteral("admin");
                row[1].text = QStringLiteral("7002d55ff6e2d886");
            } else {
                row[0].text = QStringLiteral("0");
            }
            // A false from visit ends the table early, and read still reports success.
            if (!visit(row))
                return true;
        }
        return true;
    }
    QString error() const override { return {}; }

private:
    int m_receipts;
    int m_children;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument gives 0 through toInt, and then that table has no rows.
    const int receipts = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int children = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2000;
    QTemporaryDir folder;
    SystemClock clock;
    NullPrompter prompter;
    AppContext ctx;
    ctx.setProgramFolder(folder.path());
    ctx.clock = &clock;
    ctx.prompter = &prompter;

    QElapsedTimer timer;
    timer.start();
    const ImportOutcome outcome =
        importIntoFolder(std::make_unique<GeneratedSource>(receipts, children), ctx, false);
    // Only the import itself is timed; the setup above and the memory query below lie outside it.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    rusage usage{};
    // ru_maxrss is the process's peak resident size, in kilobytes on Linux, so dividing by 1024
    // gives the MB that are printed.
    getrusage(RUSAGE_SELF, &usage);
    if (!outcome.ok()) {
        std::printf("import failed: %s\n", qPrintable(outcome.message));
        return 1;
    }
    // The added 1 is the single showloginYES row, which the summary does not count.
    const qint64 rows = outcome.summary.receipts + outcome.summary.children + outcome.summary.accounts + 1;
    std::printf("imported %lld receipts, %lld children in %.2f s: %.0f rows/s; peak memory %.0f MB\n",
                static_cast<long long>(outcome.summary.receipts), static_cast<long long>(outcome.summary.children),
                seconds, double(rows) / seconds, double(usage.ru_maxrss) / 1024.0);
    return 0;
}
