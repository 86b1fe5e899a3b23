/*
 * Reads a libpq keyword=value connection string into ordered pairs and rejects the URI form. It
 * also masks passwords in text meant for messages, and judges from the pairs whether every host is
 * this computer and whether the chosen sslmode leaves traffic open to the network. parseConnInfo
 * walks the text once with a shared index. connInfoValue returns the last value of a repeated key,
 * and both connectsLocally and plaintextRisk read the pairs through it. Error messages quote the
 * text only through maskedConnInfo.
 */
#include "core/data/ConnInfo.h"

#include <QRegularExpression>

namespace shouju {

QString maskedConnInfo(const QString& text)
{
    // A quoted value may lack its closing quote and is still masked, so "host=a password='x y"
    // becomes "host=a password=***".
    static const QRegularExpression keyword(QStringLiteral(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'?|\S*))"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression uri(QStringLiteral(R"((://[^:/@\s]*:)[^@\s]*@)"));
    static const QRegularExpression parameter(QStringLiteral(R"(([?&]password=)[^&\s]*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(keyword, QStringLiteral("\\1***"));
    masked.replace(uri, QStringLiteral("\\1***@"));
    masked.replace(parameter, QStringLiteral("\\1***"));
    return masked;
}

std::optional<ConnInfo> parseConnInfo(const QString& text, QString* error)
{
    // The URI form is not taken; said without repeating it (it may hold a password).
    static const QRegularExpression uriForm(QStringLiteral("^\\s*postgres(ql)?://"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (uriForm.match(text).hasMatch()) {
        *error = QStringLiteral("请写成 host=… port=… dbname=… user=… 的形式，不能用 postgresql:// 网址形式"
                                "（密码不要写在连接字符串里，请写进 .pgpass 文件）");
        return std::nullopt;
    }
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
        // The key is empty when the text at keyStart is "=", as in "=x". The message then quotes
        // up to 10 masked characters from there.
        if (key.isEmpty() || i >= n || text[i] != u'=') {
            *error = QStringLiteral("“%1”后面缺少“=”")
                         .arg(maskedConnInfo(key.isEmpty() ? text.mid(keyStart, 10) : key));
            return std::nullopt;
        }
        ++i;
        skipBlanks();
        QString value;
        if (i < n && text[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                // Inside quotes a backslash takes the next character literally, so 'it\'s' gives
                // it's. A backslash that is the last character is kept as is, and the missing
                // quote is then reported.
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
                *error = QStringLiteral("“%1”的值少了结尾的单引号").arg(maskedConnInfo(key));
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

bool connectsLocally(const ConnInfo& info)
{
    // hostaddr takes precedence over host, and either may be a comma-separated list. An empty
    // entry counts as local, as does a socket folder starting with "/" or "@".
    const QString hosts = connInfoValue(info, QStringLiteral("hostaddr"), connInfoValue(info, QStringLiteral("host")));
    for (const QString& host : hosts.split(u','))
        if (!(host.isEmpty() || host.startsWith(u'/') || host.startsWith(u'@') ||
              host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || host.startsWith(QStringLiteral("127.")) ||
              host == QStringLiteral("::1")))
            return false;
    return true;
}

QString plaintextRisk(const ConnInfo& info)
{
    const QString mode = connInfoValue(info, QStringLiteral("sslmode")).toLower();
    // An unset sslmode gives no warning here.
    if (connectsLocally(info) || mode.isEmpty() || mode == QStringLiteral("require") ||
        mode == QStringLiteral("verify-ca") || mode == QStringLiteral("verify-full"))
        return {};
    return QStringLiteral("与数据库服务器 %1 的连接设为 sslmode=%2：网络上的人可以读到或改动传输的数据（包括登录的凭据）。"
                          "请改用 sslmode=require 或 verify-full（见说明书）。")
        .arg(connInfoValue(info, QStringLiteral("host")), mode);
}

} // namespace shouju
