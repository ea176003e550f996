// The instrument records of a sound bank and the instrument images they were
// made from: what the instrument table stage hands on to the sample list, the
// mapping table and the instrument data.
#pragma once

#include "voxbank/common/VoiceTable.h"
#include "voxbank/soundbank/InstrumentImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct InstrumentTable {
    std::array<INS_INFO, kMaxInstruments> records{};
    int32_t normalCount = 0;
    int32_t drumsetCount = 0;
    int32_t groupCount = 0;
    std::vector<InstrumentImage> images; // of voice i

    InstrumentTable() { Clear(); }

    // No instruments; every record without an exclusive group.
    void Clear();
    // The records in use: normal instruments first, then the drum sets.
    int Total() const;
    // The image of record insIndex, or null (reported) without one.
    const InstrumentImage* InstrumentOf(size_t insIndex) const;
    // The instrument data of all records in use, or -1 (reported) when one
    // has no image.
    int64_t GetAllInsFileSize() const;
};
