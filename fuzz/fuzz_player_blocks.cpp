// The player's block reading on the input as a WAV file, as a pass queues
// it: blocks of the player's length read from the file, each split into its
// two channels for the view. Every byte of the data is read once, in as many
// blocks as the progress range says, and the halves hold the block's whole
// frames in order (a mono block goes to both).
#include "platform/draw/Window.h"
#include "player/WavePlay.h"

#include "FuzzSupport.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

void DiscardNotification(void*, platform::WindowId, uint32_t, uint64_t, int64_t) {}

class BlockReader : public CWavePlay {
public:
    void Run(const uint8_t* data, size_t size)
    {
        auto source = std::make_unique<platform::MemoryByteSource>(std::vector<uint8_t>(data, data + size));
        if (!CheckValidityFrom(std::move(source), "input.wav", m_wfx, 0))
            return;
        // The halves are made for a view; its window is the other target's.
        m_hParent = platform::kOffscreenParent;
        m_rcClient = {0, 0, 64, 64};
        CalcForProgess();
        if (AllocateMemory(m_dwBlockLength))
            ReadEveryBlock();
        CloseFile();
        Release();
    }

private:
    void ReadEveryBlock()
    {
        uint64_t total = 0;
        int32_t blocks = 0;
        for (;;) {
            int length = static_cast<int>(m_dwBlockLength);
            uint8_t* block = m_ppBuffers[0].get();
            if (!ReadSoundDataFromFile(block, length))
                break;
            fuzz::Require(length > 0 && static_cast<uint32_t>(length) <= m_dwBlockLength);
            total += static_cast<uint32_t>(length);
            ++blocks;
            CheckSplit(block, static_cast<uint32_t>(length),
                       SplitStereo2Mono(m_wfx, block, static_cast<uint32_t>(length)));
        }
        fuzz::Require(total == m_dwDataSize);
        fuzz::Require(blocks == m_nRangeMax);
    }

    void CheckSplit(const uint8_t* block, uint32_t length, uint32_t perChannel) const
    {
        if (m_wfx.nChannels == 1) {
            fuzz::Require(perChannel == length && std::memcmp(m_pLeftData.get(), block, length) == 0 &&
                          std::memcmp(m_pRightData.get(), block, length) == 0);
            return;
        }
        const uint32_t sampleBytes = m_wfx.wBitsPerSample / 8u;
        const uint32_t frames = length / (2 * sampleBytes);
        fuzz::Require(perChannel == frames * sampleBytes);
        for (uint32_t frame = 0; frame < frames; ++frame) {
            const uint8_t* at = block + 2 * sampleBytes * frame;
            fuzz::Require(std::memcmp(m_pLeftData.get() + sampleBytes * frame, at, sampleBytes) == 0);
            fuzz::Require(std::memcmp(m_pRightData.get() + sampleBytes * frame, at + sampleBytes, sampleBytes) == 0);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::AppFolder();
    platform::setNotificationHandler(DiscardNotification, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto reader = std::make_unique<BlockReader>();
    reader->Run(data, size);
    return 0;
}
