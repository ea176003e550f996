// The first bytes of the sample files as the format stage read them, each
// with the file's stamp at that moment, by the path the voice table gives.
// The pool takes a file's header from them, and a short sample's words,
// instead of reading them again, as long as the file still has that stamp.
#pragma once

#include "platform/File.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SampleHead {
    std::shared_ptr<const std::vector<uint8_t>> bytes; // from the start of the file
    platform::FileStamp stamp;
    // Whether the bytes are the whole file.
    bool whole() const { return bytes && bytes->size() == stamp.size; }
};

using SampleHeads = std::unordered_map<std::string, SampleHead>;
