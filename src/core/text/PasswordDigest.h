#pragma once

#include <QString>

namespace shouju {

// The 16 lowercase hexadecimal digits stored for a password: the middle eight
// bytes of MD5 over one value per character (double-byte characters give their
// code page 936 code widened as a negative number).
QString PasswordDigest(const QString& password);

} // namespace shouju
