#include "platform/decode/AudioCodec.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>

namespace platform {

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

struct SoxrDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};

std::string ContainerName(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV: return "WAV";
    case SF_FORMAT_WAVEX: return "WAV (extensible)";
    case SF_FORMAT_W64: return "W64";
    case SF_FORMAT_RF64: return "RF64";
    case SF_FORMAT_AIFF: return "AIFF";
    case SF_FORMAT_FLAC: return "FLAC";
    case SF_FORMAT_OGG: return "Ogg";
    case SF_FORMAT_CAF: return "CAF";
    case SF_FORMAT_AU: return "AU";
    default: return "audio";
    }
}

// Integer resolution of a subtype, 0 where it has none to speak of.
int IntegerBitsOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 14;
    case SF_FORMAT_DWVW_12: return 12;
    case SF_FORMAT_DWVW_16: return 16;
    case SF_FORMAT_DWVW_24: return 24;
    default: return 0;
    }
}

std::string SubtypeName(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT: return "float";
    case SF_FORMAT_DOUBLE: return "double";
    case SF_FORMAT_VORBIS: return "Vorbis";
    case SF_FORMAT_OPUS: return "Opus";
    case SF_FORMAT_ULAW: return "u-law";
    case SF_FORMAT_ALAW: return "A-law";
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM: return "ADPCM";
    default: break;
    }
    const int bits = IntegerBitsOf(format);
    return bits ? std::to_string(bits) + "-bit" : "compressed";
}

SndfileHandle OpenForReading(const std::string& path, SF_INFO& info, std::string& error)
{
    info = SF_INFO{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels <= 0 || info.channels > 64 || info.samplerate <= 0 || info.frames < 0) {
        error = "its header gives " + std::to_string(info.channels) + " channels at " +
                std::to_string(info.samplerate) + " Hz";
        return nullptr;
    }
    return file;
}

void DescribeInto(const SF_INFO& info, DecodedAudio& audio)
{
    audio.sampleRate = static_cast<uint32_t>(info.samplerate);
    audio.channels = static_cast<uint16_t>(info.channels);
    audio.formatName = ContainerName(info.format) + " " + SubtypeName(info.format);
    audio.integerBits = IntegerBitsOf(info.format);
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    audio.plainPcmWav = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
                        (subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16);
}

// A kit's sample has minutes at most; a header claiming more than this is
// refused before any memory is taken for it.
constexpr uint64_t kMaxSamples = uint64_t(1) << 31;

} // namespace

bool probeAudioFile(const std::string& path, DecodedAudio& header, uint64_t& frames, std::string& error)
{
    SF_INFO info;
    SndfileHandle file = OpenForReading(path, info, error);
    if (!file)
        return false;
    header = DecodedAudio{};
    DescribeInto(info, header);
    frames = static_cast<uint64_t>(info.frames);
    return true;
}

bool decodeAudioFile(const std::string& path, DecodedAudio& audio, std::string& error)
{
    SF_INFO info;
    SndfileHandle file = OpenForReading(path, info, error);
    if (!file)
        return false;
    audio = DecodedAudio{};
    DescribeInto(info, audio);
    const auto channels = static_cast<uint64_t>(info.channels);
    const auto claimed = static_cast<uint64_t>(info.frames);
    if (claimed * channels > kMaxSamples) {
        error = "it is too long (" + std::to_string(claimed) + " frames)";
        return false;
    }
    try {
        audio.samples.resize(claimed * channels);
    } catch (const std::bad_alloc&) {
        error = "no memory for its " + std::to_string(claimed) + " frames";
        return false;
    }
    // Formats whose frame count is an estimate read until the data ends.
    sf_count_t got = sf_readf_float(file.get(), audio.samples.data(), info.frames);
    if (got < 0 || sf_error(file.get()) != SF_ERR_NO_ERROR) {
        error = std::string("reading its samples failed: ") + sf_strerror(file.get());
        return false;
    }
    audio.samples.resize(static_cast<size_t>(got) * channels);
    return true;
}

bool resampleAudio(DecodedAudio& audio, uint32_t rate, std::string& error)
{
    if (rate == 0 || audio.channels == 0) {
        error = "no rate to convert to";
        return false;
    }
    if (rate == audio.sampleRate || audio.samples.empty()) {
        audio.sampleRate = rate;
        return true;
    }
    const size_t inFrames = audio.frames();
    const double ratio = static_cast<double>(rate) / audio.sampleRate;
    const size_t outCapacity = static_cast<size_t>(static_cast<double>(inFrames) * ratio) + 64;
    std::vector<float> out;
    try {
        out.resize(outCapacity * audio.channels);
    } catch (const std::bad_alloc&) {
        error = "no memory to convert its rate";
        return false;
    }
    soxr_error_t failure = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::unique_ptr<soxr, SoxrDeleter> resampler(
        soxr_create(audio.sampleRate, rate, audio.channels, &failure, &io, &quality, nullptr));
    if (!resampler || failure) {
        error = std::string("the resampler refused: ") + (failure ? failure : "unknown");
        return false;
    }
    size_t used = 0, made = 0;
    failure = soxr_process(resampler.get(), audio.samples.data(), inFrames, &used, out.data(), outCapacity, &made);
    size_t total = made;
    // Flush what the filter still holds.
    while (!failure && total < outCapacity) {
        size_t tail = 0;
        failure = soxr_process(resampler.get(), nullptr, 0, nullptr, out.data() + total * audio.channels,
                               outCapacity - total, &tail);
        if (tail == 0)
            break;
        total += tail;
    }
    if (failure) {
        error = std::string("converting its rate failed: ") + failure;
        return false;
    }
    out.resize(total * audio.channels);
    audio.samples = std::move(out);
    audio.sampleRate = rate;
    return true;
}

const std::vector<std::string>& audioFileExtensions()
{
    static const std::vector<std::string> kExtensions = {"wav",  "wave", "w64", "rf64", "aif", "aiff", "aifc",
                                                         "flac", "ogg",  "oga", "opus", "caf", "au",   "snd"};
    return kExtensions;
}

bool hasAudioFileExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("/\\");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return false;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto& known = audioFileExtensions();
    return std::find(known.begin(), known.end(), ext) != known.end();
}

} // namespace platform
