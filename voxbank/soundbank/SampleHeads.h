// The first bytes of the sample files as the format stage read them, each
// with the file's stamp at that moment, by the path the voice table gives.
// The pool takes a file's header from them, and a short sample's words,
// instead of reading them again, as long as the file still has that stamp.
#pragma once

#include "platform/File.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

struct SampleHead {
    std::shared_ptr<const std::vector<uint8_t>> bytes; // from the start of the file; null when not read
    platform::FileStamp stamp;
    // Whether the bytes are the whole file.
    bool whole() const { return bytes && bytes->size() == stamp.size; }
};

struct SampleHeads {
    // The paths are views of strings that the heads' owner keeps.
    std::unordered_map<std::string_view, size_t> index;
    std::vector<SampleHead> heads;

    // The head read of the file at path, or null.
    const SampleHead* find(std::string_view path) const
    {
        const auto found = index.find(path);
        if (found == index.end() || !heads[found->second].bytes)
            return nullptr;
        return &heads[found->second];
    }
    void clear()
    {
        index.clear();
        heads.clear();
    }
};
