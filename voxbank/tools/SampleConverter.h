// Turns an audio file of any form the decoder takes into a WAV the build
// takes: 16-bit PCM, mono (or stereo when asked to keep it), at its own rate
// unless that is above what the instrument plays or another is asked for,
// scaled by a gain as far as the sample's peak allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ConvertOptions {
    bool dither = true;      // TPDF dither when the result is not exact
    bool keepStereo = false; // else a stereo file is mixed down to mono
    uint32_t rate = 0;       // 0: the file's own rate, unless above kMaxPlainRate
    bool overwrite = false;  // replace an existing target
};

struct ConvertedSample {
    std::string source;
    std::string target;
    std::string sourceFormat; // "FLAC 24-bit"
    uint32_t sourceRate = 0;
    uint16_t sourceChannels = 0;
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint32_t dataSize = 0; // bytes of sample data
    uint64_t frames = 0;
    double gain = 1.0; // what was applied
    double peak = 0.0; // of the source after any mix-down, full scale 1
    bool dithered = false;
    bool mixedDown = false;
    bool resampled = false;
    std::vector<int16_t> words; // interleaved, until written
};

// Rates above this are converted down; the instrument's own samples go up to it.
constexpr uint32_t kMaxPlainRate = 48000;

// The rate a file of sourceRate becomes: asked, else 44.1 kHz for a multiple
// of it above kMaxPlainRate, 48 kHz for other rates above it, else its own.
uint32_t TargetRate(uint32_t sourceRate, uint32_t asked);

// Decodes source and writes target; wantedGain is the loudness the kit asks
// for. The gain applied is lowered where it would clip. False with error
// (and no target left behind) when it fails.
bool ConvertSample(const std::string& source, const std::string& target, const ConvertOptions& options,
                   double wantedGain, ConvertedSample& result, std::string& error);

// The same conversion into result.words, writing nothing; the dither's seed
// comes from target, so the words are those ConvertSample writes there.
bool ConvertInMemory(const std::string& source, const std::string& target, const ConvertOptions& options,
                     double wantedGain, ConvertedSample& result, std::string& error);
// Writes result.words to result.target as a 16-bit PCM WAV.
bool WriteConverted(const ConvertedSample& result, bool overwrite, std::string& error);

// Silence below this level (-60 dBFS) at a sample's end is a tail to trim.
constexpr int kSilentTailLevel = 33;
// Cuts the frames after the last one that reaches kSilentTailLevel in any
// channel, and fades the last fadeFrames kept to zero so that the cut makes
// no click. Returns the frames cut.
uint64_t TrimSilentTail(ConvertedSample& sample, uint32_t fadeFrames);

// The largest gain under which a peak does not clip 16 bits with dither.
double HeadroomGain(double peak);

// A file name of our own for a sample called name: letters, digits, '-' and
// '_', nothing a list line or a shell would trip over, short enough to leave
// room for "-soft", a stereo half's "_l" and ".wav".
std::string SampleFileStem(const std::string& name);
