// The middle of the sound bank: where the instrument data lies behind the
// mapping table, and each instrument's split table and parameter blocks with
// word offsets from the bank's first byte and the device addresses of its
// samples in the pool behind them.
#pragma once

#include "platform/File.h"
#include "voxbank/soundbank/InstrumentTable.h"
#include "voxbank/soundbank/SampleList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SoundBankLayout {
public:
    // insStart is the length of the mapping table, allInsSize that of all
    // instrument data; the pool follows both. The table and the list must
    // outlive the layout.
    SoundBankLayout(const InstrumentTable& instruments, SampleList& samples, uint32_t insStart, uint32_t allInsSize)
        : m_instruments(instruments), m_samples(samples), m_insStart(insStart), m_allInsSize(allInsSize)
    {}

    uint32_t InsStart() const { return m_insStart; }
    uint32_t AllInsSize() const { return m_allInsSize; }

    // The instrument data of record insIndex at bank offset offset, with its
    // sample addresses, appended to out.
    int InstrumentDataOf(uint32_t offset, size_t insIndex, std::vector<uint8_t>& out);
    // The same, written at the position of bankFile; a failed write names
    // bankFileName.
    int WriteOneInsFile(platform::BinaryFile& bankFile, const std::string& bankFileName, uint32_t offset,
                        size_t insIndex);

private:
    const InstrumentTable& m_instruments;
    SampleList& m_samples;
    uint32_t m_insStart;
    uint32_t m_allInsSize;
};
