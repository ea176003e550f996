// The output's own volume, applied to the bytes on their way to a device.
#pragma once

#include "platform/audio/OutputFormat.h"

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint32_t kFullVolume = 0xFFFFFFFFu;

// Scales whole frames in place: volume holds the left level in the low 16
// bits and the right one in the high 16 bits, each a linear gain of
// level / 65535. Even channels follow the left level, odd ones the right.
void applyVolume(uint8_t* frames, size_t bytes, const OutputFormat& format, uint32_t volume);

} // namespace platform
