// Lookups that the stages of one build repeat for every sample: what each
// slot's path names, which slot of the voice table a sample path is (the
// first one a table walk would meet) and the WAV files of a sample folder. Filled on first use, emptied when a
// sound bank build starts.
#pragma once

#include "platform/FileSystem.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct SampleLookups {
    bool keepKinds = false; // kindOfPath is kept only while every voice is listed
    std::unordered_map<std::string, platform::PathKind> kindOfPath;
    bool slotsIndexed = false;
    std::unordered_map<std::string, std::pair<int, int>> slotOfPath; // lower-case path -> voice, slot
    std::unordered_map<std::string, std::vector<std::string>> wavFilesOfFolder;
};
