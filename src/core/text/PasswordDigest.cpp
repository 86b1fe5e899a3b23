/*
 * Computes the 16-digit legacy password digest: gbkCodes turns the password into one signed code
 * per UTF-16 unit, each code fills one byte position of a little-endian word buffer with the
 * standard MD5 padding and bit length, the buffer is run through the MD5 compression in 64-byte
 * blocks, and only the second and third chaining words are printed as hex.
 */
#include "core/text/PasswordDigest.h"

#include "core/text/Gbk.h"

#include <array>
#include <cstdint>
#include <vector>

namespace shouju {

namespace {

// Added into step i of the compression, one per step, in step order.
constexpr std::array<std::uint32_t, 64> kSine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Rotation per step, looked up by round (i / 16) and step within the round (i % 4).
constexpr std::array<int, 16> kShift = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

std::uint32_t rotateLeft(std::uint32_t x, int n)
{
    // n always comes from kShift (4 to 23), so neither shift is by 0 or 32.
    return (x << n) | (x >> (32 - n));
}

} // namespace

QString PasswordDigest(const QString& password)
{
    const QList<std::int16_t> codes = gbkCodes(password);
    const std::size_t n = static_cast<std::size_t>(codes.size());
    // Room for n code bytes, the 0x80 marker and 8 length bytes, rounded up to whole 16-word
    // blocks: n = 5 gives 16 words, n = 56 gives 32, since 56 + 1 + 8 exceeds 64.
    std::vector<std::uint32_t> words(((n + 8) / 64 + 1) * 16, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // Widened with its sign: a double-byte code also sets the higher bytes of its word.
        const auto value =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(codes[static_cast<qsizetype>(i)]));
        // The shift drops the widened bits that would pass the top of the word, so only the byte
        // positions from i's own up to the word's end are touched.
        words[i / 4] |= value << (8 * (i % 4));
    }
    // The marker byte stands right after the last code, at byte position n.
    words[n / 4] |= std::uint32_t{0x80} << (8 * (n % 4));
    // Low word of the length in bits, n * 8, kept to 32 bits.
    words[words.size() - 2] = static_cast<std::uint32_t>(n * 8);
    // High word of the bit length: the bits of n * 8 above 32, that is n >> 29.
    words[words.size() - 1] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(n) >> 29);

    std::uint32_t a0 = 0x67452301, b0 = 0xefcdab89, c0 = 0x98badcfe, d0 = 0x10325476;
    for (std::size_t block = 0; block < words.size(); block += 16) {
        std::uint32_t a = a0, b = b0, c = c0, d = d0;
        // Four rounds of 16 steps; each round has its own mixing function f and its own order g of
        // the block's 16 words.
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f = 0;
            int g = 0;
            switch (i / 16) {
            case 0:
                f = (b & c) | (~b & d);
                g = i;
                break;
            case 1:
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
                break;
            }
            // The four registers rotate: the old d becomes a, and only b takes the newly mixed
            // value.
            const std::uint32_t next = d;
            d = c;
            c = b;
            b = b + rotateLeft(a + f + kSine[static_cast<std::size_t>(i)] +
                                   words[block + static_cast<std::size_t>(g)],
                               kShift[static_cast<std::size_t>((i / 16) * 4 + i % 4)]);
            a = next;
        }
        // Each block's result is added onto the running state before the next block starts from
        // it.
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }

    QString digest;
    // Only b0 and c0 are printed, each lowest byte first, two lowercase hex digits per byte: 16
    // digits in all.
    for (const std::uint32_t word : {b0, c0}) {
        for (int byte = 0; byte < 4; ++byte)
            digest += QStringLiteral("%1").arg((word >> (8 * byte)) & 0xff, 2, 16, QLatin1Char('0'));
    }
    return digest;
}

} // namespace shouju
