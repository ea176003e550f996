// The view's drawing through the offscreen surface: the first bytes choose
// the view's place and size and its colours, the rest is a WAV file whose
// blocks are read, split and drawn one after the other as a pass draws them
// (under the module lock). The picture keeps the view's size throughout.
#include "platform/window/WindowSystem.h"
#include "player/WavePlay.h"
#include "player/engine/ModuleLock.h"

#include "FuzzSupport.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

void DiscardNotification(void*, platform::WindowId, uint32_t, uint64_t, int64_t) {}

class ViewDrawer : public CWavePlay {
public:
    void Run(fuzz::Choices& choices)
    {
        const int32_t left = static_cast<int32_t>(choices.between(0, 40));
        const int32_t top = static_cast<int32_t>(choices.between(0, 40));
        const platform::Rect rect{left, top, left + static_cast<int32_t>(choices.between(0, 700)),
                                  top + static_cast<int32_t>(choices.between(0, 300))};
        const uint32_t colours = choices.take(1);
        Init(platform::kOffscreenParent, &rect, 4096, platform::WAVE_MAPPER);
        if (colours & 1)
            SetColors(choices.take(3), choices.take(3), choices.take(3), choices.take(3));
        auto source = std::make_unique<platform::MemoryByteSource>(
            std::vector<uint8_t>(choices.rest(), choices.rest() + choices.restSize()));
        if (CheckValidityFrom(std::move(source), "input.wav", m_wfx, 0)) {
            CalcForProgess();
            if (AllocateMemory(m_dwBlockLength))
                DrawEveryBlock(rect);
            CloseFile();
        }
        DestroyWindow();
        Release();
    }

private:
    void DrawEveryBlock(const platform::Rect& rect)
    {
        for (int blocks = 0; blocks < 64; ++blocks) {
            std::lock_guard lock(g_csWavePlay);
            int length = static_cast<int>(m_dwBlockLength);
            uint8_t* block = m_ppBuffers[0].get();
            if (!ReadSoundDataFromFile(block, length))
                break;
            if (m_hParent && !m_rcClient.empty())
                DrawWave(SplitStereo2Mono(m_wfx, block, static_cast<uint32_t>(length)));
        }
        platform::Raster picture;
        if (CopyPicture(picture))
            fuzz::Require(picture.width() == rect.right - rect.left && picture.height() == rect.bottom - rect.top);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::AppFolder();
    platform::installWindowSystem();
    platform::setNotificationHandler(DiscardNotification, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Choices choices(data, size);
    auto drawer = std::make_unique<ViewDrawer>();
    drawer->Run(choices);
    return 0;
}
