#pragma once

#include "core/base/Result.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace shouju {
class Prompter;
}

namespace shouju::serveraccounts {

// The logins of a server store as the server keeps them:
// - what is stored is not what a desk sends: the desk sends the Argon2id
//   hash the typed password makes under the account's stored salt; the
//   server keeps "sv:" + the settings + SHA-256 of its own secret and that
//   hash, so the table or a backup of it never logs in. An account imported
//   with an old digest keeps "sd:" + the same over Argon2id of the digest
//   (the desk hashes the digest of the typed password), until its first
//   login replaces it;
// - a login is two calls: the attempt, counted by the server's clock in UTC
//   and committed before its answer may be read (a rolled-back or DO-block
//   attempt counts all the same), and the answer, which costs a second when
//   it is a refusal and gives an accepted login a session token;
// - an administrator's changes, a password change and a day's reopening
//   carry that token, never a password or its hash.
QStringList step();

// The first password of the account admin of a store made now, from its
// owner: the environment's SHOUJU_ADMIN_PASSWORD (an unattended set-up),
// else asked through the prompter. Empty when none was given; never the
// published password.
QString firstPassword(Prompter* prompter);
// Why a store cannot be made without one.
QString firstPasswordMissing();

// Wraps what a copy or an old step left as credentials: raw password
// hashes, and old digests (Argon2id over the digest). An account the
// published password still opens gets the password firstPassword gives
// (asked only then), or without one must change it at its next login. The
// owner's work; in the caller's transaction if any.
Status secure(const QSqlDatabase& db, const std::function<QString()>& firstPassword = {});

// Whether the store holds an account the published password opens (on the
// owner's connection).
bool publishedPasswordOpens(const QSqlDatabase& db);

// The statement that gives the account admin its first password in the
// creation script (a hash, wrapped by the server's secret there).
QString firstPasswordStatement(const QString& password);

} // namespace shouju::serveraccounts
