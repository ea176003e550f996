// The instrument list of the work folder. Making its text also gives the
// first voice of each drum-set group of 88 its group name and program, which
// the instrument records take over.
#pragma once

#include "voxbank/common/VoiceTable.h"

#include <cstdint>
#include <string>

int CreateInstrumentListFile(Voices& voices, int32_t voiceCount, const std::string& listFile);
int InstrumentListText(Voices& voices, int32_t voiceCount, std::string& text);
