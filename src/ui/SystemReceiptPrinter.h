#pragma once

#include "core/print/ReceiptRenderer.h"

#include <functional>

namespace shouju {

// Prints without a dialog: receipts on the office's receipt printer (the
// system's default unless the settings name one), placed as that printer's
// calibration says; reports on the default printer.
class SystemReceiptPrinter final : public ReceiptPrinter
{
public:
    // settingsPath names the settings file at each print (the data folder may change); none: the default printer as it is.
    explicit SystemReceiptPrinter(std::function<QString()> settingsPath = {});

    Status print(const ReceiptLayout& layout, const QString& documentName) override;
    Status printMany(const std::vector<ReceiptLayout>& layouts, const QString& documentName,
                     const PageProgress& progress) override;
    Status printDocument(const QString& documentName,
                         const std::function<bool(QPagedPaintDevice&)>& render) override;
    Status printTestSheet(const QString& printerName, const PrintCalibration& calibration) override;

private:
    QString settingsPath() const;

    std::function<QString()> m_settingsPath;
};

} // namespace shouju
