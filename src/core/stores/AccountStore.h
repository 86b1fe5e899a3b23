#pragma once

#include "core/base/Result.h"
#include "core/base/AppContext.h"
#include "core/base/Rights.h"
#include "core/records/Account.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>
#include <vector>

namespace shouju {

struct Account
{
    qint64 id = 0;
    QString userName; // as stored
    QString role;
    bool disabled = false;
    bool mustChange = false; // a new password before anything else
};

// How a login went. A wrong name and a wrong password are one outcome.
struct LoginOutcome
{
    enum Kind { Accepted, Refused, Waiting, Failed } kind = Failed;
    Account account;      // Accepted
    qint64 waitSeconds = 0; // Waiting, and Refused when this failure began a wait
    QString message;      // Failed: why the accounts could not be read
    AccountProof proof;   // Accepted: what shows a server store this login's password
};

class Statement;

// Binds a proof as the server's functions take it first: the login's token.
void bindAccountProof(Statement& query, const AccountProof& proof);

// The user accounts and the login option, on a connection the caller owns.
// On a server the desks may not read the accounts: every step goes through
// the server's functions, which answer only yes or no, and an
// administrator's changes carry the proof of the administrator's login
// (actAs). Waits after failed logins go by the server's clock there.
class AccountStore
{
public:
    explicit AccountStore(QSqlDatabase db);

    // The logged-in administrator whose changes these are (needed on a server).
    void actAs(const AccountProof& proof) { m_proof = proof; }

    // The account's user name as stored, when the name (any letter case) and
    // the password match an account that is not disabled. Changes nothing.
    std::optional<QString> find(const QString& userName, const QString& password);

    // A login at this moment: refused without a look at the password while the
    // name waits after failures (5 in a row: 30 s, doubling with each further
    // failure, at most 15 min), for names that exist and names that do not.
    // An accepted old digest is replaced by its Argon2id hash. The published
    // password, or a password an administrator set, must be changed at once.
    LoginOutcome login(const QString& userName, const QString& password, const QDateTime& now);

    // Replaces the password of the account that the old password opens, in one
    // transaction. Saved with the stored user name in message; NotFound when
    // no account matches (a failure that counts towards the wait).
    // changed, when given, gets the account as it now is; proof, the new
    // password's proof.
    SaveOutcome changePassword(const QString& userName, const QString& oldPassword, const QString& newPassword,
                               const QDateTime& now, Account* changed = nullptr, AccountProof* proof = nullptr);

    // Every account, by name.
    std::optional<std::vector<Account>> accounts();
    // An administrator's changes. Each refuses what would leave no active 管理员.
    SaveOutcome addAccount(const QString& userName, const QString& password, const QString& role);
    Status setRole(qint64 id, const QString& role);
    Status setDisabled(qint64 id, bool disabled);
    // The account must choose a new password at its next login.
    Status resetPassword(qint64 id, const QString& password);

    // Whether the published password still opens an account (it is never
    // hashed: it is no secret, and its old digest shows where it still opens).
    bool publishedPasswordValid();

    // The login option: "1" asks for a login at start-up.
    Status setShowLogin(const QString& value);
    // The stored option, trimmed (empty without its row); nothing, with the
    // error, when it cannot be read.
    std::optional<QString> showLogin(QSqlError* error);

    const Failure& failure() const { return m_failure; }

private:
    Status failed(const QSqlError& error);
    // The login's check; hashOldDigest: an accepted old digest is replaced by its hash.
    LoginOutcome check(const QString& userName, const QString& password, const QDateTime& now, bool hashOldDigest);
    // A role or a state changed, refused when no active 管理员 would be left.
    Status changeAccount(qint64 id, const std::optional<QString>& newRole, std::optional<bool> disable);

    bool onServer() const;
    // The server's login, or its password change when newHash is given.
    LoginOutcome serverCheck(const QString& userName, const QString& password, const QString& newHash);
    // The hashes the password makes under the stored settings of the name.
    std::optional<QStringList> proofFor(const QString& userName, const QString& password);
    // An administrator's change through a server function whose first
    // arguments are the proof; its answer, or nothing (with the failure set).
    std::optional<QString> asAdministrator(const QString& function, const QVariantList& values,
                                           bool proofNeeded = true);
    QSqlDatabase m_db;
    Failure m_failure;
    AccountProof m_proof;
};

} // namespace shouju
