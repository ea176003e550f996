// The two 128-byte headers in front of a data block and their checksums.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class BinaryFile;
}

// Where the parts of a data block start, and the files the headers name.
struct DataBlockLayout {
    uint32_t soundBankOffset = 0;
    uint32_t configureOffset = 0; // also the size of voice section and sound bank together
    uint32_t configureSize = 0;
    std::string datFile; // the name the caller asked for, never a staging name
    std::string configureFile;
};

// Puts the headers described by layout in front of the data block in file
// (moving a block that starts the file behind them) and fills in their
// checksums; 0 when the block is not what layout says or a write fails.
int WriteDataFileHeaders(platform::BinaryFile& file, const DataBlockLayout& layout);
