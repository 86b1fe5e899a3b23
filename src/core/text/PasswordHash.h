#pragma once

#include <QString>

namespace shouju::passwordhash {

// A password as stored from now on: Argon2id (libsodium's crypto_pwhash_str),
// salted, at libsodium's interactive limits (2 passes over 64 MiB). The text
// holds the algorithm, its limits and the salt, so a verify needs nothing else.
// Empty when the memory for it could not be had.
QString hash(const QString& password);

// Whether the password is the one the stored hash was made from.
bool verify(const QString& stored, const QString& password);

// Whether a stored text is such a hash (not an old 16-digit digest).
bool isHash(const QString& stored);

} // namespace shouju::passwordhash
