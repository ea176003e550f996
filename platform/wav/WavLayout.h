// The RIFF/WAVE layout as this system reads and writes it: the chunk
// header, the PCM format record of "fmt ", the sampler chunk "smpl" with its
// loop records, and the 44-byte header of a file that holds only "fmt " and
// "data" (what the writers put first). Offsets are from the start of a
// chunk's body unless they say otherwise.
#pragma once

#include "platform/Riff.h"
#include "platform/WaveFormat.h"

#include <cstddef>
#include <cstdint>

namespace platform::wav {

constexpr uint32_t kRiffId = FourCC("RIFF");
constexpr uint32_t kWaveForm = FourCC("WAVE");
constexpr uint32_t kFmtId = FourCC("fmt ");
constexpr uint32_t kDataId = FourCC("data");
constexpr uint32_t kSmplId = FourCC("smpl");

// Every chunk: identifier, then the body size.
namespace chunk {
constexpr size_t kId = 0;
constexpr size_t kSize = 4;
constexpr size_t kHeaderBytes = 8;
} // namespace chunk

// The RIFF chunk's header and its form type.
constexpr size_t kRiffFormType = chunk::kHeaderBytes;
constexpr size_t kRiffHeaderBytes = kRiffFormType + 4;

// The format record of "fmt " (WAVEFORMATEX).
namespace fmt {
constexpr size_t kFormatTag = 0;
constexpr size_t kChannels = 2;
constexpr size_t kSampleRate = 4;
constexpr size_t kBytesPerSecond = 8;
constexpr size_t kBlockAlign = 12;
constexpr size_t kBitsPerSample = 14;
constexpr size_t kPcmBytes = 16; // a PCM record ends after the bits per sample
constexpr size_t kExtraSize = 16;
constexpr size_t kRecordBytes = 18; // with the size of the extra bytes
static_assert(offsetof(WAVEFORMATEX, wFormatTag) == kFormatTag);
static_assert(offsetof(WAVEFORMATEX, nChannels) == kChannels);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == kSampleRate);
static_assert(offsetof(WAVEFORMATEX, nAvgBytesPerSec) == kBytesPerSecond);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == kBlockAlign);
static_assert(offsetof(WAVEFORMATEX, wBitsPerSample) == kBitsPerSample);
static_assert(kBitsPerSample + 2 == kPcmBytes);
static_assert(offsetof(WAVEFORMATEX, cbSize) == kExtraSize && sizeof(WAVEFORMATEX) == kRecordBytes);
} // namespace fmt

// The sampler chunk: a fixed header, then its loop records.
namespace smpl {
constexpr size_t kManufacturer = 0;
constexpr size_t kProduct = 4;
constexpr size_t kSamplePeriod = 8; // nanoseconds per frame
constexpr size_t kUnityNote = 12;   // MIDI note played at the recorded pitch
constexpr size_t kPitchFraction = 16;
constexpr size_t kSmpteFormat = 20;
constexpr size_t kSmpteOffset = 24;
constexpr size_t kLoopCount = 28;
constexpr size_t kSamplerData = 32;
constexpr size_t kHeaderBytes = 36;
static_assert(kSamplerData + 4 == kHeaderBytes);
} // namespace smpl

// One loop record of the sampler chunk.
namespace loop {
constexpr size_t kIdentifier = 0;
constexpr size_t kType = 4;
constexpr size_t kStart = 8; // in frames
constexpr size_t kEnd = 12;
constexpr size_t kFraction = 16;
constexpr size_t kPlayCount = 20;
constexpr size_t kRecordBytes = 24;
static_assert(kPlayCount + 4 == kRecordBytes);
} // namespace loop

// The loop record as the reader hands it out, field for field.
struct LoopRecord {
    uint32_t dwIdentifier;
    uint32_t dwType;
    uint32_t dwStart;
    uint32_t dwEnd;
    uint32_t dwFraction;
    uint32_t dwPlayCount;
};
static_assert(sizeof(LoopRecord) == loop::kRecordBytes);

// A file that begins with "RIFF", "WAVE", a PCM "fmt " of 16 bytes and the
// "data" chunk's header: offsets from the start of the file.
namespace canonical {
constexpr size_t kRiffSize = chunk::kSize;
constexpr size_t kFmtChunk = kRiffHeaderBytes;
constexpr size_t kFmtBody = kFmtChunk + chunk::kHeaderBytes;
constexpr size_t kBitsPerSample = kFmtBody + fmt::kBitsPerSample;
constexpr size_t kDataChunk = kFmtBody + fmt::kPcmBytes;
constexpr size_t kDataSize = kDataChunk + chunk::kSize;
constexpr size_t kHeaderBytes = kDataChunk + chunk::kHeaderBytes;
static_assert(kFmtChunk == 12 && kBitsPerSample == 34 && kDataChunk == 36 && kDataSize == 40 && kHeaderBytes == 44);
} // namespace canonical

} // namespace platform::wav
