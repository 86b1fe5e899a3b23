/*
 * Sums the amount at the start of each fee text into one Money total and renders that total as
 * text.
 */
#include "receipts/ReceiptTotal.h"

namespace shouju {

Money receiptTotal(const QStringList& fees)
{
    Money total;
    for (const QString& fee : fees)
        total += Money::parseLeading(fee);
    return total;
}

QString receiptTotalText(const QStringList& fees)
{
    return receiptTotal(fees).toText();
}

} // namespace shouju
