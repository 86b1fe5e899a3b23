#pragma once

#include "core/base/Result.h"
#include "core/print/PrintCalibration.h"
#include "core/print/ReceiptLayout.h"

#include <QImage>
#include <QPagedPaintDevice>

#include <functional>
#include <vector>

class QPainter;
class QPaintDevice;

namespace shouju {

// Paints the receipt block; the painter works in twips with its origin at the block's top-left.
void paintReceiptBlock(QPainter& painter, const ReceiptLayout& layout, const QPaintDevice& device);

// Paints the client area (blank paper with the block at its margins) onto a
// device at its physical size: one twip is one twip on the device. False when
// the device cannot be painted on.
bool renderReceiptPage(QPaintDevice& device, const ReceiptLayout& layout, const PrintCalibration& calibration = {});

// The client area as a white picture at the given dots per inch.
QImage renderReceiptImage(const ReceiptLayout& layout, int dotsPerInch);

// The same page as a PDF file on A4 paper.
Status exportReceiptPdf(const ReceiptLayout& layout, const QString& path);

// Called after each page with the pages done; false stops (the output is then given up).
using PageProgress = std::function<bool(int done)>;

// One receipt per page, each exactly as the single page, onto a device of pages;
// on paper, moved and scaled as the printer's calibration says.
// False when painting failed or progress stopped it.
bool renderReceiptPages(QPagedPaintDevice& device, const std::vector<ReceiptLayout>& layouts,
                        const PageProgress& progress, const PrintCalibration& calibration = {});

// Several receipts into one PDF file, one per A4 page; nothing is left when it fails or stops.
Status exportReceiptsPdf(const std::vector<ReceiptLayout>& layouts, const QString& path,
                         const PageProgress& progress);

// What prints a receipt: the default printer in the program, a fake in tests.
class ReceiptPrinter
{
public:
    virtual ~ReceiptPrinter() = default;
    virtual Status print(const ReceiptLayout& layout, const QString& documentName) = 0;
    // Several receipts as one job, one per page.
    virtual Status printMany(const std::vector<ReceiptLayout>& layouts, const QString& documentName,
                             const PageProgress& progress)
    {
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            if (const Status printed = print(layouts[i], documentName); !printed)
                return printed;
            if (progress && !progress(int(i + 1)))
                return Status::failure(ErrNone, QStringLiteral("cancelled"));
        }
        return Status::success();
    }
    // The calibration sheet on the named printer, as calibration places it.
    virtual Status printTestSheet(const QString& printerName, const PrintCalibration& calibration)
    {
        (void)printerName;
        (void)calibration;
        return Status::failure(ErrFileAccess, QStringLiteral("没有打印机"));
    }
    // A document that lays out its own pages (a report): render sets the
    // device's paper and paints every page.
    virtual Status printDocument(const QString& documentName, const std::function<bool(QPagedPaintDevice&)>& render)
    {
        (void)documentName;
        (void)render;
        return Status::failure(ErrFileAccess, QStringLiteral("没有打印机"));
    }
};

} // namespace shouju
