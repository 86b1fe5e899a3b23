/*
 * Sends a finished PrintedTable either to the context's printer or to a PDF file the clerk picks.
 * Both functions tell the clerk a failure through the prompter in plain words and return whether
 * the output was made.
 */
#include "app/ReportOutput.h"

#include "common/ScreenHelpers.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "data/PlainReason.h"
#include "receipts/ReceiptRenderer.h"

namespace shouju {

bool printReport(AppContext& ctx, const PrintedTable& document, const QString& documentName)
{
    // With no printer set, this returns false without telling the clerk anything.
    if (!ctx.printer)
        return false;
    // The printer calls this lambda with its paint device, and it sets up the report page before
    // rendering every table page onto it.
    const Status printed = ctx.printer->printDocument(documentName, [&document](QPagedPaintDevice& device) {
        setReportPage(device);
        return renderTablePages(device, document);
    });
    if (!printed)
        ctx.prompter->inform(QStringLiteral("没有打印：") + plainReason(printed.message));
    return printed.ok;
}

bool saveReportPdf(AppContext& ctx, const PrintedTable& document, const QString& suggestedName)
{
    const QString path =
        ctx.prompter->chooseSaveFile(QStringLiteral("存为PDF"), suggestedName, QStringLiteral("PDF 文件 (*.pdf)"));
    // An empty path means the clerk cancelled, so nothing is written and nothing is said.
    if (path.isEmpty())
        return false;
    const Status saved = saveTablePdf(document, path);
    if (!saved)
        ctx.prompter->inform(QStringLiteral("没有存好：") + plainReason(saved.message));
    else
        tellSaved(*ctx.prompter, path);
    return saved.ok;
}

} // namespace shouju
