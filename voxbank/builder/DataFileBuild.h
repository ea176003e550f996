// A whole build: the voice list read into the voice table, then the data
// file written under a staging name and renamed over the target on success.
#pragma once

#include "voxbank/builder/DataFileHeader.h"
#include "voxbank/common/VoiceTable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CWavePlay;
class SoundBankCompiler;

namespace platform {
class BinaryFile;
}

// The state a build reads and fills: the voice table with its counts, the
// sound bank compiler working on that table, and the layout of the block.
struct BuildState {
    Voices& table;
    int32_t& voiceCount;
    int32_t& sampleCount;
    CWavePlay& reader;
    SoundBankCompiler& soundBank;
    DataBlockLayout& layout;
};

class DataFileBuild {
public:
    explicit DataFileBuild(const BuildState& state) : m_state(state) {}

    // Checks the two paths, calls reset (the table must start empty) and
    // builds datFile from lstFile; 0 after reporting the failure.
    int make(const std::string& datFile, const std::string& lstFile, const std::function<void()>& reset);
    // The build from a filled voice table on.
    int write(const std::string& datFile);

private:
    BuildState m_state;
};

// The configure section of a build, found and read before the sound bank.
struct PreparedConfigure {
    std::string file;
    std::vector<uint8_t> section;
};

// Steps after the sound bank: configure section, section header, headers.
// Fills layout from its configure offset on. soundBankSum is the byte sum of
// the sound bank as it was written, so that it need not be read back;
// without it the bank is summed from the file. Without a prepared configure
// section the configure file is looked up and read here.
int FinishDataFile(platform::BinaryFile& file, const std::string& datFile, DataBlockLayout& layout,
                   std::optional<uint32_t> soundBankSum = std::nullopt,
                   const PreparedConfigure* configure = nullptr);
