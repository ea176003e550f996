// A whole build: the voice list read into the voice table, then the data
// file written under a staging name and renamed over the target on success.
#pragma once

#include "voxbank/builder/DataFileHeader.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/soundbank/InstrumentTableStage.h"

#include <cstdint>
#include <string>
#include <vector>

class SoundBankCompiler;

namespace platform {
class BinaryFile;
}
namespace platform::wav {
class WavInfoReader;
}

// Refuses a build whose list is missing or is its target; 0 after
// reporting. Nothing is changed.
int CheckBuildPaths(const std::string& datFile, const std::string& lstFile);
// Reads lstFile into an empty table and its counts; 0 after reporting.
int ReadBuildList(const std::string& lstFile, Voices& table, int32_t& voiceCount, int32_t& sampleCount);

// What a build leaves besides the data file: the layout of its data block,
// as far as the build got.
struct BuiltDataFile {
    int result = 0;
    DataBlockLayout layout;
};

// The build from a filled voice table on: the formats of the used slots are
// read with reader into the table, the sound bank is compiled by soundBank
// (whose tables stay readable after the build) with the instruments'
// parameter blocks from paramTemplate, and what the sound bank gave the
// voices (instrument paths, group names and programs) is written back into
// the table at the end.
BuiltDataFile BuildDataFile(const std::string& datFile, Voices& table, int32_t voiceCount, int32_t sampleCount,
                            platform::wav::WavInfoReader& reader, SoundBankCompiler& soundBank,
                            const ParamTemplate& paramTemplate);

// The configure section of a build, found and read before the sound bank.
struct PreparedConfigure {
    std::string file;
    std::vector<uint8_t> section;
};

// The configure section of the fixed flash identity, read while the sound
// bank waits for its first sample: a build that has no section to end with
// stops before the long part, with the messages it would give at the end.
class ConfigureCheck {
public:
    explicit ConfigureCheck(const std::string& file) { m_prepared.file = file; }

    // Reads the section; false when there is no file or it cannot be read.
    bool holds();
    // The messages of what holds() found wrong.
    void report();
    bool reported() const { return m_reported; }
    const PreparedConfigure& prepared() const { return m_prepared; }

private:
    PreparedConfigure m_prepared;
    std::string m_failure;
    bool m_reported = false;
};

// Steps after the sound bank: configure section, section header, headers.
// Fills layout from its configure offset on. soundBankSum is the byte sum of
// the sound bank as it was written, so that it need not be read back.
int FinishDataFile(platform::BinaryFile& file, const std::string& datFile, DataBlockLayout& layout,
                   uint32_t soundBankSum, const PreparedConfigure& configure);
