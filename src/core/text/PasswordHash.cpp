/*
 * Wraps libsodium's Argon2id for stored passwords: hash makes a self-describing string, verify
 * checks a password against one, hashWithSettings rebuilds such a string from the settings part of
 * another, and settingsOf cuts that part off. Every entry point but isHash and settingsOf first
 * calls ready(), so libsodium is set up before any use.
 */
#include "core/text/PasswordHash.h"

#include <sodium.h>

#include <QByteArray>
#include <QStringList>

namespace shouju::passwordhash {

namespace {

// The build fails if the header's limits ever stop matching libsodium's interactive ones.
static_assert(kPasses == crypto_pwhash_OPSLIMIT_INTERACTIVE && kMemoryKiB * 1024LL == crypto_pwhash_MEMLIMIT_INTERACTIVE);

bool ready()
{
    // Run once on first use; the result is kept, so a failed initialisation is not retried.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

} // namespace

QString hash(const QString& password)
{
    if (!ready())
        return {};
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), quint64(bytes.size()), kPasses, size_t(kMemoryKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verify(const QString& stored, const QString& password)
{
    // An old 16-digit digest is refused here before libsodium sees it.
    if (!ready() || !isHash(stored))
        return false;
    const QByteArray text = stored.toLatin1();
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(text.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

bool isHash(const QString& stored)
{
    return stored.startsWith(QStringLiteral("$argon2id$"));
}

QString hashWithSettings(const QString& settings, const QString& password)
{
    // $argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt, base64 without padding>
    const QStringList parts = settings.split(u'$');
    // The leading '$' gives an empty first part, so a well-formed text splits into exactly five:
    // "", "argon2id", "v=19", the limits and the salt.
    if (!ready() || parts.size() != 5 || parts[1] != QStringLiteral("argon2id") || parts[2] != QStringLiteral("v=19"))
        return {};
    qint64 kib = 0;
    qint64 passes = 0;
    // A missing m= or t= leaves 0, which the range check below rejects; any other key, or p other
    // than 1, fails at once.
    for (const QString& limit : parts[3].split(u',')) {
        if (limit.startsWith(QStringLiteral("m=")))
            kib = limit.mid(2).toLongLong();
        else if (limit.startsWith(QStringLiteral("t=")))
            passes = limit.mid(2).toLongLong();
        else if (limit != QStringLiteral("p=1"))
            return {};
    }
    // A decoding error aborts the decode, so the salt cannot reach crypto_pwhash_SALTBYTES and is
    // rejected below.
    const QByteArray salt = QByteArray::fromBase64(parts[4].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Limits far beyond the interactive ones would only serve to stall a desk.
    if (salt.size() != crypto_pwhash_SALTBYTES || kib < 8 || kib > 1024 * 1024 || passes < 1 || passes > 16)
        return {};
    const QByteArray bytes = password.toUtf8();
    unsigned char out[32];
    if (crypto_pwhash(out, sizeof out, bytes.constData(), quint64(bytes.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), quint64(passes), size_t(kib) * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    // The raw 32 bytes go out as unpadded base64 after the settings, so the result has the same
    // shape as a stored hash and compares as plain text.
    const QByteArray digest = QByteArray(reinterpret_cast<const char*>(out), sizeof out)
                                  .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
    return settings + u'$' + QString::fromLatin1(digest);
}

QString settingsOf(const QString& stored)
{
    // Everything before the last '$': "$argon2id$v=19$m=65536,t=2,p=1$SALT$HASH" gives
    // "$argon2id$v=19$m=65536,t=2,p=1$SALT".
    return isHash(stored) ? stored.left(stored.lastIndexOf(u'$')) : QString();
}

} // namespace shouju::passwordhash
