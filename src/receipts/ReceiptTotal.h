#pragma once

#include "common/Money.h"

#include <QStringList>

namespace shouju {

// The receipt's total: the exact sum of the number at the start of each fee
// text (an empty fee or one of letters counts 0, "12元" counts 12).
Money receiptTotal(const QStringList& fees);

// The total as the editor shows it: "301", "0.75", "0" when every fee is empty.
QString receiptTotalText(const QStringList& fees);

} // namespace shouju
