// The two 128-byte headers in front of a data block and their checksums.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {
class BinaryFile;
}

// The two checksums the data header carries over the data block.
struct DataBlockChecksums {
    uint32_t data = 0;      // the block up to the configure section, section header as patched
    uint32_t configure = 0; // the configure section
};

// Where the parts of a data block start, and the files the headers name.
struct DataBlockLayout {
    uint32_t soundBankOffset = 0;
    uint32_t configureOffset = 0; // also the size of voice section and sound bank together
    uint32_t configureSize = 0;
    std::string datFile; // the name the caller asked for, never a staging name
    std::string configureFile;
    // Known when the builder summed the parts as it wrote them; without
    // them the header step sums the block in the file.
    std::optional<DataBlockChecksums> checksums;
};

// Puts the headers described by layout in front of the data block in file
// (moving a block that starts the file behind them) and fills in their
// checksums; 0 when the block is not what layout says or a write fails.
int WriteDataFileHeaders(platform::BinaryFile& file, const DataBlockLayout& layout);
