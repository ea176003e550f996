// The instrument list of the work folder and the drum-set groups it states:
// the voices in groups of 88, the first voice of each group giving the
// group its name and program, which the instrument records take over.
#pragma once

#include "voxbank/common/VoiceTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The first voice of a drum-set group.
struct GroupStart {
    size_t voice = 0;
    std::string name;
    int32_t program = 0;
};
using GroupPlan = std::vector<GroupStart>;

struct InstrumentList {
    std::string text; // of "Insrument.lst"
    GroupPlan groups;
};

// The groups of voices and the list that states them; nothing (reported)
// for more groups than the instrument holds.
std::optional<InstrumentList> PlanInstrumentList(std::span<const VoiceEntry> voices);
