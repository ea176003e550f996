// The instrument table stage: every voice of the voice table becomes an
// instrument image (the file it is written to lies in the work folder) and an
// instrument record. It writes each voice's instrument file path into the
// voice table.
#pragma once

#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/soundbank/InstrumentTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

constexpr size_t kParamBlockSize = instrument::param_block::kSize; // a parameter block with flags 0x14

class InstrumentTableStage {
public:
    // Reads the voice table and the parameter template of the caller, which
    // must outlive the stage.
    InstrumentTableStage(Voices& voices, const int32_t& voiceCount, const uint8_t (&paramTemplate)[kParamBlockSize])
        : m_voices(voices), m_voiceCount(voiceCount), m_paramTemplate(paramTemplate)
    {
    }
    InstrumentTableStage(const InstrumentTableStage&) = delete;
    InstrumentTableStage& operator=(const InstrumentTableStage&) = delete;

    // The instrument of every voice in memory; the files are written later.
    int MakeInstrumentFiles();
    // One voice's instrument, kept and written to its file at once.
    int MakeInstrumentFile(int voiceIndex, const std::vector<std::string>& samplePaths);
    // Record i from voice i, all voices drum-set instruments.
    void FillInstrumentTable();

    InstrumentTable& Table() { return m_table; }
    const InstrumentTable& Table() const { return m_table; }

private:
    // MakeInstrumentFile without the file; with taken, the lower-case
    // instrument paths of the voices before it.
    int PrepareInstrument(int voiceIndex, const std::vector<std::string>& samplePaths,
                          std::unordered_set<std::string>* taken);
    int InstrumentBytesOf(const VoiceEntry& voice, const std::vector<std::string>& samplePaths,
                          const std::string& displayName, std::vector<uint8_t>& bytes);
    int KeepInstrumentImage(int voiceIndex, const std::string& insPath, std::vector<uint8_t> bytes);

    Voices& m_voices;
    const int32_t& m_voiceCount;
    const uint8_t (&m_paramTemplate)[kParamBlockSize];
    InstrumentTable m_table;
};
