// Helpers shared by the stages of the sound bank compiler: the work folder,
// whole-file reads and the build's lookup cache.
#pragma once

#include "platform/File.h"
#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/format/SoundBankFormat.h"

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

// Reads a whole instrument file; reports "Allocate memory failed: " (with the
// spelling the caller gives) when the buffer cannot be had.
using ReadResult = platform::ReadWholeResult;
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
