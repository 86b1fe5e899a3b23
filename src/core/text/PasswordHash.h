#pragma once

#include <QString>

namespace shouju::passwordhash {

// libsodium's interactive limits, as a stored hash names them.
inline constexpr int kMemoryKiB = 65536;
inline constexpr int kPasses = 2;

// A password as stored from now on: Argon2id (libsodium's crypto_pwhash_str),
// salted, at libsodium's interactive limits (2 passes over 64 MiB). The text
// holds the algorithm, its limits and the salt, so a verify needs nothing else.
// Empty when the memory for it could not be had.
QString hash(const QString& password);

// Whether the password is the one the stored hash was made from.
bool verify(const QString& stored, const QString& password);

// Whether a stored text is such a hash (not an old 16-digit digest).
bool isHash(const QString& stored);

// The hash the password makes under a stored hash's settings (all of it
// before the last '$': algorithm, limits, salt). A server that keeps its
// hashes unreadable compares this with the stored one, so that only a typed
// password, not the hash, ever reaches the client. Empty when the settings
// are not Argon2id's or the memory could not be had.
QString hashWithSettings(const QString& settings, const QString& password);

// The settings of a hash from this program, as hashWithSettings takes them.
QString settingsOf(const QString& stored);

} // namespace shouju::passwordhash
