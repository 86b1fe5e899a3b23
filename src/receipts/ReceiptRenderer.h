#pragma once

#include "common/Result.h"
#include "receipts/ReceiptLayout.h"

#include <QImage>

class QPainter;
class QPaintDevice;

namespace shouju {

// Paints the receipt block; the painter works in twips with its origin at the block's top-left.
void paintReceiptBlock(QPainter& painter, const ReceiptLayout& layout, const QPaintDevice& device);

// Paints the client area (blank paper with the block at its margins) onto a
// device at its physical size: one twip is one twip on the device. False when
// the device cannot be painted on.
bool renderReceiptPage(QPaintDevice& device, const ReceiptLayout& layout);

// The client area as a white picture at the given dots per inch.
QImage renderReceiptImage(const ReceiptLayout& layout, int dotsPerInch);

// The same page as a PDF file on A4 paper.
Status exportReceiptPdf(const ReceiptLayout& layout, const QString& path);

// What prints a receipt: the default printer in the program, a fake in tests.
class ReceiptPrinter
{
public:
    virtual ~ReceiptPrinter() = default;
    virtual Status print(const ReceiptLayout& layout, const QString& documentName) = 0;
};

} // namespace shouju
