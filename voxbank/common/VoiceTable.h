// The voice table every stage works on: up to 528 voices, each with two
// sample slots, and the instrument records of the sound bank built from it.
// Plain data with no project includes, so any stage can take it.
#pragma once

#include <array>
#include <cstdint>

constexpr int kMaxVoices = 528; // six drum-set groups of 88 voices
constexpr int kVoicesPerGroup = 88;
constexpr int kMaxGroups = 6;
constexpr int kSlotsPerVoice = 2;
constexpr int kMaxInstruments = 1024;

struct SampleSlot {
    char szPath[256];
    int32_t nBits;
    int32_t nSampleRate;
    int32_t nChannels;
    uint32_t dwDataSize;
    int32_t nVelLow;
    int32_t nVelHi;
    int32_t nVolume;
    int32_t nCoarseTune;
    int32_t nFineTune;
    int32_t nRootKey;
    uint32_t dwSamplePeriod;
    uint32_t dwPitchFraction;
};

struct VoiceEntry {
    int32_t nVoiceNo;
    int32_t nProgramNo;
    int32_t nNoteNo;
    char szGroupName[33];
    char szVoiceName[33];
    char szInsFilePath[256];
    SampleSlot Slots[kSlotsPerVoice];
};

using Voices = std::array<VoiceEntry, kMaxVoices>;

// One instrument of the sound bank; record i of a build describes voice i.
struct INS_INFO {
    char szInsFilePath[256];
    char szGroupName[33];
    int32_t nProgramNo;
    int32_t nBankLo;
    int32_t nBankHi;
    int32_t nNoteNo;
    int32_t nExclusiveNo; // -1 = none
    uint32_t dwInsOffset;
    uint32_t dwDrumsetOffset;
};
