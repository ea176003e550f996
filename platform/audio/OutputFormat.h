// The PCM layouts every output plays, and the description each device of
// ours gives of itself.
#pragma once

#include "platform/WaveFormat.h"
#include "platform/WaveOut.h"

#include <cstdint>
#include <string>

namespace platform {

struct OutputFormat {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0; // 8 (unsigned) or 16 (signed, little-endian)
    uint16_t blockAlign = 0;    // bytes of one frame

    uint64_t bytesPerSecond() const { return uint64_t(sampleRate) * blockAlign; }
};

// False for anything but 8- or 16-bit PCM whose frame size matches its
// channels.
bool readOutputFormat(const WAVEFORMATEX& wave, OutputFormat& format);

// The capabilities of a device of ours: volume with separate sides, no
// pitch or rate control, and no standard-format mask (callers query).
void describeDevice(const std::string& name, WAVEOUTCAPSA& caps);

} // namespace platform
