// The sound bank: the MIDI mapping table, the instruments' split tables and
// parameter blocks, then the sample words. The device sees it as 16-bit
// words from word address kBankBase on.
#pragma once

#include "voxbank/common/LittleEndian.h"

#include <cstddef>
#include <cstdint>

namespace soundbank_format {

constexpr uint32_t kBankBase = 0x810000; // device word address of the bank's first byte
constexpr uint16_t kEndMark = 0x8888;    // closes every list of the mapping table

// Mapping table.
constexpr size_t kTableWords = 0; // 32 bits: the table's length in words
constexpr size_t kBankName = 4, kBankNameSize = 24;
constexpr size_t kProgramIndex = 28; // 128 word offsets of the program lists
constexpr size_t kPrograms = 128;
constexpr size_t kDirectory = 284; // drum-set directory: entries, then an end mark
static_assert(kBankName + kBankNameSize == kProgramIndex);
static_assert(kProgramIndex + 2 * kPrograms == kDirectory);

// An entry of the directory or a program list: a 16-bit word (program and
// bank) and a 32-bit device word address.
constexpr size_t kEntrySize = 6;
constexpr size_t kEntryAddress = 2;

// A drum-set block: the note range word, one address per note, the
// exclusive lists, an end mark.
constexpr size_t kNoteRange = 0;
constexpr size_t kNoteAddresses = 2;
// Bytes of the exclusive list of a count of notes: a count byte, then three
// notes per 4-byte group.
constexpr size_t ExclusiveListBytes(size_t notes) { return 4 * ((notes + 2) / 3); }

// A build's list of the samples keeps each file's name and path in fields
// of these sizes, a terminator included; longer ones are refused.
constexpr size_t kSampleFileNameField = 64;
constexpr size_t kSampleFilePathField = 128;

// Sample memory addresses in a parameter block are 32-bit values of
// (word address x 16) with the high/low byte choice in bits 2 and 3; word
// addresses from 2^28 on cannot be stored.
constexpr uint64_t kWordAddressLimit = 0x10000000;
constexpr uint32_t kAddressUnit = 16;
constexpr unsigned kSelectorShift = 2;
constexpr size_t kAddressLowWord = 2; // byte offset of the word holding the high/low choice

// Which bytes of the stored words a sample takes: both (16-bit samples), or
// the low or the high byte of each word (8-bit samples). 3 has no meaning.
enum : uint8_t { kWordSamples = 0, kLowByteSamples = 1, kHighByteSamples = 2 };

struct SampleAddress {
    uint32_t word = 0;    // device word address, below kWordAddressLimit
    uint8_t selector = 0; // kWordSamples, kLowByteSamples or kHighByteSamples
};

// Bits 0 and 1 are not part of an address: they decode to nothing and
// encode as zero.
constexpr uint32_t EncodeSampleAddress(SampleAddress address)
{
    return address.word * kAddressUnit | static_cast<uint32_t>(address.selector & 3u) << kSelectorShift;
}
constexpr SampleAddress DecodeSampleAddress(uint32_t value)
{
    return SampleAddress{value / kAddressUnit, static_cast<uint8_t>(value >> kSelectorShift & 3u)};
}
static_assert(EncodeSampleAddress({0x810000, kHighByteSamples}) == 0x8100008);
static_assert(DecodeSampleAddress(0x8100008).word == 0x810000 &&
              DecodeSampleAddress(0x8100008).selector == kHighByteSamples);

// An address is stored as two 16-bit little-endian words, the upper one first.
inline void StoreSampleAddress(uint8_t* at, SampleAddress address)
{
    const uint32_t value = EncodeSampleAddress(address);
    StoreU16(at, static_cast<uint16_t>(value >> 16));
    StoreU16(at + kAddressLowWord, static_cast<uint16_t>(value));
}
inline SampleAddress LoadSampleAddress(const uint8_t* at)
{
    return DecodeSampleAddress(static_cast<uint32_t>(LoadU16(at)) << 16 | LoadU16(at + kAddressLowWord));
}

} // namespace soundbank_format
