#include "core/text/ReceiptTotal.h"

#include "core/text/Money.h"

#include <QRegularExpression>

namespace shouju {

Money receiptTotal(const QStringList& fees)
{
    Money total;
    for (const QString& fee : fees)
        total += Money::parseLeading(fee);
    return total;
}

bool feeReadsAsAmount(const QString& fee)
{
    const QString text = fee.trimmed();
    if (text.isEmpty())
        return true;
    // The whole text, as every report reads it: "400元" or "4e2" would be one
    // amount in the total and another, or none, elsewhere.
    static const QRegularExpression amount(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    return amount.match(text).hasMatch() && Money::fromDecimalText(text).has_value();
}

QString receiptTotalText(const QStringList& fees)
{
    return receiptTotal(fees).toText();
}

} // namespace shouju
