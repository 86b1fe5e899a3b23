/*
 * Carries out the billing reports from the command line: each command checks its arguments, opens
 * the database, reads its report, closes the database, and only then writes a PDF or an Excel
 * workbook to the given path. Every command returns 0 on success and 1 on any refused argument or
 * failed step, with the reason or a summary on standard error. The optional that workbookPath
 * returns picks the format: empty means the path was refused, true means a workbook. The two term
 * reports share termReportCommand, which is handed the read, write and summary steps as callables.
 * The notices command differs: it writes a PDF or a folder of pictures and a CSV, then counts the
 * notices on their bills with the database still open.
 */
#include "app/BillingCommands.h"

#include "app/CommandSupport.h"

#include "core/base/AppContext.h"
#include "core/data/Database.h"
#include "core/base/Settings.h"
#include "core/reports/Arrears.h"
#include "core/reports/FeePublication.h"
#include "core/reports/WaiverReport.h"
#include "core/reports/MealStatement.h"
#include "core/reports/Notices.h"
#include "core/reports/SearchExport.h"
#include "core/stores/Bills.h"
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

using namespace commands;

int arrearsCommand(AppContext& ctx, const QString& path, const QString& period, const QString& className)
{
    // An empty answer ends the command before anything else is checked or opened.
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
    // The fee column titles come from the settings file, so the report names its columns as the
    // settings do.
    const auto report = arrearsReport(db.connection(), *key, className, feeTitles(ctx.settingsPath), &error);
    // The database is closed as soon as the report is read, so it is not held open while the file
    // is written.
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
    // What is still owed is owed minus paid: owed 1200.00 and paid 450.00 prints 750.00.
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
    // first stays an invalid date unless periodOf recognised the text and its kind is monthly, so
    // a term such as 2026-秋 or unreadable text reaches the error below.
    const QDate first = period && period->kind == periodkind::kMonthly ? period->first : QDate();
    if (!first.isValid()) {
        std::fprintf(stderr, "shouju: --month must be a month such as 2026-09, not \"%s\"\n", qPrintable(month));
        return 1;
    }
    Database db(ctx.databasePath);
    if (!opened(db))
        return 1;
    QString error;
    // The meal column counts from 1, so its title is the one at column - 1: column 3 takes the
    // third title, and QList::value gives an empty title when that index is out of range.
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
    // A missing --from or --to ends as nullopt just as an unreadable day does; a range that ends
    // before it starts is refused, while equal days pass.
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
    // Exactly one child must match: a failed lookup, no match and several matches each get their
    // own message, and several asks for --number.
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
    // front() is the single match checked above.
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

int noticesCommand(AppContext& ctx, const QString& target, const QString& period, const QString& className,
                   const OptionalText& perPage, const OptionalText& due)
{
    const QString messages = QStringLiteral("缴费通知短信.csv");
    // The target counts as a folder only if it already exists as one; the writable check is then
    // made on the CSV inside it, otherwise on the target with a .pdf extension.
    const bool folder = QFileInfo(target).isDir();
    if (!writable(ctx, folder ? QDir(target).filePath(messages) : target,
                  {folder ? QStringLiteral(".csv") : QStringLiteral(".pdf")}))
        return 1;
    const auto key = periodKey(period);
    if (!key)
        return 1;
    // --per-page defaults to 4; toInt gives 0 for text that is no number, which the range check
    // then refuses.
    const int count = perPage ? perPage->trimmed().toInt() : 4;
    if (count < 2 || count > 4) {
        std::fprintf(stderr, "shouju: --per-page must be 2, 3 or 4, not \"%s\"\n", qPrintable(perPage.value_or(QString())));
        return 1;
    }
    // --due may be left out, but if given it must be a readable day; left out, the request carries
    // an invalid QDate as its due day.
    const auto dueDay = due ? commandDay(*due) : std::nullopt;
    if (due && !dueDay) {
        std::fprintf(stderr, "shouju: --due needs a day such as 2026-09-15, not \"%s\"\n", qPrintable(*due));
        return 1;
    }
    Database db(ctx.databasePath);
    if (!opened(db))
        return 1;
    // One reading of the clock serves both the request's day and the activity stamp written with
    // the count.
    const QDateTime now = ctx.clock->now();
    NoticeRequest request{*key, className.trimmed(), {}, now.date(), dueDay.value_or(QDate())};
    QString error;
    const auto run = noticeRun(db.connection(), request, feeTitles(ctx.settingsPath), schoolOf(ctx),
                               noticeSettings(ctx.settingsPath), &error);
    if (!run) {
        std::fprintf(stderr, "shouju: no notices written: %s\n", qPrintable(error));
        return 1;
    }
    // Nobody owing is not an error: exit 0 with nothing written and nothing counted.
    if (run->notices.empty()) {
        std::fprintf(stderr, "shouju: no child owes on these bills: nothing written\n");
        return 0;
    }
    // Written first: a notice that went out uncounted is mended by the next run, one counted that never went out is not.
    QStringList pictures;
    const Status written =
        folder ? saveNoticeImages(*run, target, &pictures) : saveNoticesPdf(*run, count, target);
    // In folder mode the CSV is written only after the pictures succeeded; in PDF mode the PDF's
    // own status is the one checked.
    const Status texts = folder && written ? writeNoticeMessages(*run, QDir(target).filePath(messages)) : written;
    if (!texts) {
        std::fprintf(stderr, "shouju: no notices written: %s\n", qPrintable(texts.message));
        return 1;
    }
    // The text recorded with the count names what went out, the picture count and the CSV name, or
    // the PDF's file name.
    const QString output = folder ? QStringLiteral("%1 张图片和%2").arg(pictures.size()).arg(messages)
                                  : QFileInfo(target).fileName();
    // Recording is the last step, so a failure here still leaves the written files and exits 1.
    if (const Status counted = recordNotices(db.connection(), *run, output, activityStamp(now, {})); !counted) {
        std::fprintf(stderr, "shouju: the notices were written but not counted on their bills: %s\n",
                     qPrintable(counted.message));
        return 1;
    }
    std::fprintf(stderr, "shouju: %zu notices (first %lld, second %lld, third %lld)%s\n", run->notices.size(),
                 static_cast<long long>(run->count(1)), static_cast<long long>(run->count(2)),
                 static_cast<long long>(run->count(3)),
                 folder ? "" : qPrintable(QStringLiteral(", %1 pages").arg(noticePageCount(*run, count))));
    // The count of shortened messages is printed only when at least one was cut.
    if (run->messagesShortened > 0)
        std::fprintf(stderr, "shouju: %d text messages were shortened to 70 characters\n", run->messagesShortened);
    return 0;
}

namespace {

// A report of a term as a PDF or a workbook: the file and the term checked,
// the report read (read(db, term, error)), written (write(report, workbook)),
// and what it holds said (said(report)).
template <typename Read, typename Write, typename Said>
int termReportCommand(AppContext& ctx, const QString& path, const QString& termKey, const char* what, Read read,
                      Write write, Said said)
{
    const auto workbook = workbookPath(ctx, path);
    if (!workbook)
        return 1;
    // The term key is checked only after the path, so a refused path is reported first.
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
    const auto report = read(db.connection(), *term, &error);
    // Closed before writing, as in the other commands; write is handed only the report and the
    // format flag.
    db.close();
    if (!report) {
        std::fprintf(stderr, "shouju: no %s written: %s\n", what, qPrintable(error));
        return 1;
    }
    // The format flag is the value workbookPath gave: true for a workbook, false for a PDF.
    if (const Status done = write(*report, *workbook); !done) {
        std::fprintf(stderr, "shouju: no %s written: %s\n", what, qPrintable(done.message));
        return 1;
    }
    std::fprintf(stderr, "shouju: %s\n", qPrintable(said(*report)));
    return 0;
}

} // namespace

int feePublicationCommand(AppContext& ctx, const QString& path, const QString& termKey)
{
    // The reader captures ctx to take the fee titles, meal column, texts and school at call time;
    // the writer captures path, which termReportCommand does not pass on.
    return termReportCommand(
        ctx, path, termKey, "publication",
        [&ctx](const QSqlDatabase& db, const Term& term, QString* error) {
            return feePublication(db, term, feeTitles(ctx.settingsPath), mealColumn(ctx.settingsPath),
                                  publicationTexts(ctx.settingsPath), schoolOf(ctx), error);
        },
        [&path](const FeePublication& publication, bool workbook) {
            return workbook ? writeFeePublicationWorkbook(publication, path)
                            : saveTablePdf(feePublicationDocument(publication), path);
        },
        [](const FeePublication& publication) { return QStringLiteral("%1 fee items").arg(publication.fees.size()); });
}

int waiverReportCommand(AppContext& ctx, const QString& path, const QString& termKey)
{
    return termReportCommand(
        ctx, path, termKey, "waiver report",
        [&ctx](const QSqlDatabase& db, const Term& term, QString* error) {
            return waiverReport(db, term, schoolOf(ctx), error);
        },
        [&path](const WaiverReport& report, bool workbook) {
            return workbook ? writeWaiverWorkbook(report, path) : saveTablePdf(waiverDocument(report), path);
        },
        [](const WaiverReport& report) {
            // The summary counts the report's children and prints its total() in fixed form.
            return QStringLiteral("%1 children, %2 yuan waived").arg(report.children.size()).arg(report.total().toFixedText());
        });
}

} // namespace shouju
