#pragma once

#include "receipts/ReceiptRenderer.h"

namespace shouju {

// Prints on the system's default printer, without a dialog.
class SystemReceiptPrinter final : public ReceiptPrinter
{
public:
    Status print(const ReceiptLayout& layout, const QString& documentName) override;
};

} // namespace shouju
