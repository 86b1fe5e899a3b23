/*
 * Sends reports and receipts out, to the printer, to a PDF or to a workbook, writing each success
 * to the activity log. Save paths come from chooseOutputFile, which takes the dialog's choice,
 * adds a missing suffix from the filter and refuses paths that checkOutputPath rejects.
 * saveReportPdf and exportReportWorkbook both go through it and then offer to open the folder
 * through tellSaved. Failures are told to the clerk and return false; a dismissed dialog returns
 * false without a message.
 */
#include "ui/ReportOutput.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/DataFolder.h"
#include "core/base/Prompter.h"
#include "core/data/PlainReason.h"
#include "core/print/ReceiptLayout.h"
#include "core/print/ReceiptRenderer.h"
#include "core/stores/ActivityLog.h"
#include "core/stores/ReceiptStore.h"
#include "ui/ScreenHelpers.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace shouju {

void logOutput(AppContext& ctx, const QString& action, const QString& what, const QString& path)
{
    // Only the file name goes into the summary: 月报 with a path ending in 月报.pdf logs 月报 → 月报.pdf,
    // and an empty path logs what alone.
    const QString summary = path.isEmpty() ? what : QStringLiteral("%1 → %2").arg(what, QFileInfo(path).fileName());
    logActivity(ctx.databasePath, activityStamp(ctx.clock->now(), ctx.loggedInUser), {action, 0, summary});
}

QString chooseOutputFile(AppContext& ctx, const QString& title, const QString& proposed, const QString& filter)
{
    QString path = ctx.prompter->chooseSaveFile(title, proposed, filter);
    if (path.isEmpty())
        return {};
    QStringList suffixes;
    // Each *.ext in the filter yields its suffix with the dot, so PDF 文件 (*.pdf) gives .pdf.
    static const QRegularExpression pattern(QStringLiteral("\\*(\\.\\w+)"));
    for (auto it = pattern.globalMatch(filter); it.hasNext();)
        suffixes << it.next().captured(1);
    // A path ending in any allowed suffix, in any letter case, is kept; otherwise the first suffix
    // is appended, so 报表 becomes 报表.pdf and 报表.PDF stays.
    if (!suffixes.isEmpty() && !std::any_of(suffixes.begin(), suffixes.end(), [&](const QString& suffix) {
            return path.endsWith(suffix, Qt::CaseInsensitive);
        }))
        path += suffixes.first();
    // The check sees the path after any suffix was added.
    if (const Status fine = checkOutputPath(path, suffixes, ctx.programFolder); !fine) {
        ctx.prompter->inform(QStringLiteral("没有存：") + fine.message);
        return {};
    }
    return path;
}

bool printReport(AppContext& ctx, const PrintedTable& document, const QString& documentName)
{
    // Without a printer nothing is printed or said, and false is returned.
    if (!ctx.printer)
        return false;
    // Report page setup is applied to the device the printer supplies before the table pages are
    // rendered onto it.
    const Status printed = ctx.printer->printDocument(documentName, [&document](QPagedPaintDevice& device) {
        setReportPage(device);
        return renderTablePages(device, document);
    });
    if (!printed)
        ctx.prompter->inform(QStringLiteral("没有打印：") + plainReason(printed.message));
    else
        logOutput(ctx, QStringLiteral("打印报表"), documentName);
    return printed.ok;
}

bool saveReportPdf(AppContext& ctx, const PrintedTable& document, const QString& suggestedName)
{
    const QString path = chooseOutputFile(ctx, QStringLiteral("存为PDF"), suggestedName, QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return false;
    const Status saved = saveTablePdf(document, path);
    if (!saved)
        ctx.prompter->inform(QStringLiteral("没有存好：") + plainReason(saved.message));
    else {
        logOutput(ctx, QStringLiteral("导出PDF"), document.title, path);
        tellSaved(*ctx.prompter, path);
    }
    return saved.ok;
}

bool exportReportWorkbook(AppContext& ctx, const QString& stem, const std::function<Status(const QString&)>& write)
{
    const QString workbook = chooseOutputFile(ctx, QStringLiteral("导出"), stem + QStringLiteral(".xlsx"),
                                              QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (workbook.isEmpty())
        return false;
    // The caller's write does the writing to the chosen path; only its Status is examined here.
    if (const Status written = write(workbook); !written) {
        ctx.prompter->inform(QStringLiteral("没有导出：") + plainReason(written.message));
        return false;
    }
    logOutput(ctx, QStringLiteral("导出报表"), stem, workbook);
    tellSaved(*ctx.prompter, workbook);
    return true;
}

void printSavedReceipt(AppContext& ctx, const QSqlDatabase& db, qint64 receiptId, const QString& number,
                       const QString& name, const ActivityStamp& stamp)
{
    ReceiptStore store(db);
    const auto record = store.load(receiptId);
    // A receipt that cannot be loaded, or no printer, returns without telling the clerk.
    if (!record || !ctx.printer)
        return;
    const LayoutSettings settings = LayoutSettings::read(ctx.settingsPath);
    const Status printed = ctx.printer->print(buildReceiptLayout(settings, ReceiptTexts::from(*record)),
                                              QStringLiteral("收据 %1 %2").arg(number, name));
    // Only a successful print is counted; on failure the printer's message is shown as it is, not
    // through plainReason.
    if (printed)
        store.recordPrints({receiptId}, stamp, true);
    else
        ctx.prompter->inform(QStringLiteral("收据 %1 已开，没有打印：%2（可在收据列表中补打）").arg(number, printed.message));
}

} // namespace shouju
