/*
 * Builds the receipt list's configuration and runs batch printing of a search. receiptListConfig
 * fills a ListScreenConfig with captions, the list definition and callbacks: opening a key sets
 * ctx.currentReceiptId and loads the registered print form, a correction callback does the same
 * for the editor and is handed to the fee report, selection buttons void or reverse, and extra
 * buttons open the book, report, import and day-close screens. printSearch checks the right,
 * gathers the search's layouts, lets the clerk choose printer or PDF, reports progress and
 * cancellation, then logs the action and, for paper only, records print counts. Every callback
 * captures ctx and screens by reference, so both must outlive the list screen.
 */
#include "screens/receipts/ReceiptListScreen.h"

#include "ui/ReportOutput.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/print/BatchReceipts.h"
#include "core/print/ReceiptRenderer.h"
#include "core/reports/SearchExport.h"
#include "core/stores/ActivityLog.h"
#include "core/stores/ReceiptList.h"
#include "core/stores/ReceiptStore.h"
#include "screens/receipts/DayCloseScreen.h"
#include "screens/receipts/FeeReportScreen.h"
#include "screens/receipts/PaymentImportDialog.h"
#include "screens/receipts/ReceiptActions.h"
#include "screens/receipts/ReceiptBooksScreen.h"
#include "screens/receipts/ReceiptEditor.h"
#include "core/print/PrintCalibration.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "ui/Permission.h"
#include "ui/ScreenHelpers.h"
#include "ui/ScreenRegistry.h"

