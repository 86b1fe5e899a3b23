#pragma once

#include "core/print/ReceiptRenderer.h"

namespace shouju {

// Prints on the system's default printer, without a dialog.
class SystemReceiptPrinter final : public ReceiptPrinter
{
public:
    Status print(const ReceiptLayout& layout, const QString& documentName) override;
    Status printMany(const std::vector<ReceiptLayout>& layouts, const QString& documentName,
                     const PageProgress& progress) override;
    Status printDocument(const QString& documentName,
                         const std::function<bool(QPagedPaintDevice&)>& render) override;
};

} // namespace shouju
