/*
 * Runs each windowless command: it checks the options and the output path with the commands
 * helpers, builds the data from the database and settings, writes the file, and prints a short
 * summary. Each command returns 0 on success and 1 after printing why it stopped, so the caller
 * can pass the value on as the exit code. Most commands check their options and path before
 * opening the database. The server copy alone prints its summary to standard output.
 */
#include "app/ExportCommands.h"

#include "app/CommandSupport.h"

#include "core/base/AppContext.h"
#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/data/DatabaseFile.h"
#include "core/data/StoreCopy.h"
#include "core/print/BatchReceipts.h"
#include "core/print/ReceiptRenderer.h"
#include "core/base/Settings.h"
#include "core/reports/BookReport.h"
#include "core/reports/DayReport.h"
#include "core/reports/FeeReport.h"
#include "core/payments/PaymentImport.h"
#include "core/reports/SearchExport.h"
#include "core/stores/ReceiptBooks.h"
#include "core/base/DataFolder.h"
#include "core/base/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>

#include <cstdio>
#include <optional>
#include <tuple>

namespace shouju {

using namespace commands;

// The dates are checked first, then the path's suffix, so a bad option stops the command before
// any export starts. Receipts whose date cannot be read are counted in skipped and noted even when
// the export fails, but they do not make it fail.
int exportReceiptsCommand(AppContext& ctx, const QString& path, const OptionalText& from, const OptionalText& to)
{
    ReceiptRange range;
    if (!rangeOf(from, to, &range))
        return 1;
    if (!writable(ctx, path, {QStringLiteral(".xlsx"), QStringLiteral(".csv")}))
        return 1;
    qint64 skipped = 0;
    const Status written = exportReceiptRange(ctx.databasePath, ctx.settingsPath, range, path, &skipped);
    noteSkipped(skipped);
    if (!written) {
        std::fprintf(stderr, "shouju: not exported: %s\n", qPrintable(written.message));
        return 1;
    }
    return 0;
}

int printPdfCommand(AppContext& ctx, const QString& path, const OptionalText& from, const OptionalText& to)
{
    ReceiptRange range;
    if (!rangeOf(from, to, &range))
        return 1;
    if (!writable(ctx, path, {QStringLiteral(".pdf")}))
        return 1;
    qint64 skipped = 0;
    Failure failure;
    // The layouts are built only when reading the keys succeeded. One failure check then covers
    // both steps, and failure holds whichever step went wrong.
    const std::vector<qint64> keys = receiptKeysInRange(ctx.databasePath, range, &skipped, &failure);
    noteSkipped(skipped);
    const std::vector<ReceiptLayout> layouts =
        failure.number == ErrNone ? receiptLayouts(ctx.databasePath, ctx.settingsPath, keys, &failure)
                                  : std::vector<ReceiptLayout>{};
    if (failure.number != ErrNone) {
        std::fprintf(stderr, "shouju: %s\n", qPrintable(failure.description));
        return 1;
    }
    // An empty range exits 1 rather than writing an empty PDF.
    if (layouts.empty()) {
        std::fprintf(stderr, "shouju: no receipt in that range\n");
        return 1;
    }
    // The layout settings' adjusted notes are printed before writing, and they never stop the
    // command.
    for (const QString& note : LayoutSettings::read(ctx.settingsPath).adjusted)
        std::fprintf(stderr, "shouju: %s\n", qPrintable(note));
    const int count = int(layouts.size());
    // The callback returns whether to go on. It asks the prompter only on every hundredth receipt:
    // done = 200 of count = 950 asks, while done = 201 returns true at once. It also returns true
    // when there is no prompter.
    const Status written = exportReceiptsPdf(layouts, path, [&ctx, count](int done) {
        return done % 100 != 0 || !ctx.prompter || ctx.prompter->progress(QStringLiteral("receipts"), done, count);
    });
    if (!written) {
        std::fprintf(stderr, "shouju: not written: %s\n", qPrintable(written.message));
        return 1;
    }
    return 0;
}

int feeReportCommand(AppContext& ctx, const QString& path, const OptionalText& from, const OptionalText& to,
                     const QString& by)
{
    ReceiptRange range;
    if (!rangeOf(from, to, &range))
        return 1;
    // rangeOf accepts an open end, but a fee report needs both, so that is checked here.
    if (!range.from || !range.to) {
        std::fprintf(stderr, "shouju: a fee report needs --from and --to\n");
        return 1;
    }
    // --by is looked up exactly, case included, so "Month" is refused and the accepted words are
    // listed.
    const QHash<QString, ReportGrouping> groupings = {{QStringLiteral("month"), ReportGrouping::Month},
                                                      {QStringLiteral("class"), ReportGrouping::Class},
                                                      {QStringLiteral("child"), ReportGrouping::Child},
                                                      {QStringLiteral("method"), ReportGrouping::Method}};
    if (!groupings.contains(by)) {
        std::fprintf(stderr, "shouju: --by is month, class, child or method, not %s\n", qPrintable(by));
        return 1;
    }
    // workbookPath refuses anything but .pdf or .xlsx. Its value then picks the writer: true
    // (.xlsx in any case) for the workbook, false for the PDF table.
    const auto asWorkbook = workbookPath(ctx, path);
    if (!asWorkbook)
        return 1;
    const bool workbook = *asWorkbook;
    FeeReport report;
    Status done = buildFeeReport(ctx.databasePath, ctx.settingsPath, *range.from, *range.to, groupings.value(by),
                                 &report);
    // The writer runs only when the report was built. done then carries whichever step failed into
    // the one error line.
    if (done)
        done = workbook ? writeFeeReportWorkbook(report, path) : saveTablePdf(feeReportDocument(report), path);
    if (!done) {
        std::fprintf(stderr, "shouju: no report written: %s\n", qPrintable(done.message));
        return 1;
    }
    std::fprintf(stderr, "shouju: %lld receipts in %zu groups, total %s\n",
                 static_cast<long long>(report.sum.receipts), report.groups.size(),
                 qPrintable(report.sum.total.toText()));
    // Receipts whose amount is not a number, and undated ones, are only counted and noted here;
    // the command still exits 0.
    if (!report.notAmounts.rows.empty())
        std::fprintf(stderr, "shouju: %zu receipts have an amount that is no number; they are listed apart\n",
                     report.notAmounts.rows.size());
    if (report.undated > 0)
        std::fprintf(stderr, "shouju: %lld receipts have a date that does not read as a date\n",
                     static_cast<long long>(report.undated));
    return 0;
}

int dayReportCommand(AppContext& ctx, const QString& path, const QString& date, const QString& cashier,
                     bool cashierGiven)
{
    // The day must both match commandDay's shapes and be a valid QDate, or the command exits 1.
    const std::optional<QDate> day = commandDay(date);
    if (!day || !day->isValid()) {
        std::fprintf(stderr, "shouju: --date must be a day such as 2026-03-05, not \"%s\"\n", qPrintable(date));
        return 1;
    }
    const auto asWorkbook = workbookPath(ctx, path);
    if (!asWorkbook)
        return 1;
    const bool workbook = *asWorkbook;
    Database db(ctx.databasePath);
    if (!opened(db))
        return 1;
    const QString name = cashier.trimmed();
    // A given --cashier must name someone the database knows, compared case-insensitively. An
    // empty or unknown name exits 1 and lists the known names. Without the option, name stays as
    // typed and trimmed, and is passed on that way to figures.
    if (cashierGiven) {
        QString error;
        const auto known = dayclose::cashiers(db.connection(), &error);
        if (!known) {
            std::fprintf(stderr, "shouju: %s\n", qPrintable(error));
            return 1;
        }
        if (name.isEmpty() || !known->contains(name, Qt::CaseInsensitive)) {
            std::fprintf(stderr, "shouju: no receipt was ever saved by a cashier \"%s\" (known: %s)\n",
                         qPrintable(name), qPrintable(known->join(QStringLiteral(", "))));
            return 1;
        }
    }
    DayFigures figures;
    Status done = dayclose::figures(db.connection(), *day, name, payMethods(ctx.settingsPath), &figures);
    // The database is closed right after the figures are read, whether or not that worked. The
    // school name and the writers need only the settings and the figures.
    db.close();
    const QString school = schoolOf(ctx);
    const std::optional<Money> counted = countedCash(figures, std::nullopt);
    if (done)
        done = workbook ? writeDayReportWorkbook(figures, school, counted, path)
                        : saveTablePdf(dayReportDocument(figures, school, counted), path);
    if (!done) {
        std::fprintf(stderr, "shouju: no report written: %s\n", qPrintable(done.message));
        return 1;
    }
    std::fprintf(stderr, "shouju: %lld receipts, total %s, cash %s%s\n", static_cast<long long>(figures.inForce),
                 qPrintable(figures.total.toFixedText()), qPrintable(figures.cash.toFixedText()),
                 figures.closed ? ", closed" : ", not closed");
    return 0;
}

int bookReportCommand(AppContext& ctx, const QString& path, const QString& range, const OptionalText& from,
                      const OptionalText& to)
{
    // --from and --to are both optional here and go to buildBookReport as open or closed ends.
    // range is the --book text, passed on as it was typed.
    ReceiptRange period;
    if (!rangeOf(from, to, &period))
        return 1;
    const auto asWorkbook = workbookPath(ctx, path);
    if (!asWorkbook)
        return 1;
    const bool workbook = *asWorkbook;
    BookReport report;
    Status done = buildBookReport(ctx.databasePath, ctx.settingsPath, range, period.from, period.to, &report);
    if (done)
        done = workbook ? writeBookReportWorkbook(report, path) : saveTablePdf(bookReportDocument(report), path);
    if (!done) {
        std::fprintf(stderr, "shouju: no report written: %s\n", qPrintable(done.message));
        return 1;
    }
    // Each entry of report.counts becomes "state count", and the entries are joined with commas
    // after the report's range.
    QStringList counts;
    for (const auto& [state, count] : report.counts)
        counts << QStringLiteral("%1 %2").arg(state).arg(count);
    std::fprintf(stderr, "shouju: %s: %s\n", qPrintable(report.range), qPrintable(counts.join(QStringLiteral(", "))));
    return 0;
}

// The source is always the data folder's ysu.dat and must be classified as SQLite. Anything else
// is refused before either database is opened.
int copyToServerCommand(AppContext& ctx, const QString& connInfo)
{
    const QString file = ctx.filePath(QStringLiteral("ysu.dat"));
    if (dbfile::classify(file) != dbfile::Kind::Sqlite) {
        std::fprintf(stderr, "shouju: %s is not a database of this program\n", qPrintable(file));
        return 1;
    }
    Database source(file);
    // The source opens without a prompter; the server target opens with ctx.prompter.
    Database target(Database::serverLocation(connInfo));
    if (!source.open(nullptr)) {
        std::fprintf(stderr, "shouju: %s\n", qPrintable(source.openFailure().description));
        return 1;
    }
    if (!target.open(ctx.prompter)) {
        std::fprintf(stderr, "shouju: %s\n", qPrintable(target.openFailure().description));
        return 1;
    }
    QString error;
    // The copy goes only into an empty target, so any rows at all stop the command. A negative
    // count means counting itself failed, and error then says why.
    const qint64 held = storecopy::recordRows(target.connection(), &error);
    if (held != 0) {
        std::fprintf(stderr, "shouju: %s\n",
                     qPrintable(held < 0 ? error
                                         : QStringLiteral("the server database already holds %1 rows; nothing "
                                                          "copied (copy only into a new, empty database)")
                                               .arg(held)));
        return 1;
    }
    const Status copied =
        storecopy::copyTables(source.connection(), target.connection(), ctx.prompter, QStringLiteral("copying"));
    if (!copied) {
        std::fprintf(stderr, "shouju: nothing copied: %s\n", qPrintable(copied.message));
        return 1;
    }
    QStringList summary;
    // After copying, the summary counts the rows of four tables in the target. A table whose count
    // fails (negative) is left out rather than failing the command.
    for (const auto& [table, what] : {std::pair{QStringLiteral("DanBiao"), "receipts"},
                                      std::pair{QStringLiteral("you"), "children"},
                                      std::pair{QStringLiteral("Admin"), "accounts"},
                                      std::pair{QStringLiteral("ActivityLog"), "activity log lines"}})
        if (const qint64 rows = storecopy::tableRows(target.connection(), table); rows >= 0)
            summary << QStringLiteral("%1 %2").arg(rows).arg(QString::fromLatin1(what));
    std::printf("copied to the server: %s\n", qPrintable(summary.join(QStringLiteral(", "))));
    return 0;
}

int matchPaymentsCommand(AppContext& ctx, const QString& statementPath, const QString& reportPath,
                         const QString& bankName)
{
    // The report path is checked before the statement is read, so a bad output name stops the
    // command before any reading.
    if (!writable(ctx, reportPath, {QStringLiteral(".xlsx")}))
        return 1;
    QString why;
    const auto statement = readStatementFile(statementPath, ctx.settingsPath, bankName, &why);
    if (!statement) {
        std::fprintf(stderr, "shouju: nothing matched: %s\n", qPrintable(why));
        return 1;
    }
    Database db(ctx.databasePath);
    if (!opened(db))
        return 1;
    QString error;
    // The database is closed as soon as the matches are computed, before the report is written.
    const auto matches = matchPayments(db.connection(), *statement, &error);
    db.close();
    if (!matches) {
        std::fprintf(stderr, "shouju: nothing matched: %s\n", qPrintable(error));
        return 1;
    }
    if (const Status written = writeTable(paymentMatchTable(*statement, *matches, feeTitles(ctx.settingsPath)), reportPath);
        !written) {
        std::fprintf(stderr, "shouju: no report written: %s\n", qPrintable(written.message));
        return 1;
    }
    // Each match adds one to the slot of its kind's integer value. MatchKind values must stay
    // within 0 to 4 to index these five slots, which are then printed kind by kind.
    int counts[5] = {};
    for (const PaymentMatch& m : *matches)
        ++counts[int(m.kind)];
    std::fprintf(stderr, "shouju: %zu lines of %s: %d receipts, %d questions, %d refunds, %d imported before, %d unknown\n",
                 matches->size(), qPrintable(statement->source), counts[int(MatchKind::Receipt)],
                 counts[int(MatchKind::Question)], counts[int(MatchKind::Refund)], counts[int(MatchKind::Imported)],
                 counts[int(MatchKind::Unknown)]);
    return 0;
}

} // namespace shouju
