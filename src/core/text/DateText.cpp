/*
 * Reads and writes dates the way the office types and prints them, and maps days to school terms.
 * parseDateText tries a year-and-month form first, then a full date with an optional time.
 * parseDayText tries the fixed yyyy-MM-dd layout by hand and falls back to parseDateText for
 * anything else. FormatDateTimeText accepts a date-time, a date or text that parseDateText reads,
 * then prints one of six styles. A term is worked out from the month alone, and a term key is
 * turned back into its term through termOf.
 */
#include "core/text/DateText.h"

#include <QRegularExpression>

namespace shouju {

namespace {

// A typed year as the office's old program read it: two digits are 2000-2029
// for 00-29 and 1930-1999 for 30-99.
int fullYear(const QString& digits)
{
    // Years of three or four digits are taken as typed, so "124" is year 124, while "24" is 2024
    // and "95" is 1995.
    const int year = digits.toInt();
    if (digits.size() > 2)
        return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

} // namespace

std::optional<QDateTime> parseDateText(const QString& text)
{
    // The separator is captured, and \2 requires the same one twice, so 2024-3/5 is refused. A
    // time needs whitespace before it, and any missing time part becomes 0.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{1,4})\s*(?:([-/.])\s*(\d{1,2})\s*\2\s*(\d{1,2})|年\s*(\d{1,2})\s*月\s*(\d{1,2})\s*日)\s*)"
        R"((?:\s(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    // Year and month alone ("2024-3", "2024年3月") mean the month's first day.
    static const QRegularExpression yearMonth(
        QStringLiteral(R"(^\s*(\d{1,4})\s*(?:[-/.]\s*(\d{1,2})|年\s*(\d{1,2})\s*月)\s*$)"));
    if (const QRegularExpressionMatch m = yearMonth.match(text); m.hasMatch()) {
        // A first part that could be a month is no year ("3-5" is not March of year 3).
        if (m.captured(1).size() <= 2 && m.captured(1).toInt() <= 12)
            return std::nullopt;
        const QDate date(fullYear(m.captured(1)), (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)).toInt(),
                         1);
        // A month of 0 or 13 makes the date invalid, which gives nothing.
        return date.isValid() ? std::optional(QDateTime(date, QTime(0, 0))) : std::nullopt;
    }
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const bool separated = !m.captured(2).isEmpty();
    const QDate date(fullYear(m.captured(1)), (separated ? m.captured(3) : m.captured(5)).toInt(),
                     (separated ? m.captured(4) : m.captured(6)).toInt());
    const QTime time(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(9).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

std::optional<QDate> parseDayText(const QString& text)
{
    const auto digits = [&text](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            // isDigit alone would accept non-ASCII digits; the check against '9' keeps only 0-9.
            // Any other character sends the text on to parseDateText.
            if (!text[i].isDigit() || text[i].unicode() > u'9')
                return -1;
            value = value * 10 + (text[i].unicode() - u'0');
        }
        return value;
    };
    if (text.size() == 10 && text[4] == u'-' && text[7] == u'-') {
        const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
        if (year >= 0 && month >= 0 && day >= 0) {
            const QDate date(year, month, day);
            // A well-formed but impossible day such as 2024-02-30 gives nothing right here,
            // without trying the general pattern.
            return date.isValid() ? std::optional(date) : std::nullopt;
        }
    }
    if (const auto when = parseDateText(text))
        return when->date();
    return std::nullopt;
}

QString FormatDateTimeText(const QVariant& value, int style)
{
    QDateTime moment;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        moment = value.toDateTime();
        break;
    case QMetaType::QDate:
        moment = QDateTime(value.toDate(), QTime(0, 0));
        break;
    case QMetaType::QString:
        if (const auto parsed = parseDateText(value.toString()))
            moment = *parsed;
        break;
    default:
        break;
    }
    // Text that does not parse, any other value type, or an invalid date gives empty text whatever
    // the style.
    if (!moment.isValid())
        return {};
    const QDate d = moment.date();
    const QTime t = moment.time();
    // The year is not padded, so year 800 prints as 800.
    const QString year = QString::number(d.year());
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    switch (style) {
    case 1:
        return year + u'-' + two(d.month()) + u'-' + two(d.day()) + u' ' + two(t.hour()) + u':' +
               two(t.minute()) + u':' + two(t.second());
    case 2:
        return year + u'-' + two(d.month()) + u'-' + two(d.day());
    case 3:
        return two(t.hour()) + u':' + two(t.minute()) + u':' + two(t.second());
    case 4:
        return year + u'年' + two(d.month()) + u'月' + two(d.day()) + u'日';
    case 5:
        return year + two(d.month()) + two(d.day());
    case 6:
        return year + two(d.month()) + two(d.day()) + two(t.hour()) + two(t.minute()) + two(t.second());
    default:
        return {};
    }
}

Term termOf(QDate day)
{
    // January belongs to the autumn term of the year before: 2026-01-15 gives 2025-09-01 to
    // 2026-01-31, keyed "2025-秋".
    if (day.month() >= 2 && day.month() <= 8)
        return {QDate(day.year(), 2, 1), QDate(day.year(), 8, 31), QStringLiteral("%1-春").arg(day.year())};
    const int year = day.month() >= 9 ? day.year() : day.year() - 1;
    return {QDate(year, 9, 1), QDate(year + 1, 1, 31), QStringLiteral("%1-秋").arg(year)};
}

std::optional<Term> termOfKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    bool read = false;
    const int year = trimmed.left(4).toInt(&read);
    // Only a six-character key passes: a year of at least 1900 in the first four characters, then
    // a hyphen. A last character other than 春 or 秋 gives nothing.
    if (!read || trimmed.size() != 6 || trimmed[4] != u'-' || year < 1900)
        return std::nullopt;
    if (trimmed.endsWith(u'春'))
        return termOf(QDate(year, 2, 1));
    if (trimmed.endsWith(u'秋'))
        return termOf(QDate(year, 9, 1));
    return std::nullopt;
}

} // namespace shouju
