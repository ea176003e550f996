// Formats and helpers shared by the stages of the sound bank compiler: the
// instrument file (".a2i"), the work folder and the build's lookup cache.
#pragma once

#include "platform/File.h"
#include "voxbank/builder/MakeUserVoice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace soundbank {

constexpr const char kWorkFolderName[] = "TempFolder";
constexpr const char kInstrumentListName[] = "Insrument.lst";
constexpr const char kSoundBankName[] = "SoundBank.bin";
constexpr const char kSamplePoolName[] = "TempSample.data";
constexpr const char kLockFileName[] = "TempFolder.lock";

// Instrument file: header, wave records, "A2PP", split table, parameter blocks.
constexpr size_t kInsMagicOffset = 0;    // "A3PH"
constexpr size_t kInsMakerOffset = 4;    // "ZELKOR"
constexpr size_t kInsFolderOffset = 10;  // sample folder with its trailing separator
constexpr size_t kInsFolderSize = 128;
constexpr size_t kInsCountOffset = 138;  // number of samples = number of splits
constexpr size_t kInsHeaderSize = 140;
constexpr size_t kWaveRecordSize = 150;
constexpr size_t kWaveNameSize = 128;
constexpr size_t kWaveExtOffset = 128;   // "wav"
constexpr size_t kWaveBytesPerSampleOffset = 131;
constexpr size_t kWaveStartOffset = 132;
constexpr size_t kWaveLoopStartOffset = 136;
constexpr size_t kWaveLoopEndOffset = 140;
constexpr size_t kWaveRateOffset = 146;
constexpr size_t kSplitRecordSize = 6;
constexpr size_t kSplitOffsetField = 4;  // 16-bit word offset of the split's parameter block
constexpr uint8_t kSplitLastMark = 0xFF;
constexpr uint8_t kSplitMoreMark = 0x7F;
constexpr size_t kParamFixedWords = 36;
constexpr size_t kParamAddressOffset = 4; // three sample addresses, bytes 4 to 15 of a block
constexpr size_t kParamVolumeOffset = 23;
constexpr size_t kParamTuningOffset = 42;
constexpr size_t kParamPanOffset = 62;

constexpr uint16_t kEndMark = 0x8888;

// Sample memory addresses are 32-bit values of (word address x 16); word
// addresses from 2^28 on cannot be stored.
constexpr uint64_t kWordAddressLimit = 0x10000000;

// The words a parameter block takes, from its flags byte: 14 bytes for each
// of the bits 0 to 3, 6 bytes for each of the bits 4 to 6.
inline size_t ParamBlockWords(uint8_t flags)
{
    size_t words = kParamFixedWords;
    for (int bit = 0; bit < 4; ++bit)
        if (flags & (1u << bit))
            words += 7;
    for (int bit = 4; bit < 7; ++bit)
        if (flags & (1u << bit))
            words += 3;
    return words;
}

// Where the parts of an instrument file lie, checked against its length.
struct InstrumentLayout {
    size_t splitCount = 0;
    size_t dataStart = 0; // byte offset of the split table: 2 x (72 + 75 n)
    size_t dataSize = 0;  // bytes of the split table and all parameter blocks
    std::vector<size_t> blockOffsets; // byte offset of each split's block in the file
};

enum class LayoutResult { Ok, NoSplits, Damaged };

// The split table and the blocks must fill the file from the split table to
// its end exactly: the sound bank's addresses are computed from these sizes
// before the data is copied, so any gap or overlap would shift them.
LayoutResult ParseInstrumentFile(const std::vector<uint8_t>& bytes, InstrumentLayout& layout);

// Reads a whole instrument file; reports "Allocate memory failed: " (with the
// spelling the caller gives) when the buffer cannot be had.
enum class ReadResult { Ok, OpenFailed, NoMemory, ReadFailed };
ReadResult ReadWhole(const std::string& path, std::vector<uint8_t>& bytes);

// Application folder + "TempFolder", and files inside it.
std::string WorkFolder();
std::string WorkFile(const char* name);

// Folder part of a path with its trailing separator; empty without one.
std::string FolderOf(const std::string& path);


// The sample list's record of a sample path (compared without regard to
// case, as the list keeps one record per path), or null.
const CMakeUserVoice::SAMPLE_INFO2* FindSample(const std::vector<std::unique_ptr<CMakeUserVoice::SAMPLE_INFO2>>& list,
                                               const std::string& samplePath);

} // namespace soundbank

// Lookups that the stages of one build repeat for every sample: which slot of
// the voice table a sample path is (the first one a table walk would meet)
// and the WAV files of a sample folder. Filled once per build.
struct SoundBankCache {
    bool slotsIndexed = false;
    std::unordered_map<std::string, std::pair<int, int>> slotOfPath; // lower-case path -> voice, slot
    std::unordered_map<std::string, std::vector<std::string>> wavFilesOfFolder;
};
