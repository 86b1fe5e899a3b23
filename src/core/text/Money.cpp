#include "core/text/Money.h"

#include <limits>
#include <string>

namespace shouju {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// digits × 10^(exponent) rounded half away from zero to hundredths; nothing on overflow.
std::optional<std::int64_t> fenOf(const std::string& digits, qsizetype pointPos)
{
    // pointPos: how many of the digits stand before the decimal point (may be
    // negative or beyond the end).
    const qsizetype keep = pointPos + 2; // digits that make whole fen
    std::int64_t fen = 0;
    for (qsizetype i = 0; i < keep; ++i) {
        const int d = i < qsizetype(digits.size()) ? digits[std::size_t(i)] - '0' : 0;
        if (fen > (kMax - d) / 10)
            return std::nullopt;
        fen = fen * 10 + d;
    }
    if (keep >= 0 && keep < qsizetype(digits.size()) && digits[std::size_t(keep)] >= '5') {
        if (fen == kMax)
            return std::nullopt;
        ++fen;
    }
    return fen;
}

// The sign, digits and decimal point at the start of t; i ends after them.
struct Mantissa
{
    bool negative = false;
    std::string digits;     // integer and fraction digits, without the point (ASCII: cheap to grow)
    qsizetype pointPos = 0; // how many of the digits stand before the point
};

Mantissa readMantissa(QStringView t, qsizetype& i)
{
    Mantissa m;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        m.negative = t[i++] == QLatin1Char('-');
    while (i < t.size() && isDigit(t[i]))
        m.digits += char(t[i++].unicode());
    m.pointPos = qsizetype(m.digits.size());
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < t.size() && isDigit(t[i]))
            m.digits += char(t[i++].unicode());
    }
    return m;
}

} // namespace

Money Money::parseLeading(QStringView text)
{
    qsizetype i = 0;
    const Mantissa m = readMantissa(text.trimmed(), i);
    const std::int64_t fen = fenOf(m.digits, m.pointPos).value_or(kMax);
    return Money(m.negative ? -fen : fen);
}

std::optional<Money> Money::fromDecimalText(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    auto [negative, digits, pointPos] = readMantissa(t, i);
    if (digits.empty())
        return std::nullopt;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
            expNegative = t[i++] == QLatin1Char('-');
        if (i >= t.size() || !isDigit(t[i]))
            return std::nullopt;
        qsizetype exponent = 0;
        while (i < t.size() && isDigit(t[i])) {
            exponent = std::min<qsizetype>(exponent * 10 + (t[i++].unicode() - u'0'), 100000);
        }
        pointPos += expNegative ? -exponent : exponent;
    }
    if (i != t.size())
        return std::nullopt;
    // Leading zeros would count against the overflow check of long exponents.
    while (!digits.empty() && digits.front() == '0' && pointPos > 0) {
        digits.erase(0, 1);
        --pointPos;
    }
    const auto fen = fenOf(digits, pointPos);
    if (!fen)
        return std::nullopt;
    return Money(negative ? -*fen : *fen);
}

QString Money::toText() const
{
    return text(false);
}

QString Money::toFixedText() const
{
    return text(true);
}

QString Money::text(bool fixed) const
{
    const bool negative = m_fen < 0;
    // Magnitude as unsigned so that the lowest value does not overflow.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(m_fen) : static_cast<std::uint64_t>(m_fen);
    QString text = QString::number(magnitude / 100);
    if (fixed || magnitude % 100 != 0)
        text += QStringLiteral(".%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

Money Money::operator+(Money other) const
{
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    if (other.m_fen > 0 && m_fen > kMax - other.m_fen)
        return Money(kMax);
    if (other.m_fen < 0 && m_fen < kMin - other.m_fen)
        return Money(kMin);
    return Money(m_fen + other.m_fen);
}

Money Money::operator-(Money other) const
{
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    if (other.m_fen == kMin)
        return *this + Money(kMax) + Money(1);
    return *this + Money(-other.m_fen);
}

} // namespace shouju
