#pragma once

#include "core/base/Result.h"
#include "core/print/ReceiptLayout.h"

#include <vector>

namespace shouju {

// Every receipt of a receipt-list search (ID text, key), in the list's order,
// laid out exactly as the print form lays it out.
// The receipts of these keys, in this order, as they print.
std::vector<ReceiptLayout> receiptLayouts(const QString& databasePath, const QString& settingsPath,
                                          const std::vector<qint64>& keys, Failure* failure);

std::vector<ReceiptLayout> searchLayouts(const QString& databasePath, const QString& settingsPath,
                                         const QString& idText, const QString& key, Failure* failure);

} // namespace shouju
