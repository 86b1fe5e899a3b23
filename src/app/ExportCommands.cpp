#include "app/ExportCommands.h"

#include "core/base/AppContext.h"
#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/data/DatabaseFile.h"
#include "core/data/StoreCopy.h"
#include "core/print/BatchReceipts.h"
#include "core/print/ReceiptRenderer.h"
#include "core/base/Settings.h"
#include "core/reports/Arrears.h"
#include "core/reports/BookReport.h"
#include "core/reports/DayReport.h"
#include "core/reports/FeeReport.h"
#include "core/reports/FeePublication.h"
#include "core/reports/WaiverReport.h"
#include "core/reports/MealStatement.h"
#include "core/reports/Notices.h"
#include "core/payments/PaymentImport.h"
#include "core/reports/SearchExport.h"
#include "core/stores/Bills.h"
#include "core/stores/ReceiptBooks.h"
#include "core/base/DataFolder.h"
#include "core/base/Clock.h"
#include "core/text/DateText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>

#include <cstdio>
#include <optional>
#include <tuple>

namespace shouju {

namespace {

// A day as a command takes it: a whole day with a four-digit year
// (2026-03-05, 2026/3/5, 2026年3月5日); a month or a year alone is not a day.
std::optional<QDate> commandDay(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4}-\d{1,2}-\d{1,2}|\d{4}/\d{1,2}/\d{1,2}|\d{4}年\d{1,2}月\d{1,2}日)$)"));
    if (!pattern.match(text.trimmed()).hasMatch())
        return std::nullopt;
    return parseDayText(text.trimmed());
}

// The range the options give (an end not given is open); false (and said
// why) when a date does not read as a day.
bool rangeOf(const std::optional<QString>& from, const std::optional<QString>& to, ReceiptRange* range)
{
    for (const auto& [option, text, end] : {std::tuple{"--from", from, &range->from}, std::tuple{"--to", to, &range->to}}) {
        if (!text)
            continue;
        const auto day = commandDay(*text);
        if (!day) {
            std::fprintf(stderr, "shouju: %s needs a day such as 2026-03-05, not \"%s\"\n", option, qPrintable(*text));
            return false;
        }
        *end = *day;
    }
    if (range->from && range->to && *range->from > *range->to) {
        std::fprintf(stderr, "shouju: --from %s comes after --to %s\n", qPrintable(*from), qPrintable(*to));
        return false;
    }
    return true;
}

void noteSkipped(qint64 skipped)
{
    if (skipped > 0)
        std::fprintf(stderr, "shouju: %lld receipts left out: their date does not read as a date\n",
                     static_cast<long long>(skipped));
}

// Whether path may be written, said on standard error when it may not.
bool writable(const AppContext& ctx, const QString& path, const QStringList& suffixes)
{
    if (const Status fine = checkOutputPath(path, suffixes, ctx.programFolder); !fine) {
        std::fprintf(stderr, "shouju: nothing written: %s\n", qPrintable(fine.message));
        return false;
    }
    return true;
}

