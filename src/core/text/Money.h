#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace shouju {

// An exact amount of yuan, held in fen. Never goes through double.
class Money
{
public:
    constexpr Money() = default;
    static constexpr Money fromFen(std::int64_t fen) { return Money(fen); }
    constexpr std::int64_t fen() const { return m_fen; }

    // The number at the start of a trimmed text, as a fee box is read: "12元" is
    // 12, "100.5" is 100.50, a text that does not start with a number is 0. More
    // than two decimals round half away from zero. A number too large saturates.
    static Money parseLeading(QStringView text);

    // A whole decimal text (sign, digits, point, fraction, exponent, blanks
    // around), rounded half away from zero to the fen; nothing when the text is
    // not a number or the amount does not fit.
    static std::optional<Money> fromDecimalText(QStringView text);

    // "300" for a whole amount, "300.50" for any other, "-12.50" below zero.
    QString toText() const;
    // Always with the fen: "300.00", for columns of figures.
    QString toFixedText() const;

    Money operator+(Money other) const;
    Money& operator+=(Money other) { return *this = *this + other; }
    // Saturating, as the sum is.
    Money operator-(Money other) const;
    constexpr auto operator<=>(const Money&) const = default;

private:
    QString text(bool fixed) const;
    constexpr explicit Money(std::int64_t fen) : m_fen(fen) {}
    std::int64_t m_fen = 0;
};

} // namespace shouju
