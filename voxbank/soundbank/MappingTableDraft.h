// The MIDI mapping table as written, with the place of every address that is
// known only once the instruments have their place in the bank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MappingTablePlaceholder {
    enum class Target { Instrument, DrumsetBlock };
    size_t offset; // of the 32-bit address in the table
    size_t record; // the instrument record whose offset it names
    Target target;
};

struct MappingTableDraft {
    std::vector<uint8_t> bytes;
    std::vector<MappingTablePlaceholder> placeholders;
};
