// The WAV reader over bytes in memory: whatever it accepts must describe
// sample data that lies inside the input.
#include "platform/wav/WavReader.h"

#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::AppFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::RiffFile wave;
    wave.attach(std::make_unique<platform::MemoryByteSource>(std::vector<uint8_t>(data, data + size)));
    platform::wav::WavHeader header;
    if (platform::wav::ReadWavHeader(wave, header))
        return 0;
    const uint64_t offset = static_cast<uint64_t>(header.dataOffset);
    if (header.dataOffset < 0 || header.dataSize == 0 || offset + header.dataSize > size || wave.position() != offset)
        std::abort();
    if (header.format.wBitsPerSample != 8 && header.format.wBitsPerSample != 16)
        std::abort();
    if (header.cut.cut && (header.cut.present != header.dataSize || header.cut.stated <= header.cut.present))
        std::abort();
    // The build's reader takes the same file unless its data is cut short.
    platform::wav::WavInfoReader build;
    const bool taken = build.openFrom(
        std::make_unique<platform::MemoryByteSource>(std::vector<uint8_t>(data, data + size)), "fuzz.wav");
    if (taken == header.cut.cut)
        std::abort();
    platform::wav::TuningOf(header.samplePeriod, static_cast<int>(header.format.nSamplesPerSec));
    return 0;
}
