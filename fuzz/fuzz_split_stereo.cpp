// The stereo splitter on the input bytes; the halves it writes are removed
// after every run. When the WAV reader accepts the input, it holds a whole
// frame, all of its chunks fit and it has one "fmt " chunk (the splitter
// takes in every chunk, the reader stops at the data), the reader must
// accept both halves as mono files of the same sample size, each with half
// of the whole frames.
#include "voxbank/tools/SplitStereo.h"

#include "platform/wav/WavReader.h"

#include "FuzzSupport.h"

#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A RIFF "WAVE" at the start whose chunks all fit, with one "fmt " chunk.
bool PlainLayout(const uint8_t* data, size_t size)
{
    platform::RiffFile riff;
    riff.attach(std::make_unique<platform::MemoryByteSource>(std::vector<uint8_t>(data, data + size)));
    platform::RiffChunk form, chunk;
    int formats = 0;
    if (riff.findRiff(platform::FourCC("WAVE"), form) != platform::RiffStatus::Ok || form.headerOffset != 0)
        return false;
    for (;;) {
        platform::RiffStatus status = riff.nextChunk(form, chunk);
        if (status == platform::RiffStatus::NotFound)
            return formats == 1;
        formats += chunk.id == platform::FourCC("fmt ") ? 1 : 0;
        if (status != platform::RiffStatus::Ok || riff.ascend(chunk, &form) != platform::RiffStatus::Ok)
            return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::AppFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::AppFolder() + "stereo.wav";
    const std::string left = StereoHalfPath(path, false), right = StereoHalfPath(path, true);
    const int split = SplitStereoWavFrom(
        std::make_unique<platform::MemoryByteSource>(std::vector<uint8_t>(data, data + size)), path);

    platform::wav::WavInfoReader input;
    auto source = std::make_unique<platform::MemoryByteSource>(std::vector<uint8_t>(data, data + size));
    const bool readable = input.openFrom(std::move(source), path);
    const WAVEFORMATEX format = input.format();
    const uint32_t sampleBytes = format.wBitsPerSample / 8u;
    if (readable && format.nChannels == 2 && input.dataSize() >= 2 * sampleBytes && PlainLayout(data, size)) {
        Require(split == 1);
        const uint32_t halfSize = input.dataSize() / (2 * sampleBytes) * sampleBytes;
        for (const std::string& half : {left, right}) {
            platform::wav::WavInfoReader reader;
            Require(reader.open(half));
            Require(reader.format().nChannels == 1 && reader.format().wBitsPerSample == format.wBitsPerSample);
            Require(reader.dataSize() == halfSize);
        }
    }
    platform::removeFile(left);
    platform::removeFile(right);
    return 0;
}
