#include "voxbank/tools/SampleConverter.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/decode/AudioCodec.h"
#include "voxbank/common/LittleEndian.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace {

// Full scale as the decoder counts it (a 16-bit word over 32768), and the
// dither's reach, kept free below the top code so a dithered peak never clips.
constexpr double kFullScale = 32768.0;
constexpr double kDitherReach = 1.0;

// A small fast generator: the dither must not repeat audibly, and one file
// converted twice gives the same bytes.
class DitherNoise {
public:
    explicit DitherNoise(uint64_t seed) : m_state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    // Triangular between -1 and 1 LSB: the sum of two uniform values.
    double next() { return uniform() - uniform(); }

private:
    double uniform()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<double>(m_state >> 11) * (1.0 / 9007199254740992.0);
    }
    uint64_t m_state;
};

uint64_t SeedOf(const std::string& text)
{
    uint64_t hash = 1469598103934665603ull;
    for (char c : text)
        hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return hash;
}

void MixDown(platform::DecodedAudio& audio)
{
    const size_t channels = audio.channels;
    const size_t frames = audio.frames();
    for (size_t frame = 0; frame < frames; ++frame) {
        double sum = 0;
        for (size_t c = 0; c < channels; ++c)
            sum += audio.samples[frame * channels + c];
        audio.samples[frame] = static_cast<float>(sum / static_cast<double>(channels));
    }
    audio.samples.resize(frames);
    audio.channels = 1;
}

double PeakOf(const std::vector<float>& samples)
{
    double peak = 0;
    for (float value : samples)
        peak = std::max(peak, static_cast<double>(std::fabs(value)));
    return peak;
}

std::vector<uint8_t> WavBytes(const std::vector<int16_t>& words, uint32_t rate, uint16_t channels)
{
    const auto dataSize = static_cast<uint32_t>(words.size() * 2);
    std::vector<uint8_t> bytes(44 + dataSize);
    uint8_t* p = bytes.data();
    std::copy_n("RIFF", 4, p);
    StoreU32(p + 4, 36 + dataSize);
    std::copy_n("WAVEfmt ", 8, p + 8);
    StoreU32(p + 16, 16);
    StoreU16(p + 20, 1);
    StoreU16(p + 22, channels);
    StoreU32(p + 24, rate);
    StoreU32(p + 28, rate * channels * 2u);
    StoreU16(p + 32, static_cast<uint16_t>(channels * 2u));
    StoreU16(p + 34, 16);
    std::copy_n("data", 4, p + 36);
    StoreU32(p + 40, dataSize);
    for (size_t i = 0; i < words.size(); ++i)
        StoreU16(p + 44 + 2 * i, static_cast<uint16_t>(words[i]));
    return bytes;
}

bool WriteTarget(const std::string& target, const std::vector<uint8_t>& bytes, bool overwrite, std::string& error)
{
    platform::BinaryFile file;
    if (!file.open(target,
                   overwrite ? platform::BinaryFile::Mode::CreateReadWrite : platform::BinaryFile::Mode::CreateNew)) {
        error = platform::pathExists(target) ? "it exists and was not written by this run (--force replaces it)"
                                             : "it cannot be created";
        return false;
    }
    // A full disk shows in the write; the list that names the samples is
    // synced once at the end instead of every sample on its own.
    if (!file.write(bytes)) {
        file.close();
        platform::removeFile(target);
        error = "writing it failed (is the disk full?)";
        return false;
    }
    return true;
}

} // namespace

uint32_t TargetRate(uint32_t sourceRate, uint32_t asked)
{
    if (asked)
        return asked;
    if (sourceRate <= kMaxPlainRate)
        return sourceRate;
    return sourceRate % 44100 == 0 ? 44100 : 48000;
}

double HeadroomGain(double peak) { return peak > 0 ? (kFullScale - 1.0 - kDitherReach) / (kFullScale * peak) : 1e9; }

bool ConvertSample(const std::string& source, const std::string& target, const ConvertOptions& options,
                   double wantedGain, ConvertedSample& result, std::string& error)
{
    if (!ConvertInMemory(source, target, options, wantedGain, result, error))
        return false;
    const bool written = WriteConverted(result, options.overwrite, error);
    result.words.clear();
    result.words.shrink_to_fit();
    return written;
}

