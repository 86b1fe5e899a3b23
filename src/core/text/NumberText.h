#pragma once

#include <QString>

#include <optional>

namespace shouju {

// A "number" of the settings file and of the database's isnumeric: a text that
// parses completely as a decimal number (optional sign, digits, optional point
// and fraction, optional exponent), blanks around it allowed.
bool isNumberText(QStringView text);
std::optional<double> numberValue(QStringView text);

} // namespace shouju
