#pragma once

#include <QString>

namespace shouju {

// Drops the blanks (U+0020 only) around a text, as the office's typed values are trimmed.
inline QString trimBlanks(QStringView text);

// The same, sharing the text itself when there is nothing to drop (no copy on long lists).
inline QString trimBlanks(const QString& text)
{
    if (text.isEmpty() || (text.front() != QLatin1Char(' ') && text.back() != QLatin1Char(' ')))
        return text;
    return trimBlanks(QStringView(text));
}

inline QString trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// A typed text as it may reach the database: a NUL character (pasted from
// elsewhere) would end the text early inside SQLite's pattern matching.
inline QString withoutNul(QString text)
{
    text.remove(QChar(u'\0'));
    return text;
}

// The next number after a numeric text, zero-padded to the text's width:
// "00017" gives "00018", "00099" "00100", "99999" "100000". Digit texts of any
// length are counted exactly; other numeric forms ("1.5", "-3") go through double.
// Empty when no greater number can be formed.
QString nextNumberText(const QString& candidate);

} // namespace shouju
