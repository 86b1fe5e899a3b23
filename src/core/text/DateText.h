#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace shouju {

// Reads a date as the office types it: 2024-3-5, 2024-03-05, 2024/3/5,
// 2024.3.5 or 2024年3月5日, optionally followed by a time h:m[:s].
std::optional<QDateTime> parseDateText(const QString& text);
// The day of such a text; the program's own "2026-03-05" is read without the
// general pattern, which costs more than the rest of a long export's row.
std::optional<QDate> parseDayText(const QString& text);

// Styles: 1 "2026-03-05 09:04:07", 2 "2026-03-05", 3 "09:04:07", 4 "2026年03月05日",
// 5 "20260305", 6 "20260305090407"; anything that is not a date, or another style, gives "".
QString FormatDateTimeText(const QVariant& value, int style);

// A school term: 1 February to 31 August (春) or 1 September to 31 January (秋),
// keyed by the year it starts in: "2026-春", "2026-秋".
struct Term
{
    QDate first;
    QDate last;
    QString key;
};
Term termOf(QDate day);
// The term of a key; nothing when the text is no term key.
std::optional<Term> termOfKey(const QString& key);

} // namespace shouju
