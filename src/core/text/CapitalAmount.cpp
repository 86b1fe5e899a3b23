#include "core/text/CapitalAmount.h"

#include <QLocale>

#include <cmath>
#include <cstdint>
#include <limits>

namespace shouju {

namespace {
const QString kUnits = QStringLiteral("分角元拾佰仟万拾佰仟亿拾佰仟");
const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
constexpr std::int64_t kLimitFen = 99999999999999; // 999999999999.99
} // namespace

QString CapitalAmount(Money amount)
{
    const std::int64_t fen = amount.fen();
    if (fen > kLimitFen || fen < -kLimitFen)
        return kCapitalRefusal;
    const bool negative = fen < 0;
    // At least three digits: 0 is written "000" (零元 零角零分 before the tail goes).
    const QString digits = QStringLiteral("%1").arg(negative ? -fen : fen, 3, 10, QLatin1Char('0'));
    QString result;
    const qsizetype n = digits.size();
    for (qsizetype i = 1; i <= n; ++i) {
        const QChar unit = kUnits[i - 1];
        QString position = kDigits[digits[n - i].unicode() - u'0'];
        position += unit;
        if (unit == QChar(u'元'))
            position += QLatin1Char(' ');
        result.prepend(position);
    }
    if (negative)
        result.prepend(QStringLiteral("负"));
    result.remove(QStringLiteral(" 零角零分"));
    return result;
}

QString CapitalAmount(double amount)
{
    if (!std::isfinite(amount))
        return kCapitalRefusal;
    const auto exact = Money::fromDecimalText(QString::number(amount, 'g', QLocale::FloatingPointShortest));
    if (!exact)
        return kCapitalRefusal;
    return CapitalAmount(*exact);
}

} // namespace shouju
