/*
 * Counts a numeric text up by one: pure ASCII digit texts are incremented digit by digit with
 * carry, any other form goes through double, and the result is padded with leading zeros to the
 * input's width.
 */
#include "core/text/TextUtil.h"

#include <algorithm>
#include <cmath>

namespace shouju {

QString nextNumberText(const QString& candidate)
{
    const qsizetype width = candidate.size();
    QString result;
    const bool digitsOnly =
        !candidate.isEmpty() && std::all_of(candidate.begin(), candidate.end(),
                                            [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    if (digitsOnly) {
        result = candidate;
        qsizetype i = result.size() - 1;
        // Trailing nines become zeros and the first other digit goes up one: "00099" gives
        // "00100"; all nines ("999") get a leading "1".
        while (i >= 0 && result[i] == QLatin1Char('9'))
            result[i--] = QLatin1Char('0');
        if (i >= 0)
            result[i] = QChar(result[i].unicode() + 1);
        else
            result.prepend(QLatin1Char('1'));
        while (result.size() > 1 && result[0] == QLatin1Char('0'))
            result.remove(0, 1);
    } else {
        bool ok = false;
        const double value = candidate.trimmed().toDouble(&ok);
        const double next = value + 1;
        // next <= value catches a +1 lost to double precision, as for 1e16; a text that is not a
        // number also yields empty.
        if (!ok || !std::isfinite(next) || next <= value)
            return {};
        // Up to 15 significant digits: "1.5" gives "2.5".
        result = QString::number(next, 'g', 15);
    }
    if (result.size() < width)
        result.prepend(QString(width - result.size(), QLatin1Char('0')));
    return result;
}

} // namespace shouju