// .pdf or .xlsx, said otherwise; true for a workbook.
std::optional<bool> workbookPath(const AppContext& ctx, const QString& path)
{
    if (!writable(ctx, path, {QStringLiteral(".pdf"), QStringLiteral(".xlsx")}))
        return std::nullopt;
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

// Opens the data folder's database; false, said on standard error, when it cannot.
bool opened(Database& db)
{
    if (db.open(nullptr))
        return true;
    std::fprintf(stderr, "shouju: %s\n", qPrintable(db.openFailure().description));
    return false;
}

// The bills key of --period, empty for 全部; said on standard error when it is neither.
std::optional<QString> periodKey(const QString& period)
{
    const QString key = period.trimmed() == QStringLiteral("全部") ? QString() : period.trimmed();
    if (period.trimmed().isEmpty() || (!key.isEmpty() && !bills::periodOf(key))) {
        std::fprintf(stderr, "shouju: --period must be a month (2026-09), a term (2026-秋) or 全部, not \"%s\"\n",
                     qPrintable(period));
        return std::nullopt;
    }
    return key;
}

QString schoolOf(const AppContext& ctx)
{
    return ReadSetting(setting::kMain, setting::kUnit1, ctx.settingsPath).trimmed();
}


} // namespace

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
    const std::vector<qint64> keys = receiptKeysInRange(ctx.databasePath, range, &skipped, &failure);
    noteSkipped(skipped);
    const std::vector<ReceiptLayout> layouts =
        failure.number == ErrNone ? receiptLayouts(ctx.databasePath, ctx.settingsPath, keys, &failure)
                                  : std::vector<ReceiptLayout>{};
    if (failure.number != ErrNone) {
        std::fprintf(stderr, "shouju: %s\n", qPrintable(failure.description));
        return 1;
    }
    if (layouts.empty()) {
        std::fprintf(stderr, "shouju: no receipt in that range\n");
        return 1;
    }
    for (const QString& note : LayoutSettings::read(ctx.settingsPath).adjusted)
        std::fprintf(stderr, "shouju: %s\n", qPrintable(note));
    const int count = int(layouts.size());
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
    if (!range.from || !range.to) {
        std::fprintf(stderr, "shouju: a fee report needs --from and --to\n");
        return 1;
    }
    const QHash<QString, ReportGrouping> groupings = {{QStringLiteral("month"), ReportGrouping::Month},
                                                      {QStringLiteral("class"), ReportGrouping::Class},
                                                      {QStringLiteral("child"), ReportGrouping::Child},
                                                      {QStringLiteral("method"), ReportGrouping::Method}};
    if (!groupings.contains(by)) {
        std::fprintf(stderr, "shouju: --by is month, class, child or method, not %s\n", qPrintable(by));
        return 1;
    }
    const auto asWorkbook = workbookPath(ctx, path);
    if (!asWorkbook)
        return 1;
    const bool workbook = *asWorkbook;
    FeeReport report;
    Status done = buildFeeReport(ctx.databasePath, ctx.settingsPath, *range.from, *range.to, groupings.value(by),
                                 &report);
    if (done)
        done = workbook ? writeFeeReportWorkbook(report, path) : saveTablePdf(feeReportDocument(report), path);
    if (!done) {
        std::fprintf(stderr, "shouju: no report written: %s\n", qPrintable(done.message));
        return 1;
    }
    std::fprintf(stderr, "shouju: %lld receipts in %zu groups, total %s\n",
                 static_cast<long long>(report.sum.receipts), report.groups.size(),
                 qPrintable(report.sum.total.toText()));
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

int arrearsCommand(AppContext& ctx, const QString& path, const QString& period, const QString& className)
{
    const auto workbook = workbookPath(ctx, path);
    if (!workbook)
        return 1;
    const auto key = periodKey(period);
    if (!key)
        return 1;
    Database db(ctx.databasePath);
    if (!opened(db))
        return 1;
    QString error;
    const auto report = arrearsReport(db.connection(), *key, className, feeTitles(ctx.settingsPath), &error);
    db.close();
    if (!report) {
        std::fprintf(stderr, "shouju: no list written: %s\n", qPrintable(error));
        return 1;
    }
    const QString school = schoolOf(ctx);
    const Status done = *workbook ? writeArrearsWorkbook(*report, path) : saveTablePdf(arrearsDocument(*report, school), path);
    if (!done) {
        std::fprintf(stderr, "shouju: no list written: %s\n", qPrintable(done.message));
        return 1;
    }
    std::fprintf(stderr, "shouju: %zu children owe %s\n", report->lines.size(),
                 qPrintable((report->owed - report->paid).toFixedText()));
    return 0;
}

int mealStatementCommand(AppContext& ctx, const QString& path, const QString& month)
{
    const auto workbook = workbookPath(ctx, path);
    if (!workbook)
        return 1;
    // A month as the bills key it (2026-09); a term or anything else is no month.
    const auto period = bills::periodOf(month);
    const QDate first = period && period->kind == periodkind::kMonthly ? period->first : QDate();
    if (!first.isValid()) {
        std::fprintf(stderr, "shouju: --month must be a month such as 2026-09, not \"%s\"\n", qPrintable(month));
        return 1;
    }
    Database db(ctx.databasePath);
    if (!opened(db))
        return 1;
    QString error;
    const int column = mealColumn(ctx.settingsPath);
    const auto statement =
        mealStatement(db.connection(), first, column, feeTitles(ctx.settingsPath).value(column - 1), &error,
                      mealBalanceLimit(ctx.settingsPath));
    db.close();
    if (!statement) {
        std::fprintf(stderr, "shouju: no statement written: %s\n", qPrintable(error));
        return 1;
    }
    const QString school = schoolOf(ctx);
    const Status done = *workbook ? writeMealStatementWorkbook(*statement, path)
                                  : saveTablePdf(mealStatementDocument(*statement, school), path);
    if (!done) {
        std::fprintf(stderr, "shouju: no statement written: %s\n", qPrintable(done.message));
        return 1;
    }
    std::fprintf(stderr, "shouju: received %s, refunded %s, spent %s, %lld child-days\n",
                 qPrintable(statement->received.toFixedText()), qPrintable(statement->refunds.toFixedText()),
                 qPrintable(statement->spent.toFixedText()), static_cast<long long>(statement->childDays));
    return 0;
}

