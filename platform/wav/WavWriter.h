// The one writer of WAV headers: chunk headers, the 44-byte header of a PCM
// file whose "data" follows its "fmt " (the capture, the decomposer's
// samples), and the sampler chunk with its loops.
#pragma once

#include "platform/wav/WavLayout.h"

#include <cstdint>
#include <vector>

namespace platform::wav {

// The format of a PCM file as a writer gives it; the byte rate and block
// alignment follow from it.
struct PcmFormat {
    uint16_t channels = 1;
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 16;
};

void EncodeChunkHeader(uint8_t* at, uint32_t id, uint32_t size);

// RIFF, WAVE, a 16-byte PCM "fmt " and the "data" header. The RIFF size
// counts the data, its pad byte and trailingBytes of chunks after it.
void EncodePcmHeader(uint8_t (&header)[canonical::kHeaderBytes], const PcmFormat& format, uint32_t dataBytes,
                     uint32_t trailingBytes = 0);

// The sizes of a file in the layout above, rewritten as its data grows.
uint32_t RiffSizeOf(uint64_t dataBytes, uint64_t trailingBytes = 0);

// A "smpl" chunk, header included, with one record per loop.
struct SamplerValues {
    uint32_t samplePeriod = 0;
    uint32_t unityNote = 60;
    uint32_t pitchFraction = 0;
};
std::vector<uint8_t> EncodeSamplerChunk(const SamplerValues& values, const std::vector<LoopRecord>& loops);

} // namespace platform::wav
