// The instrument file (".a2i"): a header, one wave record per split, "A2PP",
// the split table and one parameter block per split. The split table and
// the blocks are what the sound bank holds of an instrument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace instrument {

namespace header {
constexpr size_t kMagic = 0, kMagicSize = 4;      // "A3PH"
constexpr size_t kMaker = 4, kMakerSize = 6;      // "ZELKOR"
constexpr size_t kFolder = 10, kFolderSize = 128; // sample folder with its trailing separator
constexpr size_t kSplitCount = 138;               // 16 bits: samples = splits
constexpr size_t kSize = 140;
static_assert(kMaker + kMakerSize == kFolder && kFolder + kFolderSize == kSplitCount && kSplitCount + 2 == kSize);
} // namespace header
constexpr char kMagic[] = "A3PH";
constexpr char kMaker[] = "ZELKOR";
constexpr char kExtension[] = "wav";

namespace wave_record {
constexpr size_t kName = 0, kNameSize = 128; // sample file name without extension
constexpr size_t kExtension = 128, kExtensionSize = 3;
constexpr size_t kBytesPerSample = 131;
constexpr size_t kStart = 132;     // 32 bits
constexpr size_t kLoopStart = 136; // 32 bits
constexpr size_t kLoopEnd = 140;   // 32 bits
constexpr size_t kReserved1 = 144;
constexpr size_t kReserved2 = 145;
constexpr size_t kSampleRate = 146; // 32 bits
constexpr size_t kSize = 150;
static_assert(kExtension + kExtensionSize == kBytesPerSample && kSampleRate + 4 == kSize);
} // namespace wave_record

constexpr char kParamMark[] = "A2PP"; // between the wave records and the split table
constexpr size_t kParamMarkSize = 4;

// Split table: one record per split, the last one marked.
namespace split_record {
constexpr size_t kKind = 0; // 0x80
constexpr size_t kVelocityLow = 1;
constexpr size_t kMark = 2;         // 0xFF on the last split, 0x7F before it
constexpr size_t kVelocityHigh = 3; // | 0x80
constexpr size_t kBlockWord = 4;    // 16 bits: word offset of the split's parameter block
constexpr size_t kSize = 6;
static_assert(kBlockWord + 2 == kSize);
} // namespace split_record
constexpr uint8_t kSplitKind = 0x80;
constexpr uint8_t kSplitLastMark = 0xFF;
constexpr uint8_t kSplitMoreMark = 0x7F;
constexpr uint8_t kLastSplitBit = 0x80; // of the mark byte

// Parameter block: a flags byte, three sample addresses, the sound values.
namespace param_block {
constexpr size_t kFlags = 0;
constexpr size_t kStartAddress = 4; // three addresses, bytes 4 to 15
constexpr size_t kLoopStartAddress = 8;
constexpr size_t kLoopEndAddress = 12;
constexpr size_t kVolume = 23;
constexpr size_t kTuning = 42; // 16 bits: coarse << 8 | fine * 2
constexpr size_t kPan = 62;    // 16 bits
constexpr size_t kFixedWords = 36;
constexpr size_t kSize = 92; // the blocks a build writes: flags 0x14
// The block a build writes for every split before it sets the addresses,
// the volume, the tuning and the pan.
inline constexpr uint8_t kDefault[kSize] = {
    0x14, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0-15
    0x7F, 0x00, 0x00, 0x46, 0x00, 0x00, 0x80, 0x64,                                                 // 16-23
    0x3C, 0x00, 0x1E, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0xFF, 0x7F, 0x00, 0x05, 0x00, 0x00, // 24-39
    0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         // 40-51
    0x00, 0x60, 0x3C, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x7F, 0x7F,                         // 52-63
    0x7F, 0x7F, 0x00, 0x7F, 0xF0, 0x7F, 0x00, 0x00,                                                 // 64-71
    0xF8, 0x00, 0x3C, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x00,             // 72-85
    0x20, 0x1E, 0x00, 0x7F, 0x1E, 0x7F,                                                             // 86-91
};
} // namespace param_block

// The tuning word: the coarse tune (a signed semitone count) in the high
// byte, the fine tune (0 to 127) doubled in the low one.
struct Tuning {
    uint8_t coarse = 0;
    uint8_t fine = 0;
};
constexpr uint16_t EncodeTuning(Tuning tuning) { return static_cast<uint16_t>(tuning.coarse << 8 | tuning.fine * 2); }
constexpr Tuning DecodeTuning(uint16_t word)
{
    return Tuning{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>((word & 0xFF) / 2)};
}
static_assert(EncodeTuning({0xFF, 127}) == 0xFFFE && DecodeTuning(0xFFFE).coarse == 0xFF &&
              DecodeTuning(0xFFFE).fine == 127);

// What a build sets of a split's sound in its parameter block; the rest of
// the block stays as the default has it.
struct SoundValues {
    uint8_t volume = 0;
    Tuning tuning;
    uint16_t pan = 0;
};
void StoreSoundValues(uint8_t* block, const SoundValues& values);
SoundValues LoadSoundValues(const uint8_t* block);

// Byte offset of the split table in a file of n splits: 2 x (72 + 75 n).
constexpr size_t SplitTableOffset(size_t splits)
{
    return header::kSize + wave_record::kSize * splits + kParamMarkSize;
}

// The words a parameter block takes, from its flags byte: 7 words for each
// of the bits 0 to 3, 3 words for each of the bits 4 to 6.
constexpr size_t ParamBlockWords(uint8_t flags)
{
    size_t words = param_block::kFixedWords;
    for (unsigned bit = 0; bit < 4; ++bit)
        if (flags & (1u << bit))
            words += 7;
    for (unsigned bit = 4; bit < 7; ++bit)
        if (flags & (1u << bit))
            words += 3;
    return words;
}
static_assert(2 * ParamBlockWords(0x14) == param_block::kSize);

// The fields of a wave record; the extension is always "wav".
struct WaveRecord {
    std::string name;
    uint8_t bytesPerSample = 0;
    uint32_t start = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint8_t reserved1 = 0;
    uint8_t reserved2 = 0;
    uint32_t sampleRate = 0;
};

// Writers shared by the builder and the decomposer, appending to out.
void AppendHeader(std::vector<uint8_t>& out, const std::string& sampleFolder, size_t splits);
void AppendWaveRecord(std::vector<uint8_t>& out, const WaveRecord& record);
void AppendSplitRecord(std::vector<uint8_t>& out, uint8_t velocityLow, bool last, uint8_t velocityHigh,
                       uint16_t blockWord);

// Where the parts of an instrument file lie, checked against its length.
struct Layout {
    size_t splitCount = 0;
    size_t dataStart = 0;             // byte offset of the split table
    size_t dataSize = 0;              // bytes of the split table and all parameter blocks
    std::vector<size_t> blockOffsets; // byte offset of each split's block in the file
};

enum class LayoutResult { Ok, NoSplits, Damaged };

// Where the parts lie in a file a build makes: its blocks all of
// param_block::kSize bytes, in split order behind the split table.
Layout BuiltLayout(size_t splits);

// The split table and the blocks must fill the file from the split table to
// its end exactly: the sound bank's addresses are computed from these sizes
// before the data is copied, so any gap or overlap would shift them.
LayoutResult ParseLayout(const std::vector<uint8_t>& bytes, Layout& layout);

} // namespace instrument
