// The high-byte runs of a pool plan that still have room for a partner, by
// sample list index. The first of them (in list order) that holds a given
// size is found in logarithmic time instead of by a walk of the whole list
// for every 8-bit sample, which grew with the square of the samples.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class OpenByteRuns {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // Room for indexes 0 to count - 1, none of them open.
    void reset(size_t count)
    {
        m_count = count;
        m_leaves = std::bit_ceil(std::max<size_t>(count, 1));
        m_largest.assign(2 * m_leaves, kClosed);
    }
    size_t count() const { return m_count; }
    void open(size_t index, uint32_t size) { set(index, size); }
    void close(size_t index) { set(index, kClosed); }
    // The lowest open index whose size is at least size, or kNone.
    size_t firstHolding(uint32_t size) const
    {
        if (m_largest.empty() || m_largest[1] < static_cast<int64_t>(size))
            return kNone;
        size_t node = 1;
        while (node < m_leaves)
            node = m_largest[2 * node] >= static_cast<int64_t>(size) ? 2 * node : 2 * node + 1;
        return node - m_leaves;
    }

private:
    static constexpr int64_t kClosed = -1;
    void set(size_t index, int64_t size)
    {
        size_t node = m_leaves + index;
        m_largest[node] = size;
        for (node /= 2; node > 0; node /= 2)
            m_largest[node] = std::max(m_largest[2 * node], m_largest[2 * node + 1]);
    }

    size_t m_count = 0;
    size_t m_leaves = 0;
    // A tree of the largest open size under each node; leaf i at m_leaves + i.
    std::vector<int64_t> m_largest;
};
