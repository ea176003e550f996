// The WAV reader over bytes in memory: whatever it accepts must describe
// sample data that lies inside the input.
#include "player/WavePlay.h"

#include "FuzzSupport.h"

#include <cstdlib>

namespace {

struct Reader : CWavePlay {
    using CWavePlay::CheckValidityFrom;
    using CWavePlay::m_hmmio;
    using CWavePlay::m_lDataOffset;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::AppFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader reader;
    WAVEFORMATEX format{};
    auto source = std::make_unique<platform::MemoryByteSource>(std::vector<uint8_t>(data, data + size));
    if (!reader.CheckValidityFrom(std::move(source), "fuzz.wav", format, 0))
        return 0;
    const uint64_t offset = static_cast<uint64_t>(reader.m_lDataOffset);
    const uint64_t length = static_cast<uint64_t>(reader.GetDataSize());
    if (reader.m_lDataOffset < 0 || reader.GetDataSize() <= 0 || offset + length > size)
        std::abort();
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
        std::abort();
    uint32_t loopStart = 0, loopEnd = 0;
    reader.GetLoopStartLoopEnd(loopStart, loopEnd);
    int coarse = 0, fine = 0;
    reader.GetCTuneFTune(coarse, fine);
    reader.CalcCTuneFTune(static_cast<int>(loopStart), static_cast<int>(loopEnd), static_cast<int>(format.nSamplesPerSec));
    return 0;
}
