// The work folder of a sound bank build and the files the stages leave in it.
#pragma once

#include "platform/File.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundbank {

constexpr const char kWorkFolderName[] = "TempFolder";
constexpr const char kInstrumentListName[] = "Insrument.lst";
constexpr const char kSoundBankName[] = "SoundBank.bin";
constexpr const char kSamplePoolName[] = "TempSample.data";
constexpr const char kLockFileName[] = "TempFolder.lock";

// Reads a whole sample file; tells a short read from a lack of memory.
using ReadResult = platform::ReadWholeResult;
ReadResult ReadWhole(const std::string& path, std::vector<uint8_t>& bytes);

// Application folder + "TempFolder", and files inside it.
std::string WorkFolder();
std::string WorkFile(const char* name);
// The lock that a build and an open of one application folder both take.
std::string LockFile();

} // namespace soundbank
