/*
 * Recognises decimal number text (an optional sign, digits with an optional point, an optional
 * exponent, and spaces or tabs around it) and converts only text that matches into a double.
 */
#include "common/NumberText.h"

#include <QRegularExpression>

namespace shouju {

namespace {
const QRegularExpression& numberPattern()
{
    // The pattern is built once, on first use. Text such as '1.', '.5' and '-2e3' matches, while
    // '.', 'e5' and text with no digit do not.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[ \t]*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?[ \t]*$)"));
    return pattern;
}
} // namespace

bool isNumberText(QStringView text)
{
    return numberPattern().match(text.toString()).hasMatch();
}

std::optional<double> numberValue(QStringView text)
{
    if (!isNumberText(text))
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace shouju
