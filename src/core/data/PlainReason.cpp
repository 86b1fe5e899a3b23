/*
 * Turns a failure's technical text into the sentence the clerk reads. PostgreSQL and libpq
 * refusals are tried first, one regular expression at a time in a fixed order, each reply quoting
 * the name, user or host the text holds. Then come substrings of SQLite's and the system's wording
 * of common causes. Text that matches nothing is returned unchanged.
 */
#include "core/data/PlainReason.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <utility>

namespace shouju {

namespace {

// A server's refusal in the words of PostgreSQL and libpq (English, as the
// program's connections ask for them), with the object, user, database or
// address it names; nothing when the text is no such refusal.
QString serverReason(const QString& technical)
{
    // Each call compiles a case-insensitive expression and searches the whole text, so the refusal
    // may sit anywhere inside a longer message.
    const auto match = [&technical](const char* pattern) {
        return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption)
            .match(technical);
    };
    // Captures the kind and the object with or without quotes: permission denied for table bills
    // gives 表 and bills; the kind is lowered because the match ignores case.
    if (const auto m = match(R"re(permission denied for (table|sequence|schema|database|relation|function|view) "?([^"\s]+)"?)re");
        m.hasMatch()) {
        // Every kind the pattern accepts has an entry, with table and relation both shown as 表.
        static const QHash<QString, QString> kinds = {
            {QStringLiteral("table"), QStringLiteral("表")},         {QStringLiteral("relation"), QStringLiteral("表")},
            {QStringLiteral("view"), QStringLiteral("视图")},        {QStringLiteral("sequence"), QStringLiteral("序列")},
            {QStringLiteral("schema"), QStringLiteral("模式")},      {QStringLiteral("database"), QStringLiteral("数据库")},
            {QStringLiteral("function"), QStringLiteral("函数")}};
        return QStringLiteral("数据库服务器上的权限不足：这个用户不能使用%1 %2。请数据库管理员按说明书给这个用户授权。")
            .arg(kinds.value(m.captured(1).toLower()), m.captured(2));
    }
    // Quotes the host as the server reported it, so the administrator sees which address to allow.
    if (const auto m = match(R"re(no pg_hba\.conf entry for host "([^"]+)")re"); m.hasMatch())
        return QStringLiteral("数据库服务器不接受这台电脑（%1）的连接。请数据库管理员在 pg_hba.conf 中加上这台电脑所在的网络。")
            .arg(m.captured(1));
    if (const auto m = match(R"re(authentication failed for user "([^"]+)")re"); m.hasMatch())
        return QStringLiteral("数据库服务器拒绝了用户 %1 的登录：密码不对。请检查这台电脑上 ~/.pgpass 中的密码。")
            .arg(m.captured(1));
    // Comes after the failed-authentication check, so a wrong password is reported as such and
    // only a password that was never sent reaches this reply.
    if (match(R"re(no password supplied|fe_sendauth)re").hasMatch())
        return QStringLiteral("数据库服务器要求密码，而这台电脑上没有写好：请把密码写在 ~/.pgpass 中（见说明书）。");
    if (const auto m = match(R"re(database "([^"]+)" does not exist)re"); m.hasMatch())
        return QStringLiteral("数据库服务器上没有名为 %1 的数据库。请检查设置中的连接（dbname），或请管理员建好它。")
            .arg(m.captured(1));
    if (const auto m = match(R"re(role "([^"]+)" does not exist)re"); m.hasMatch())
        return QStringLiteral("数据库服务器上没有用户 %1。请检查设置中的连接（user），或请管理员建好它。").arg(m.captured(1));
    // The parenthesized part libpq may add after the host is skipped, so the captures are the host
    // as written and the port.
    if (const auto m = match(R"re(connection to server at "([^"]+)"(?: \([^)]*\))?, port (\d+) failed)re"); m.hasMatch())
        return QStringLiteral("连不上数据库服务器 %1 端口 %2：请检查服务器是否开着、网络是否通、地址和端口是否写对。")
            .arg(m.captured(1), m.captured(2));
    // Every wait for another session's lock is bounded (lock_timeout): what was busy, in the clerk's words.
    if (match(R"re(canceling statement due to lock timeout)re").hasMatch())
        return match(R"re(relation "(bills|billpayments|billreductions)")re").hasMatch()
                   ? QStringLiteral("另一台电脑正在修改这个孩子的账单，等了 8 秒还没有轮到，请稍候再试。")
                   : QStringLiteral("另一台电脑正在保存或结账（同一天的收据），等了 8 秒还没有轮到，请稍候再试。");
    // A name that cannot be resolved is told apart from a server that cannot be reached.
    if (const auto m = match(R"re(could not translate host name "([^"]+)")re"); m.hasMatch())
        return QStringLiteral("找不到数据库服务器 %1：请检查服务器的名字是否写对、网络是否通。").arg(m.captured(1));
    // An empty string tells plainReason that no server refusal matched.
    return {};
}

} // namespace

QString plainReason(const QString& technical)
{
    if (const QString server = serverReason(technical); !server.isEmpty())
        return server;
    // SQLite's and the system's own wording of the causes (they do not change
    // between versions), matched without regard to case.
    static const QList<std::pair<QStringList, QString>> kCauses = {
        {{QStringLiteral("disk is full"), QStringLiteral("No space left"), QStringLiteral("File too large")},
         QStringLiteral("磁盘已满，请腾出磁盘空间后再试。")},
        {{QStringLiteral("readonly database"), QStringLiteral("read-only"), QStringLiteral("Permission denied"),
          QStringLiteral("access permission denied")},
         QStringLiteral("文件或文件夹是只读的（或没有写入权限），请检查它的属性和权限。")},
        {{QStringLiteral("database is locked"), QStringLiteral("database table is locked")},
         QStringLiteral("数据文件正被其他程序使用（已锁定），请关闭那个程序或稍后再试。")},
        {{QStringLiteral("malformed"), QStringLiteral("not a database"), QStringLiteral("corrupt")},
         QStringLiteral("数据文件已损坏，请用数据备份中的备份恢复。")},
        {{QStringLiteral("disk I/O error")}, QStringLiteral("读写磁盘时出错（磁盘可能已满，或U盘已拔出），请检查磁盘。")},
        {{QStringLiteral("unable to open database file")},
         QStringLiteral("无法打开数据文件，请检查文件和文件夹是否存在、是否有权限。")},
    };
    // The first entry with a matching substring wins, in list order: a text containing both
    // "database is locked" and "disk I/O error" gets the locked reason.
    for (const auto& [needles, reason] : kCauses)
        for (const QString& needle : needles)
            if (technical.contains(needle, Qt::CaseInsensitive))
                return reason;
    // Nothing matched, so the clerk sees the technical text itself.
    return technical;
}

} // namespace shouju
