#pragma once

#include "core/records/Record.h"

namespace shouju {

// A row of Admin: a user name and the digest of its password.
struct AccountRecord
{
    QString UserName;
    QString Pwd;
};

const RecordTable<AccountRecord>& accountRecord();

} // namespace shouju
