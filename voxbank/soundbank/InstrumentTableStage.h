// The instrument table stage: every voice becomes an instrument image (the
// file it is written to lies in the work folder) and an instrument record.
#pragma once

#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/soundbank/InstrumentList.h"
#include "voxbank/soundbank/InstrumentTable.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

constexpr size_t kParamBlockSize = instrument::param_block::kSize; // a parameter block with flags 0x14
using ParamTemplate = uint8_t[kParamBlockSize];

class InstrumentTableStage {
public:
    InstrumentTableStage() = default;
    InstrumentTableStage(const InstrumentTableStage&) = delete;
    InstrumentTableStage& operator=(const InstrumentTableStage&) = delete;

    // The instrument of every voice in memory, its parameter blocks from
    // paramTemplate; the files are written later.
    int MakeInstrumentFiles(std::span<const VoiceEntry> voices, const ParamTemplate& paramTemplate);
    // One voice's instrument from samplePaths, kept in the table; taken
    // holds the lower-case instrument paths of the voices before it and
    // gets this one's.
    int MakeInstrument(std::span<const VoiceEntry> voices, const ParamTemplate& paramTemplate, int voiceIndex,
                       const std::vector<std::string>& samplePaths, std::unordered_set<std::string>& taken);
    // Record i from voice i and its instrument, all voices drum-set
    // instruments in the groups given.
    void FillInstrumentTable(std::span<const VoiceEntry> voices, const GroupPlan& groups);

    InstrumentTable& Table() { return m_table; }
    const InstrumentTable& Table() const { return m_table; }

private:
    int KeepInstrumentImage(int voiceIndex, InstrumentImage image);

    InstrumentTable m_table;
};
