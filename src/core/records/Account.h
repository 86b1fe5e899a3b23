#pragma once

#include "core/records/Record.h"

namespace shouju {

// The password the template database's account starts with, named in the login's caption.
inline const QString kPublishedPassword = QStringLiteral("580317");

// A row of Admin: a user name and what is stored of its password.
struct AccountRecord
{
    QString UserName;
    QString Pwd;     // the old 16-digit digest, erased once the password is hashed
    QString PwdHash; // Argon2id
    QString Role;    // 管理员 (also when empty: accounts from before roles), 收费员, 查看
    QString Disabled;
    QString MustChange; // the password was published or reset: a new one before anything else
};

const RecordTable<AccountRecord>& accountRecord();

} // namespace shouju
