#include "core/text/ReceiptTotal.h"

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
    if (text.contains(u',') || text.contains(u'，'))
        return false;
    static const QRegularExpression leadingNumber(QStringLiteral("^[+-]?([0-9]|\\.[0-9])"));
    return leadingNumber.match(text).hasMatch();
}

QString receiptTotalText(const QStringList& fees)
{
    return receiptTotal(fees).toText();
}

} // namespace shouju
