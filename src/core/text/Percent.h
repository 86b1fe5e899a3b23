#pragma once

#include "core/text/Money.h"

#include <QString>

#include <array>
#include <compare>
#include <optional>

namespace shouju {

// A percentage to the hundredth (33.33 % is 3333 hundredths), 0 to 100.
class Percent
{
public:
    constexpr Percent() = default;
    static constexpr Percent fromHundredths(int hundredths) { return Percent(hundredths); }
    constexpr int hundredths() const { return m_hundredths; }
    constexpr bool isZero() const { return m_hundredths == 0; }

    // "50", "33.33", "12.5" (a "%" after it allowed); nothing for any other
    // text, more than two decimals or a value beyond 0–100.
    static std::optional<Percent> fromText(QStringView text);
    // "50", "33.33", "12.5": as typed, without the sign.
    QString toText() const;

    // This percentage of an amount, to the fen, half away from zero.
    Money of(Money amount) const;
    // This percentage of each amount, each to the fen, summing to the
    // percentage of their sum: the fen the rounding leaves go to the largest
    // remainders (the first column on a tie).
    std::array<Money, 6> ofEach(const std::array<Money, 6>& amounts) const;

    constexpr auto operator<=>(const Percent&) const = default;

private:
    constexpr explicit Percent(int hundredths) : m_hundredths(hundredths) {}
    int m_hundredths = 0;
};

} // namespace shouju