int statementCommand(AppContext& ctx, const QString& path, const QString& child, const QString& number,
                     const OptionalText& from, const OptionalText& to)
{
    const auto workbook = workbookPath(ctx, path);
    if (!workbook)
        return 1;
    const auto first = from ? commandDay(*from) : std::nullopt;
    const auto last = to ? commandDay(*to) : std::nullopt;
    if (!first || !last || *last < *first) {
        std::fprintf(stderr, "shouju: --from and --to must be days such as 2026-09-01 and 2027-01-31\n");
        return 1;
    }
    Database db(ctx.databasePath);
    if (!opened(db))
        return 1;
    QString error;
    const auto found = childrenNamed(db.connection(), child, number, &error);
    if (!found || found->size() != 1) {
        if (!found)
            std::fprintf(stderr, "shouju: %s\n", qPrintable(error));
        else if (found->empty())
            std::fprintf(stderr, "shouju: the register has no child \"%s\"%s\n", qPrintable(child.trimmed()),
                         number.trimmed().isEmpty() ? "" : qPrintable(QStringLiteral(" with 学号 ") + number.trimmed()));
        else
            std::fprintf(stderr, "shouju: %zu children are called \"%s\": add --number with the child's 学号\n",
                         found->size(), qPrintable(child.trimmed()));
        return 1;
    }
    const auto statement = childStatement(db.connection(), found->front(), *first, *last, &error);
    db.close();
    if (!statement) {
        std::fprintf(stderr, "shouju: no statement written: %s\n", qPrintable(error));
        return 1;
    }
    const QString school = schoolOf(ctx);
    const Status done = *workbook ? writeStatementWorkbook(*statement, path)
                                  : saveTablePdf(statementDocument(*statement, school), path);
    if (!done) {
        std::fprintf(stderr, "shouju: no statement written: %s\n", qPrintable(done.message));
        return 1;
    }
    std::fprintf(stderr, "shouju: %zu lines, balance %s\n", statement->lines.size(),
                 qPrintable(statement->closing.toFixedText()));
    return 0;
}

int bookReportCommand(AppContext& ctx, const QString& path, const QString& range, const OptionalText& from,
                      const OptionalText& to)
{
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
    QStringList counts;
    for (const auto& [state, count] : report.counts)
        counts << QStringLiteral("%1 %2").arg(state).arg(count);
    std::fprintf(stderr, "shouju: %s: %s\n", qPrintable(report.range), qPrintable(counts.join(QStringLiteral(", "))));
    return 0;
}

int copyToServerCommand(AppContext& ctx, const QString& connInfo)
{
    const QString file = ctx.filePath(QStringLiteral("ysu.dat"));
    if (dbfile::classify(file) != dbfile::Kind::Sqlite) {
        std::fprintf(stderr, "shouju: %s is not a database of this program\n", qPrintable(file));
        return 1;
    }
    Database source(file);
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
    for (const auto& [table, what] : {std::pair{QStringLiteral("DanBiao"), "receipts"},
                                      std::pair{QStringLiteral("you"), "children"},
                                      std::pair{QStringLiteral("Admin"), "accounts"},
                                      std::pair{QStringLiteral("ActivityLog"), "activity log lines"}})
        if (const qint64 rows = storecopy::tableRows(target.connection(), table); rows >= 0)
            summary << QStringLiteral("%1 %2").arg(rows).arg(QString::fromLatin1(what));
    std::printf("copied to the server: %s\n", qPrintable(summary.join(QStringLiteral(", "))));
    return 0;
}

