// The voice parameter section: the first 131,072 bytes of a data block, with
// the section header, one record per voice and one per used sample slot.
#pragma once

#include "voxbank/common/VoiceTable.h"

#include <cstdint>
#include <string>

namespace platform {
class BinaryFile;
}

// Writes the section for the first voiceCount voices of table at the start
// of file, named after datFile; 0 when the counts do not fit the table or
// the write fails. The header's checksum and offsets are left zero.
int WriteVoiceParamSection(platform::BinaryFile& file, const std::string& datFile, const Voices& table,
                           int32_t voiceCount, int32_t sampleCount);
