// The build's check that its sound bank fits the instrument's sample memory,
// as the configure file it will copy into the data file describes it.
#pragma once

#include "voxbank/common/VoiceTable.h"

#include <cstdint>
#include <string>

// 0 after reporting that the sound bank of the first voiceCount voices (their
// sample formats read) does not fit above the bank base. A configure file
// that gives no flash size gets one warning and passes; one that cannot be
// read passes silently, as the configure step reports it.
int CheckSampleMemory(const Voices& table, int32_t voiceCount, const std::string& configureFile);
