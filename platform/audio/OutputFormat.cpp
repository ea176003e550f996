#include "platform/audio/OutputFormat.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
constexpr uint16_t kMaxChannels = 32;
constexpr uint32_t kMaxSampleRate = 1536000;
} // namespace

bool readOutputFormat(const WAVEFORMATEX& wave, OutputFormat& format)
{
    if (wave.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (wave.wBitsPerSample != 8 && wave.wBitsPerSample != 16)
        return false;
    if (wave.nChannels == 0 || wave.nChannels > kMaxChannels)
        return false;
    if (wave.nSamplesPerSec == 0 || wave.nSamplesPerSec > kMaxSampleRate)
        return false;
    if (wave.nBlockAlign != wave.nChannels * (wave.wBitsPerSample / 8))
        return false;
    format.channels = wave.nChannels;
    format.sampleRate = wave.nSamplesPerSec;
    format.bitsPerSample = wave.wBitsPerSample;
    format.blockAlign = wave.nBlockAlign;
    return true;
}

void describeDevice(const std::string& name, WAVEOUTCAPSA& caps)
{
    std::memset(&caps, 0, sizeof caps);
    caps.vDriverVersion = 0x0100;
    const size_t length = std::min(name.size(), sizeof caps.szPname - 1);
    std::memcpy(caps.szPname, name.data(), length);
    caps.dwFormats = 0;
    caps.wChannels = 2;
    caps.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
}

} // namespace platform
