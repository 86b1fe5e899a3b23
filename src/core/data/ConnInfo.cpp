#include "core/data/ConnInfo.h"

namespace shouju {

std::optional<ConnInfo> parseConnInfo(const QString& text, QString* error)
{
    ConnInfo pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipBlanks = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        const qsizetype keyStart = i;
        while (i < n && !text[i].isSpace() && text[i] != u'=')
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        skipBlanks();
        if (key.isEmpty() || i >= n || text[i] != u'=') {
            *error = QStringLiteral("“%1”后面缺少“=”").arg(key.isEmpty() ? text.mid(keyStart, 10) : key);
            return std::nullopt;
        }
        ++i;
        skipBlanks();
        QString value;
        if (i < n && text[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'\\' && i + 1 < n) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == u'\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed) {
                *error = QStringLiteral("“%1”的值少了结尾的单引号").arg(key);
                return std::nullopt;
            }
        } else {
            while (i < n && !text[i].isSpace()) {
                if (text[i] == u'\\' && i + 1 < n)
                    ++i;
                value += text[i++];
            }
        }
        pairs.append({key, value});
    }
    return pairs;
}

QString connInfoValue(const ConnInfo& info, const QString& key, const QString& fallback)
{
    // As libpq reads it: a keyword given twice counts as its last value.
    for (auto pair = info.crbegin(); pair != info.crend(); ++pair)
        if (pair->first == key)
            return pair->second;
    return fallback;
}

} // namespace shouju
