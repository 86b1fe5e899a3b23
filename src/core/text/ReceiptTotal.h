#pragma once

#include "core/text/Money.h"

#include <QStringList>

namespace shouju {

// The receipt's total: the exact sum of the number at the start of each fee
// text (an empty fee or one of letters counts 0, "12元" counts 12).
Money receiptTotal(const QStringList& fees);

// Whether a fee may be saved: empty, or a plain amount every report reads the
// same way ("1200", "1200.50", "-60"). A thousands separator ("1,200"), words
// ("三百"), a unit ("12元") or an exponent ("4e2") is not one.
bool feeReadsAsAmount(const QString& fee);

// The total as the editor shows it: "301", "0.75", "0" when every fee is empty.
QString receiptTotalText(const QStringList& fees);

} // namespace shouju
