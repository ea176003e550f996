// The voice list of a build: voice names, the numbers of each list line and
// the sample paths (a stereo file split into halves), then the format facts
// of every used slot from its WAV file.
#pragma once

#include "voxbank/common/VoiceTable.h"

#include <cstdint>
#include <string>

class SampleHeaders;

namespace platform {
class ByteSource;
}
namespace platform::wav {
class WavInfoReader;
}

// Fills table from lstFile, counting voices and samples into the two counts;
// 0 after reporting what is wrong with the list. A missing or unreadable
// file reads as an empty list. A relative sample path names a file in the
// list's folder.
int ReadVoiceList(const std::string& lstFile, Voices& table, int32_t& voiceCount, int32_t& sampleCount);
// The same for a list given as bytes, read whole from source; relative
// sample paths are joined to listFolder (ending in a separator, or empty).
int ReadVoiceListFrom(platform::ByteSource& source, Voices& table, int32_t& voiceCount, int32_t& sampleCount,
                      const std::string& listFolder = {});
// Reads channels, rate, bits, data size and tuning of the first voiceCount
// voices' used slots with reader; 0 after a missing or refused file. Given
// headers were read for this table by the caller; else they are read here.
int ReadSampleFormats(Voices& table, int32_t voiceCount, platform::wav::WavInfoReader& reader,
                      SampleHeaders* headers = nullptr);
