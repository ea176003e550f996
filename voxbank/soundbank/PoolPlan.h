// The sample pool laid out from the sample list alone, before any sample is
// read: which words each sample takes, and which samples share words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One run of pool words: a 16-bit sample, or an 8-bit sample in the high
// bytes with perhaps a second 8-bit sample in the low bytes.
struct PoolRun {
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t owner = kNone;   // sample list index of the sample the run was made for
    size_t partner = kNone; // sample list index of the sample in the low bytes
    uint64_t address = 0;   // byte address in the pool
    uint64_t bytes = 0;
};

struct PoolPlan {
    std::vector<PoolRun> runs; // in the order of their owners in the sample list
    uint64_t length = 0;
    // The first sample that found no place, and why; the samples after it
    // are not planned.
    size_t refused = PoolRun::kNone;
    std::string refusal;
};