namespace shouju {

void printSearch(AppContext& ctx, const QString& idText, const QString& key)
{
    // The right is checked before any database work, so a refused clerk gets no search and no
    // question.
    if (!permitted(ctx, Right::PrintReceipts, QStringLiteral("批量打印收据")))
        return;
    Failure failure;
    const std::vector<ReceiptLayout> layouts = searchLayouts(ctx.databasePath, ctx.settingsPath, idText, key, &failure);
    Prompter& prompter = *ctx.prompter;
    // The failure is checked before the count, so a search that failed is never reported as an
    // empty one.
    if (failure.number != ErrNone) {
        prompter.inform(QStringLiteral("没有打印：") + plainReason(failure.description));
        return;
    }
    const int count = int(layouts.size());
    if (count == 0) {
        prompter.inform(QStringLiteral("这次查找没有收据。"));
        return;
    }
    const QString label = QStringLiteral("正在输出收据……");
    int pages = 0;
    bool cancelled = false;
    // Each page done updates pages and asks the prompter whether to go on; returning false makes
    // the printer or exporter stop, and cancelled is kept for the message afterwards. Example: a
    // cancel at page 7 of 20 leaves pages 7 and cancelled true, giving "做到第 7 张，共 20 张".
    const PageProgress progress = [&](int done) {
        pages = done;
        cancelled = !prompter.progress(label, done, count);
        return !cancelled;
    };
    Status done;
    QString action;
    QString pdfPath;
    // Yes prints, No leads to a second question for PDF, and No again leaves with no output and no
    // log line. The question names the receipt printer from the settings, or the default printer
    // when that name is empty.
    if (prompter.askYesNo(QStringLiteral("批量打印"),
                          QStringLiteral("这次查找共有 %1 张收据。\n\n全部打印到%2吗？"
                                         "（选“否”可以改为存成一个 PDF 文件）")
                              .arg(count)
                              .arg(receiptPrinterName(ctx.settingsPath).isEmpty()
                                       ? QStringLiteral("默认打印机")
                                       : QStringLiteral("收据打印机 ") + receiptPrinterName(ctx.settingsPath)))) {
        // With no printer object the function returns without a word, after the clerk has already
        // said yes.
        if (!ctx.printer)
            return;
        action = QStringLiteral("打印收据");
        done = ctx.printer->printMany(layouts, QStringLiteral("收据 %1 张").arg(count), progress);
    } else if (prompter.askYesNo(QStringLiteral("批量打印"),
                                 QStringLiteral("把这 %1 张收据存成一个 PDF 文件吗？（按表单原来的位置，不用打印校准）").arg(count))) {
        const QString path = chooseOutputFile(ctx, QStringLiteral("存为PDF"), QStringLiteral("收据_%1张.pdf").arg(count),
                                                     QStringLiteral("PDF 文件 (*.pdf)"));
        if (path.isEmpty())
            return;
        action = QStringLiteral("导出PDF");
        done = exportReceiptsPdf(layouts, path, progress);
        pdfPath = path;
    } else {
        return;
    }
    // The progress is brought to its full count whatever the outcome, before any message is shown.
    prompter.progress(label, count, count);
    // Cancellation is tested before the status, so a cancelled job is reported as cancelled, never
    // as a failure, whatever Status came back.
    if (cancelled) {
        // The clerk's own choice, no failure: said as what became of the job.
        // A cancelled job is withdrawn whole: nothing reaches the printer or the disk.
        prompter.inform(action == QStringLiteral("导出PDF")
                            ? QStringLiteral("已取消（做到第 %1 张，共 %2 张），没有保存 PDF 文件。").arg(pages).arg(count)
                            : QStringLiteral("已取消（做到第 %1 张，共 %2 张），打印任务已撤回，没有打印任何收据。")
                                  .arg(pages)
                                  .arg(count));
        return;
    }
    if (!done) {
        prompter.inform(QStringLiteral("没有全部输出：") + plainReason(done.message));
        return;
    }
    // One stamp serves both the log line and the print counts, so they carry the same time and
    // user.
    const ActivityStamp stamp = activityStamp(ctx.clock->now(), ctx.loggedInUser);
    // One connection for the log line and the print counts: a server's connection costs several round trips.
    Database db(ctx.databasePath);
    const bool opened = db.open(nullptr);
    // If the connection does not open, the activity line is skipped and the store below gets a
    // default QSqlDatabase; any failure of recordPrints then goes to the error log under danList.
    if (opened)
        appendActivity(db.connection(), stamp, {action, 0, QStringLiteral("批量 %1 张").arg(count)}, nullptr);
    // Print counts are recorded only for paper: a PDF export leaves them as they were.
    if (pdfPath.isEmpty()) {
        std::vector<qint64> keys;
        for (const ReceiptLayout& layout : layouts)
            keys.push_back(layout.receiptId);
        ReceiptStore store(opened ? db.connection() : QSqlDatabase());
        if (!store.recordPrints(keys, stamp, false))
            ErrLog(ctx.logPath, QStringLiteral("danList"), store.errors(), ctx.clock->now());
    }
    if (!pdfPath.isEmpty())
        tellSaved(prompter, pdfPath);
}

ListScreenConfig receiptListConfig(AppContext& ctx, ScreenRegistry& screens)
{
    ListScreenConfig config;
    config.objectName = QStringLiteral("danList");
    config.caption = QStringLiteral("管理收据");
    config.keyLabel = QStringLiteral("查找>单号/班级/姓名/日期/学号");
    config.showAllCaption = QStringLiteral("显示前100条");
    config.header = kReceiptListHeader;
    config.definition = &receiptListDefinition();
    config.totalsWithAmount = true;
    config.searchOnLoad = true;
    config.logSearches = true;
    // The id is set before the form is fetched because the form's load reads ctx.currentReceiptId;
    // if the registry has no "showform", nothing is shown but the id has already changed.
    const auto openReceipt = [&ctx, &screens](qint64 key) {
        ctx.currentReceiptId = key;
        auto* form = screens.get<ReceiptPrintForm>(QStringLiteral("showform"));
        if (!form)
            return;
        form->show();
        form->setWindowTitle(QStringLiteral("查看收据"));
        form->load();
        form->raise();
    };
    config.open = openReceipt;
    // A receipt whose amounts no report can read goes straight to the editor.
    const auto correctReceipt = [&ctx, &screens](qint64 key) {
        // Same steps as openReceipt but for the editor registered as "edit", shown non-modal; it
        // is not config.open, only handed to the fee report below.
        ctx.currentReceiptId = key;
        auto* editor = screens.get<ReceiptEditor>(QStringLiteral("edit"));
        if (!editor)
            return;
        showScreen(editor, Qt::NonModal);
        editor->setWindowTitle(QStringLiteral("修改收据"));
        editor->load();
        editor->raise();
    };
    config.batchPrint = [&ctx](const QString& idText, const QString& key) { printSearch(ctx, idText, key); };
    config.exportTo = [&ctx](const QString& idText, const QString& key, const QString& path) {
        return exportReceiptSearch(ctx.databasePath, ctx.settingsPath, idText, key, path);
    };
    // All selected keys go to voidReceiptsAsked, and its result is returned to the list.
    config.selectionButtons.push_back({QStringLiteral("作废"), QStringLiteral("voidReceipt"),
                                       QStringLiteral("作废选中的收据：收据和单号保留，金额不再计入合计"),
                                       [&ctx](const std::vector<qint64>& keys) {
                                           return voidReceiptsAsked(ctx, keys);
                                       }});
    config.selectionButtons.push_back({QStringLiteral("红冲"), QStringLiteral("reverseReceipt"),
                                       QStringLiteral("为选中的收据开一张金额相反的红冲收据"),
                                       [&ctx](const std::vector<qint64>& keys) {
                                           // Reversal takes exactly one key: none or several get a
                                           // message and false. A non-zero result from
                                           // reverseReceiptAsked counts as done.
                                           if (keys.size() != 1) {
                                               ctx.prompter->inform(QStringLiteral("请在列表中只选中一张要红冲的收据。"));
                                               return false;
                                           }
                                           return reverseReceiptAsked(ctx, keys.front()) != 0;
                                       }});
    config.deleteQuestion = [&ctx](const std::vector<qint64>& keys) { return deleteReceiptsQuestion(ctx, keys); };
    config.extraButtons.push_back({QStringLiteral("票据管理"), QStringLiteral("receiptBooksButton"),
                                   QStringLiteral("登记票据本，按本核销每个号码"), [&ctx] {
                                       // Each click makes a new screen with new rather than taking
                                       // one from the registry, so every click opens a fresh
                                       // window.
                                       auto* books = new ReceiptBooksScreen(ctx);
                                       showScreen(books, Qt::NonModal);
                                       books->load();
                                   }});
    config.extraButtons.push_back({QStringLiteral("收费统计"), QStringLiteral("feeReportButton"),
                                   QStringLiteral("按月、按班级或按幼儿统计一段时间收了多少钱"), [&ctx, correctReceipt] {
                                       auto* report = new FeeReportScreen(ctx);
                                       // The report gets its own copy of correctReceipt, captured
                                       // by value, which still refers to ctx and screens by
                                       // reference.
                                       report->setOpenReceipt(correctReceipt);
                                       showScreen(report, Qt::NonModal);
                                       report->runReport();
                                   }});
    config.extraButtons.push_back({QStringLiteral("导入对账单"), QStringLiteral("importPayments"),
                                   QStringLiteral("读入微信、支付宝或银行的对账单，逐笔对上幼儿和应收，确认后开收据"),
                                   [&ctx] {
                                       // The import dialog lives on the stack and runs modally:
                                       // the statement is chosen first, then exec blocks until the
                                       // dialog closes.
                                       PaymentImportDialog dialog(ctx);
                                       dialog.chooseStatement();
                                       dialog.exec();
                                   }});
    config.extraButtons.push_back({QStringLiteral("日结"), QStringLiteral("dayCloseButton"),
                                   QStringLiteral("收费员每天结账：按收款方式合计，清点现金"), [&ctx] {
                                       auto* close = new DayCloseScreen(ctx);
                                       showScreen(close, Qt::NonModal);
                                       close->load();
                                   }});
    return config;
}

} // namespace shouju