bool WriteConverted(const ConvertedSample& result, bool overwrite, std::string& error)
{
    return WriteTarget(result.target, WavBytes(result.words, result.rate, result.channels), overwrite, error);
}

uint64_t TrimSilentTail(ConvertedSample& sample, uint32_t fadeFrames)
{
    const size_t channels = sample.channels ? sample.channels : 1;
    const size_t frames = sample.words.size() / channels;
    size_t keep = frames;
    while (keep > 0) {
        bool loud = false;
        for (size_t c = 0; c < channels; ++c)
            loud = loud || std::abs(static_cast<int>(sample.words[(keep - 1) * channels + c])) >= kSilentTailLevel;
        if (loud)
            break;
        --keep;
    }
    // Keep one frame, so that a silent sample stays a sample.
    keep = std::max<size_t>(keep, 1);
    if (keep >= frames)
        return 0;
    const size_t fade = std::min<size_t>(fadeFrames, keep);
    for (size_t i = 0; i < fade; ++i) {
        const double factor = static_cast<double>(fade - 1 - i) / static_cast<double>(fade);
        const size_t frame = keep - fade + i;
        for (size_t c = 0; c < channels; ++c) {
            int16_t& word = sample.words[frame * channels + c];
            word = static_cast<int16_t>(std::lround(word * factor));
        }
    }
    sample.words.resize(keep * channels);
    sample.frames = keep;
    sample.dataSize = static_cast<uint32_t>(sample.words.size() * 2);
    return frames - keep;
}

bool ConvertInMemory(const std::string& source, const std::string& target, const ConvertOptions& options,
                     double wantedGain, ConvertedSample& result, std::string& error)
{
    platform::DecodedAudio audio;
    if (!platform::decodeAudioFile(source, audio, error))
        return false;
    result = ConvertedSample{};
    result.source = source;
    result.target = target;
    result.sourceFormat = audio.formatName;
    result.sourceRate = audio.sampleRate;
    result.sourceChannels = audio.channels;
    if (audio.channels > 2 || (audio.channels == 2 && !options.keepStereo)) {
        MixDown(audio);
        result.mixedDown = true;
    }
    const uint32_t rate = TargetRate(audio.sampleRate, options.rate);
    if (rate != audio.sampleRate) {
        if (!platform::resampleAudio(audio, rate, error))
            return false;
        result.resampled = true;
    }
    result.peak = PeakOf(audio.samples);
    // Plain 8- and 16-bit integers at their own rate and gain convert exactly.
    const bool exact = audio.integerBits > 0 && audio.integerBits <= 16 && !result.mixedDown && !result.resampled &&
                       wantedGain == 1.0;
    result.gain = exact ? 1.0 : std::min(std::max(wantedGain, 0.0), HeadroomGain(result.peak));
    result.dithered = options.dither && !exact;
    DitherNoise noise(SeedOf(target));
    std::vector<int16_t> words(audio.samples.size());
    const double scale = kFullScale * result.gain;
    for (size_t i = 0; i < words.size(); ++i) {
        double value = audio.samples[i] * scale;
        value = std::round(result.dithered ? value + noise.next() : value);
        words[i] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
    result.rate = audio.sampleRate;
    result.channels = audio.channels;
    result.frames = audio.frames();
    result.dataSize = static_cast<uint32_t>(words.size() * 2);
    result.words = std::move(words);
    return true;
}

std::string SampleFileStem(const std::string& name)
{
    constexpr size_t kStemWidth = 40;
    std::string stem;
    for (char c : name) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        stem += plain ? c : '_';
    }
    std::string squeezed;
    for (char c : stem)
        if (!(c == '_' && !squeezed.empty() && squeezed.back() == '_'))
            squeezed += c;
    while (!squeezed.empty() && squeezed.front() == '_')
        squeezed.erase(squeezed.begin());
    while (!squeezed.empty() && squeezed.back() == '_')
        squeezed.pop_back();
    if (squeezed.size() > kStemWidth)
        squeezed.resize(kStemWidth);
    return squeezed.empty() ? "sample" : squeezed;
}
