/*
 * Sends a receipt layout straight to the system's default printer at high resolution, with no
 * dialog. It fails when no default printer exists or when the job is refused.
 */
#include "receipts/SystemReceiptPrinter.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace shouju {

Status SystemReceiptPrinter::print(const ReceiptLayout& layout, const QString& documentName)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return Status::failure(ErrFileAccess, QStringLiteral("没有默认打印机"));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(documentName);
    printer.setFullPage(false); // the page's origin is the top-left of its printable area
    printer.setCopyCount(1);
    // A false result from the renderer and the printer's Error state both count as a refused job,
    // and the message names the printer.
    if (!renderReceiptPage(printer, layout) || printer.printerState() == QPrinter::Error)
        return Status::failure(ErrFileAccess,
                               QStringLiteral("打印机 %1 没有接受打印任务").arg(info.printerName()));
    return Status::success();
}

} // namespace shouju
