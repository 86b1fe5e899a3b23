/*
 * Writes money amounts in Chinese capital numerals in two styles. Both work on whole fen and
 * return the refusal text beyond 12 integer digits. The classic form gives every position its
 * digit and unit, then drops an all-zero jiao-and-fen tail. The standard form says each run of
 * zeros once, closes 万 and 亿 groups and ends whole yuan with 整. A double is first turned into
 * Money from its shortest decimal text, and the refusal text is returned if that fails.
 */
#include "core/text/CapitalAmount.h"

#include <QLocale>

#include <cmath>
#include <cstdint>
#include <limits>

namespace shouju {

namespace {
const QString kUnits = QStringLiteral("分角元拾佰仟万拾佰仟亿拾佰仟");
const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
// Fourteen fen digits are twelve yuan digits; kUnits holds one unit for each of these positions.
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
    // Position i counts from the right, so digit n-i takes unit i-1. For example, 1234.50 is fen
    // 123450, read as 零分, 伍角, 肆元, and so on up to 壹仟.
    for (qsizetype i = 1; i <= n; ++i) {
        const QChar unit = kUnits[i - 1];
        QString position = kDigits[digits[n - i].unicode() - u'0'];
        position += unit;
        // The space after 元 lets the removal below match only a zero tail right after 元. With a
        // non-zero jiao or fen the space stays in the text, as in 伍角零分.
        if (unit == QChar(u'元'))
            position += QLatin1Char(' ');
        result.prepend(position);
    }
    if (negative)
        result.prepend(QStringLiteral("负"));
    result.remove(QStringLiteral(" 零角零分"));
    return result;
}

QString StandardCapitalAmount(Money amount)
{
    const std::int64_t fen = amount.fen();
    if (fen > kLimitFen || fen < -kLimitFen)
        return kCapitalRefusal;
    const bool negative = fen < 0;
    const std::int64_t all = negative ? -fen : fen;
    const std::int64_t yuan = all / 100;
    const int jiao = int(all / 10 % 10);
    const int cents = int(all % 10);
    const auto digit = [](int d) { return kDigits[d]; };
    QString result;
    if (yuan > 0) {
        // From the highest digit down: a run of zeros is one 零 before the next digit; 万 and 亿 close a
        // group of four that holds a digit.
        const QString digits = QString::number(yuan);
        const QString placeUnits[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
        const QString groupUnits[] = {QString(), QStringLiteral("万"), QStringLiteral("亿")};
        bool zeroPending = false;
        bool groupHas = false;
        // Example for 10005: 壹 at place 4 closes the group with 万. The three zeros leave
        // zeroPending set, and 伍 then writes 零伍, giving 壹万零伍元.
        for (qsizetype i = 0; i < digits.size(); ++i) {
            const qsizetype place = digits.size() - 1 - i;
            const int d = digits[i].unicode() - u'0';
            if (d == 0) {
                zeroPending = !result.isEmpty();
            } else {
                if (zeroPending)
                    result += kDigits[0];
                zeroPending = false;
                result += digit(d) + placeUnits[place % 4];
                groupHas = true;
            }
            // A group of four whose digits are all zero writes no 万, so 100000000 gives 壹亿元.
            if (place % 4 == 0 && place > 0) {
                if (groupHas)
                    result += groupUnits[place / 4];
                groupHas = false;
            }
        }
        result += QStringLiteral("元");
    }
    // Zero jiao and fen end in 整, and an amount of 0 becomes 零元整.
    if (jiao == 0 && cents == 0)
        result += yuan > 0 ? QStringLiteral("整") : QStringLiteral("零元整");
    if (jiao > 0)
        result += digit(jiao) + QStringLiteral("角");
    // A fen after a zero jiao is preceded by 零 only when there are yuan: 10005.06 ends 零陆分, while
    // 0.06 gives just 陆分.
    if (cents > 0)
        result += (jiao == 0 && yuan > 0 ? QString(kDigits[0]) : QString()) + digit(cents) + QStringLiteral("分");
    return negative ? QStringLiteral("负") + result : result;
}

QString CapitalAmount(Money amount, CapitalStyle style)
{
    return style == CapitalStyle::Standard ? StandardCapitalAmount(amount) : CapitalAmount(amount);
}

QString CapitalAmount(double amount)
{
    if (!std::isfinite(amount))
        return kCapitalRefusal;
    // The shortest decimal text keeps the value as typed, so 2.675 is read as 2.675 and not as the
    // binary value just below it.
    const auto exact = Money::fromDecimalText(QString::number(amount, 'g', QLocale::FloatingPointShortest));
    if (!exact)
        return kCapitalRefusal;
    return CapitalAmount(*exact);
}

} // namespace shouju
