// The bytes of a voice bin that the decomposition has written out, as sorted
// ranges: a bank of any size costs a few nodes per sample instead of a bit
// per byte, and a claim costs a lookup instead of a walk over its bytes.
#pragma once

#include <cstdint>
#include <map>

class ClaimedRanges {
public:
    void clear();
    // Takes every step-th byte (step 1 or 2) of [offset, offset + count);
    // false, taking nothing, when one of them is taken already.
    bool claim(uint64_t offset, uint64_t count, uint64_t step);

private:
    // Word indexes [first, end) by first, one map per byte of the word: a
    // step-2 claim takes one side of its words, a step-1 claim both.
    using Lane = std::map<uint64_t, uint64_t>;

    static bool overlaps(const Lane& lane, uint64_t first, uint64_t end);
    static void insert(Lane& lane, uint64_t first, uint64_t end);

    Lane m_lanes[2];
};
