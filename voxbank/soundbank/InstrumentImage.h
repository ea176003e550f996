// An instrument file as the build wrote it. The later stages of the same
// build take the bytes and their layout from here rather than reading the
// file back from the work folder.
#pragma once

#include "voxbank/format/InstrumentFileFormat.h"

#include <cstdint>
#include <string>
#include <vector>

struct InstrumentImage {
    std::string path;
    std::vector<uint8_t> bytes;
    instrument::Layout layout;
};