int noticesCommand(AppContext& ctx, const QString& target, const QString& period, const QString& className,
                   const OptionalText& perPage, const OptionalText& due)
{
    const QString messages = QStringLiteral("缴费通知短信.csv");
    const bool folder = QFileInfo(target).isDir();
    if (!writable(ctx, folder ? QDir(target).filePath(messages) : target,
                  {folder ? QStringLiteral(".csv") : QStringLiteral(".pdf")}))
        return 1;
    const auto key = periodKey(period);
    if (!key)
        return 1;
    const int count = perPage ? perPage->trimmed().toInt() : 4;
    if (count < 2 || count > 4) {
        std::fprintf(stderr, "shouju: --per-page must be 2, 3 or 4, not \"%s\"\n", qPrintable(perPage.value_or(QString())));
        return 1;
    }
    const auto dueDay = due ? commandDay(*due) : std::nullopt;
    if (due && !dueDay) {
        std::fprintf(stderr, "shouju: --due needs a day such as 2026-09-15, not \"%s\"\n", qPrintable(*due));
        return 1;
    }
    Database db(ctx.databasePath);
    if (!opened(db))
        return 1;
    const QDateTime now = ctx.clock->now();
    NoticeRequest request{*key, className.trimmed(), {}, now.date(), dueDay.value_or(QDate())};
    QString error;
    const auto run = noticeRun(db.connection(), request, feeTitles(ctx.settingsPath), schoolOf(ctx),
                               noticeSettings(ctx.settingsPath), &error);
    if (!run) {
        std::fprintf(stderr, "shouju: no notices written: %s\n", qPrintable(error));
        return 1;
    }
    if (run->notices.empty()) {
        std::fprintf(stderr, "shouju: no child owes on these bills: nothing written\n");
        return 0;
    }
    // Written first: a notice that went out uncounted is mended by the next run, one counted that never went out is not.
    QStringList pictures;
    const Status written =
        folder ? saveNoticeImages(*run, target, &pictures) : saveNoticesPdf(*run, count, target);
    const Status texts = folder && written ? writeNoticeMessages(*run, QDir(target).filePath(messages)) : written;
    if (!texts) {
        std::fprintf(stderr, "shouju: no notices written: %s\n", qPrintable(texts.message));
        return 1;
    }
    const QString output = folder ? QStringLiteral("%1 张图片和%2").arg(pictures.size()).arg(messages)
                                  : QFileInfo(target).fileName();
    if (const Status counted = recordNotices(db.connection(), *run, output, activityStamp(now, {})); !counted) {
        std::fprintf(stderr, "shouju: the notices were written but not counted on their bills: %s\n",
                     qPrintable(counted.message));
        return 1;
    }
    std::fprintf(stderr, "shouju: %zu notices (first %lld, second %lld, third %lld)%s\n", run->notices.size(),
                 static_cast<long long>(run->count(1)), static_cast<long long>(run->count(2)),
                 static_cast<long long>(run->count(3)),
                 folder ? "" : qPrintable(QStringLiteral(", %1 pages").arg(noticePageCount(*run, count))));
    if (run->messagesShortened > 0)
        std::fprintf(stderr, "shouju: %d text messages were shortened to 70 characters\n", run->messagesShortened);
    return 0;
}

int feePublicationCommand(AppContext& ctx, const QString& path, const QString& termKey)
{
    const auto workbook = workbookPath(ctx, path);
    if (!workbook)
        return 1;
    const auto term = termOfKey(termKey);
    if (!term) {
        std::fprintf(stderr, "shouju: --term must be a term such as 2026-秋 or 2026-春, not \"%s\"\n",
                     qPrintable(termKey));
        return 1;
    }
    Database db(ctx.databasePath);
    if (!opened(db))
        return 1;
    QString error;
    const auto publication = feePublication(db.connection(), *term, feeTitles(ctx.settingsPath),
                                            mealColumn(ctx.settingsPath), publicationTexts(ctx.settingsPath),
                                            schoolOf(ctx), &error);
    db.close();
    if (!publication) {
        std::fprintf(stderr, "shouju: no publication written: %s\n", qPrintable(error));
        return 1;
    }
    const Status done = *workbook ? writeFeePublicationWorkbook(*publication, path)
                                  : saveTablePdf(feePublicationDocument(*publication), path);
    if (!done) {
        std::fprintf(stderr, "shouju: no publication written: %s\n", qPrintable(done.message));
        return 1;
    }
    std::fprintf(stderr, "shouju: %zu fee items\n", publication->fees.size());
    return 0;
}

int waiverReportCommand(AppContext& ctx, const QString& path, const QString& termKey)
{
    const auto workbook = workbookPath(ctx, path);
    if (!workbook)
        return 1;
    const auto term = termOfKey(termKey);
    if (!term) {
        std::fprintf(stderr, "shouju: --term must be a term such as 2026-秋 or 2026-春, not \"%s\"\n",
                     qPrintable(termKey));
        return 1;
    }
    Database db(ctx.databasePath);
    if (!opened(db))
        return 1;
    QString error;
    const auto report = waiverReport(db.connection(), *term, schoolOf(ctx), &error);
    db.close();
    if (!report) {
        std::fprintf(stderr, "shouju: no waiver report written: %s\n", qPrintable(error));
        return 1;
    }
    const Status done = *workbook ? writeWaiverWorkbook(*report, path) : saveTablePdf(waiverDocument(*report), path);
    if (!done) {
        std::fprintf(stderr, "shouju: no waiver report written: %s\n", qPrintable(done.message));
        return 1;
    }
    std::fprintf(stderr, "shouju: %zu children, %s yuan waived\n", report->children.size(),
                 qPrintable(report->total().toFixedText()));
    return 0;
}

int matchPaymentsCommand(AppContext& ctx, const QString& statementPath, const QString& reportPath,
                         const QString& bankName)
{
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
