// How voices are numbered across the data file's voice records, the
// instrument list and the mapping table: voice i (from 0) plays note
// kFirstNote + i % 88 of program kFirstProgram + i / 88, one drum-set group
// of 88 notes per program.
#pragma once

#include "voxbank/common/VoiceTable.h"

namespace voice_numbering {

constexpr int kFirstProgram = 94;
constexpr int kFirstNote = 21;
constexpr int kLastNote = kFirstNote + kVoicesPerGroup - 1; // 108: the 88 keys
static_assert(kMaxVoices == kMaxGroups * kVoicesPerGroup);

constexpr int ProgramOfVoice(int voiceIndex) { return kFirstProgram + voiceIndex / kVoicesPerGroup; }
constexpr int NoteOfVoice(int voiceIndex) { return kFirstNote + voiceIndex % kVoicesPerGroup; }

} // namespace voice_numbering
