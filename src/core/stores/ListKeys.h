#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace shouju {

// The keys of a list's lines in their order, about a byte each: each key is
// kept as its difference from the one before (a search lists keys in order,
// mostly one apart), with every 64th key in full so that any line's key is a
// few steps away. Ten million keys take some ten megabytes instead of eighty,
// and freeing them is freeing two blocks.
class ListKeys
{
public:
    void append(qint64 key);
    qint64 at(std::size_t index) const;
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // Forgets every key and gives the memory back.
    void clear();
    // The memory the keys take, in bytes.
    std::size_t bytes() const;

private:
    static constexpr std::size_t kStride = 64;
    struct Mark
    {
        qint64 key;
        std::uint64_t offset; // where the differences after it start
    };
    std::vector<std::uint8_t> m_differences; // zigzag varints
    std::vector<Mark> m_marks;               // the key of every kStride-th line
    qint64 m_last = 0;
    std::size_t m_count = 0;
};

} // namespace shouju
