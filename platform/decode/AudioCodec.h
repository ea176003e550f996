// Audio files in any common form, and rate conversion: the one place that
// knows the codec and resampler libraries. Only the tools that turn other
// people's audio into instrument-ready WAVs use it; a build never does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Interleaved frames as floats in [-1, 1] (a float file may go past that).
struct DecodedAudio {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    std::vector<float> samples;
    // What the file was, for a report: "FLAC 24-bit", "WAV float", ...
    std::string formatName;
    // Bits of the source's integer samples; 0 for float and lossy sources.
    int integerBits = 0;
    // A RIFF WAV of plain 8- or 16-bit PCM (format tag 1), as the build takes.
    bool plainPcmWav = false;

    size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// The first line of why a file cannot be read is in error.
bool decodeAudioFile(const std::string& path, DecodedAudio& audio, std::string& error);

// Reads only the header: rate, channels, format name and frame count.
bool probeAudioFile(const std::string& path, DecodedAudio& header, uint64_t& frames, std::string& error);

// Converts audio to rate in place (high quality); a rate it already has is
// no work.
bool resampleAudio(DecodedAudio& audio, uint32_t rate, std::string& error);

// File name extensions (lower case, without dot) the decoder takes.
const std::vector<std::string>& audioFileExtensions();
bool hasAudioFileExtension(const std::string& path);

} // namespace platform
