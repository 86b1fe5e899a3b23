/*
 * Appends keys in the compact form the header sets out and reads any back by walking forward from
 * the nearest full key; at() expects an index below size().
 */
#include "core/stores/ListKeys.h"

namespace shouju {

void ListKeys::append(qint64 key)
{
    // Every kStride-th key opens a mark holding the key in full and where the differences after it
    // begin; no difference is written for it.
    if (m_count % kStride == 0) {
        m_marks.push_back({key, m_differences.size()});
    } else {
        // Zigzag: a step back costs as little as a step on.
        const auto difference = std::uint64_t(key) - std::uint64_t(m_last);
        // Maps a difference d to 2d when it is not negative and to -2d-1 when it is, so +1 gives 2
        // and -1 gives 1; the loop then writes 7 bits per byte, low bits first, with the high bit
        // set on every byte but the last.
        std::uint64_t zigzag = (difference << 1) ^ std::uint64_t(std::int64_t(difference) >> 63);
        while (zigzag >= 0x80) {
            m_differences.push_back(std::uint8_t(zigzag | 0x80));
            zigzag >>= 7;
        }
        m_differences.push_back(std::uint8_t(zigzag));
    }
    m_last = key;
    ++m_count;
}

qint64 ListKeys::at(std::size_t index) const
{
    const Mark& mark = m_marks[index / kStride];
    std::uint64_t key = std::uint64_t(mark.key);
    const std::uint8_t* p = m_differences.data() + mark.offset;
    for (std::size_t steps = index % kStride; steps > 0; --steps) {
        std::uint64_t zigzag = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = *p++;
            zigzag |= std::uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                break;
        }
        // Undoes the zigzag as (z>>1) xor -(z&1); e.g. z=1 adds all ones, a step of -1, with
        // unsigned wrap-around.
        key += (zigzag >> 1) ^ (~(zigzag & 1) + 1);
    }
    return qint64(key);
}

void ListKeys::clear()
{
    // Swapping with empty vectors gives their capacity back, which clearing them would keep.
    std::vector<std::uint8_t>().swap(m_differences);
    std::vector<Mark>().swap(m_marks);
    m_last = 0;
    m_count = 0;
}

std::size_t ListKeys::bytes() const
{
    return m_differences.capacity() + m_marks.capacity() * sizeof(Mark);
}

} // namespace shouju
