#include "platform/audio/VolumeGain.h"

namespace platform {

namespace {

constexpr int64_t kUnity = 0xFFFF;

int64_t scaled(int64_t sample, int64_t level) { return sample * level / kUnity; }

void scale8(uint8_t* frames, size_t bytes, uint16_t channels, const int64_t levels[2])
{
    for (size_t i = 0; i < bytes; ++i) {
        const int64_t level = levels[(i % channels) & 1];
        frames[i] = uint8_t(scaled(int64_t(frames[i]) - 128, level) + 128);
    }
}

void scale16(uint8_t* frames, size_t bytes, uint16_t channels, const int64_t levels[2])
{
    const size_t samples = bytes / 2;
    for (size_t i = 0; i < samples; ++i) {
        const int64_t level = levels[(i % channels) & 1];
        uint8_t* at = frames + 2 * i;
        const int16_t sample = int16_t(uint16_t(at[0] | (at[1] << 8)));
        const uint16_t result = uint16_t(int16_t(scaled(sample, level)));
        at[0] = uint8_t(result & 0xFF);
        at[1] = uint8_t(result >> 8);
    }
}

} // namespace

void applyVolume(uint8_t* frames, size_t bytes, const OutputFormat& format, uint32_t volume)
{
    if (volume == kFullVolume || format.channels == 0)
        return;
    const int64_t levels[2] = {int64_t(volume & 0xFFFF), int64_t(volume >> 16)};
    if (format.bitsPerSample == 8)
        scale8(frames, bytes, format.channels, levels);
    else if (format.bitsPerSample == 16)
        scale16(frames, bytes, format.channels, levels);
}

} // namespace platform
