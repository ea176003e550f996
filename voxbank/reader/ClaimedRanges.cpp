#include "voxbank/reader/ClaimedRanges.h"

#include <iterator>

void ClaimedRanges::clear()
{
    m_lanes[0].clear();
    m_lanes[1].clear();
}

bool ClaimedRanges::overlaps(const Lane& lane, uint64_t first, uint64_t end)
{
    auto after = lane.upper_bound(first);
    if (after != lane.begin() && std::prev(after)->second > first)
        return true;
    return after != lane.end() && after->first < end;
}

void ClaimedRanges::insert(Lane& lane, uint64_t first, uint64_t end)
{
    // Neighbours that touch are merged, so that a bank written front to
    // back stays a handful of ranges.
    auto after = lane.lower_bound(first);
    if (after != lane.end() && after->first == end) {
        end = after->second;
        after = lane.erase(after);
    }
    if (after != lane.begin()) {
        auto before = std::prev(after);
        if (before->second == first) {
            before->second = end;
            return;
        }
    }
    lane.emplace_hint(after, first, end);
}

bool ClaimedRanges::claim(uint64_t offset, uint64_t count, uint64_t step)
{
    if (count == 0)
        return true;
    // The bytes of side p in [offset, offset + count) are those of the word
    // indexes [(offset + 1 - p) / 2, (offset + count + 1 - p) / 2).
    const unsigned firstSide = step == 1 ? 0u : static_cast<unsigned>(offset & 1);
    const unsigned lastSide = step == 1 ? 1u : firstSide;
    for (unsigned side = firstSide; side <= lastSide; ++side) {
        const uint64_t first = (offset + 1 - side) / 2, end = (offset + count + 1 - side) / 2;
        if (first < end && overlaps(m_lanes[side], first, end))
            return false;
    }
    for (unsigned side = firstSide; side <= lastSide; ++side) {
        const uint64_t first = (offset + 1 - side) / 2, end = (offset + count + 1 - side) / 2;
        if (first < end)
            insert(m_lanes[side], first, end);
    }
    return true;
}
