/*
 * Parses a percentage into hundredths, prints it back, and applies it to Money amounts with
 * rounding half away from zero; ofEach splits six amounts so their rounded shares add up to the
 * rounded share of their sum.
 */
#include "core/text/Percent.h"

#include <QRegularExpression>

#include <algorithm>
#include <numeric>

namespace shouju {

namespace {

// 10000 hundredths make 100 %.
constexpr std::int64_t kWhole = 10000; // hundredths of a percent in the whole

// amount × hundredths / kWhole, half away from zero.
std::int64_t scaled(std::int64_t fen, int hundredths)
{
    // 333 fen at 5000 gives 1665000, and (1665000 + 5000) / 10000 = 167; for -333 the division
    // truncates toward zero, giving -167.
    const std::int64_t product = fen * hundredths;
    return (product >= 0 ? product + kWhole / 2 : product - kWhole / 2) / kWhole;
}

} // namespace

std::optional<Percent> Percent::fromText(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,3})(?:\\.(\\d{1,2}))?\\s*[%％]?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const int whole = m.captured(1).toInt();
    // "5" pads to "50" and an absent fraction to "00", so "12.5" gives 1250 and "12" gives 1200.
    const QString fraction = m.captured(2).leftJustified(2, u'0');
    const int hundredths = whole * 100 + fraction.toInt();
    // Three digits pass the pattern, so "100.01" (10001) and "999" are turned away here.
    if (hundredths > kWhole)
        return std::nullopt;
    return Percent(hundredths);
}

QString Percent::toText() const
{
    // 1250 gives "12", then ".50", then the trailing zero is chopped: "12.5"; 3333 gives "33.33";
    // 5000 stays "50".
    QString text = QString::number(m_hundredths / 100);
    if (const int fraction = m_hundredths % 100; fraction != 0) {
        text += u'.' + QStringLiteral("%1").arg(fraction, 2, 10, QChar(u'0'));
        if (text.endsWith(u'0'))
            text.chop(1);
    }
    return text;
}

Money Percent::of(Money amount) const
{
    return Money::fromFen(scaled(amount.fen(), m_hundredths));
}

std::array<Money, 6> Percent::ofEach(const std::array<Money, 6>& amounts) const
{
    std::array<Money, 6> shares{};
    std::array<std::int64_t, 6> remainders{};
    Money sum;
    Money given;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        const std::int64_t product = amounts[i].fen() * m_hundredths;
        // Rounded toward zero first; the fen left over are handed out below.
        shares[i] = Money::fromFen(product / kWhole);
        remainders[i] = std::abs(product % kWhole);
        sum += amounts[i];
        given += shares[i];
    }
    // Example: three amounts of 1 fen at 50 % each get 0 with remainder 5000; of(3 fen) is 2, so
    // two fen are handed out, to the first two columns, as the stable sort keeps ties in column
    // order.
    const Money total = of(sum);
    std::array<std::size_t, 6> order{};
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    const std::int64_t step = total >= given ? 1 : -1;
    for (std::size_t k = 0; given != total && k < order.size(); ++k) {
        // A share that divided exactly never takes a handed-out fen.
        if (remainders[order[k]] == 0)
            break;
        shares[order[k]] += Money::fromFen(step);
        given += Money::fromFen(step);
    }
    return shares;
}

} // namespace shouju
