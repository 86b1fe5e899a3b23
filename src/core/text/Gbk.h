#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace shouju {

// The one place where text meets the Chinese code page 936 (GBK).
QByteArray toGbk(QStringView text);
QString fromGbk(QByteArrayView bytes);

// The code of each UTF-16 unit in code page 936 as a signed 16-bit number: a
// single byte gives 0..255, a double-byte character lead*256+trail-65536, and a
// unit the code page cannot represent (a surrogate half included) the code of "?".
QList<std::int16_t> gbkCodes(QStringView text);

// Whether every character of text has a place in code page 936.
bool fitsGbk(QStringView text);

// True for a byte that starts a double-byte character.
inline bool isGbkLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

} // namespace shouju
