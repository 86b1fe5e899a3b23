/*
 * Describes the Admin table of login accounts as a RecordTable built on the first call and reused
 * after that. It has a key column, the user name, two stored forms of the password, the role, and
 * two flags, each tied to its AccountRecord field by an accessor. The closing false gives the
 * table no recycle table.
 */
#include "core/records/Account.h"

namespace shouju {

const RecordTable<AccountRecord>& accountRecord()
{
    using K = ColumnKind;
    using A = AccountRecord;
    // Being static, the table is built once and shared by all callers. Of these columns only Role
    // and Disabled are Logged, and both password columns carry Exact.
    static const RecordTable<AccountRecord> table(
        QStringLiteral("Admin"), QStringLiteral("账户"), QStringLiteral("个"),
        {
            {{QStringLiteral("ID"), K::Key, QStringLiteral("ID")}},
            {{QStringLiteral("UserName"), K::Text, QStringLiteral("用户名"), Edited},
             [](A& a) -> QString& { return a.UserName; }},
            // What is stored of a password is never shown or logged.
            {{QStringLiteral("Pwd"), K::Text, QStringLiteral("密码"), Edited | Exact}, [](A& a) -> QString& { return a.Pwd; }},
            {{QStringLiteral("PwdHash"), K::Text, QStringLiteral("密码"), Edited | Exact},
             [](A& a) -> QString& { return a.PwdHash; }},
            {{QStringLiteral("Role"), K::Text, QStringLiteral("角色"), Edited | Logged},
             [](A& a) -> QString& { return a.Role; }},
            {{QStringLiteral("Disabled"), K::Flag, QStringLiteral("停用"), Edited | Logged},
             [](A& a) -> QString& { return a.Disabled; }},
            {{QStringLiteral("MustChange"), K::Flag, QStringLiteral("须改密码"), Edited},
             [](A& a) -> QString& { return a.MustChange; }},
        },
        false);
    return table;
}

} // namespace shouju
