// The WAV format record as stored in a "fmt " chunk (18 bytes, packed). The
// wave output takes it as it is read from the file.
#pragma once

#include <cstdint>

// samplescope.h defines the same record for hosts; one guard for both.
#ifndef VOXBANK_WAVEFORMATEX_DEFINED
#define VOXBANK_WAVEFORMATEX_DEFINED
#pragma pack(push, 1)
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
#endif
static_assert(sizeof(WAVEFORMATEX) == 18, "format record is 18 bytes");

constexpr uint16_t WAVE_FORMAT_PCM = 1;
