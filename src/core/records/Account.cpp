#include "core/records/Account.h"

namespace shouju {

const RecordTable<AccountRecord>& accountRecord()
{
    using K = ColumnKind;
    using A = AccountRecord;
    static const RecordTable<AccountRecord> table(
        QStringLiteral("Admin"), QStringLiteral("账户"), QStringLiteral("个"),
        {
            {{QStringLiteral("ID"), K::Key, QStringLiteral("ID")}},
            {{QStringLiteral("UserName"), K::Text, QStringLiteral("用户名"), Edited},
             [](A& a) -> QString& { return a.UserName; }},
            // Only the digest is stored; it is never shown or logged.
            {{QStringLiteral("Pwd"), K::Text, QStringLiteral("密码"), Edited}, [](A& a) -> QString& { return a.Pwd; }},
        });
    return table;
}

} // namespace shouju
