#include "ui/SystemReceiptPrinter.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace shouju {

Status SystemReceiptPrinter::print(const ReceiptLayout& layout, const QString& documentName)
{
    return printMany({layout}, documentName, {});
}

Status SystemReceiptPrinter::printMany(const std::vector<ReceiptLayout>& layouts, const QString& documentName,
                                       const PageProgress& progress)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return Status::failure(ErrFileAccess, QStringLiteral("没有默认打印机"));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(documentName);
    // The page's origin is the top-left of its printable area: the printer's
    // own minimum margins, none of Qt's default ones on top (the layout adds
    // the office's margins itself).
    printer.setFullPage(false);
    const QPageLayout page = printer.pageLayout();
    printer.setPageMargins(page.minimumMargins(), page.units());
    printer.setCopyCount(1);
    if (!renderReceiptPages(printer, layouts, progress)) {
        if (printer.printerState() != QPrinter::Error)
            printer.abort();
        return Status::failure(ErrFileAccess,
                               QStringLiteral("打印机 %1 没有接受打印任务").arg(info.printerName()));
    }
    if (printer.printerState() == QPrinter::Error)
        return Status::failure(ErrFileAccess,
                               QStringLiteral("打印机 %1 没有接受打印任务").arg(info.printerName()));
    return Status::success();
}

Status SystemReceiptPrinter::printDocument(const QString& documentName,
                                           const std::function<bool(QPagedPaintDevice&)>& render)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return Status::failure(ErrFileAccess, QStringLiteral("没有默认打印机"));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(documentName);
    printer.setCopyCount(1);
    if (!render(printer) || printer.printerState() == QPrinter::Error) {
        if (printer.printerState() != QPrinter::Error)
            printer.abort();
        return Status::failure(ErrFileAccess,
                               QStringLiteral("打印机 %1 没有接受打印任务").arg(info.printerName()));
    }
    return Status::success();
}

} // namespace shouju
