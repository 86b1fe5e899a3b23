#include "core/text/NumberText.h"

#include <QRegularExpression>

namespace shouju {

namespace {
const QRegularExpression& numberPattern()
{
    // \z, not $: a line break after the number makes it text, as on a server.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[ \t]*[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?[ \t]*\z)"));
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
