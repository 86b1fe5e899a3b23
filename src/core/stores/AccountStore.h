#pragma once

#include "core/base/Result.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>

namespace shouju {

// The user accounts and the login option, on a connection the caller owns.
class AccountStore
{
public:
    explicit AccountStore(QSqlDatabase db);

    // The account's user name as stored, when the name (any letter case) and
    // the password's digest (exactly) match one.
    std::optional<QString> find(const QString& userName, const QString& password);

    // Replaces the password of the account that the old password opens, in one
    // transaction. Saved with the stored user name in message; NotFound when
    // no account matches.
    SaveOutcome changePassword(const QString& userName, const QString& oldPassword,
                               const QString& newPassword);

    // The login option: "1" asks for a login at start-up.
    Status setShowLogin(const QString& value);
    // The stored option, trimmed (empty without its row); nothing, with the
    // error, when it cannot be read.
    std::optional<QString> showLogin(QSqlError* error);

    const Failure& failure() const { return m_failure; }

private:
    QSqlDatabase m_db;
    Failure m_failure;
};

} // namespace shouju
