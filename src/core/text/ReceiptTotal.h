#pragma once

#include "core/text/Money.h"

#include <QStringList>

namespace shouju {

// The receipt's total: the exact sum of the number at the start of each fee
// text (an empty fee or one of letters counts 0, "12元" counts 12).
Money receiptTotal(const QStringList& fees);

// Whether the total reads this fee as the amount it shows: an empty fee, or
// one that starts with a number. A fee with a thousands separator ("1,200"
// would count 1) or of words only ("三百" would count 0) does not.
bool feeReadsAsAmount(const QString& fee);

// The total as the editor shows it: "301", "0.75", "0" when every fee is empty.
QString receiptTotalText(const QStringList& fees);

} // namespace shouju
