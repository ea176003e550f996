// The player's view as a host sees it on a real X server: a child of the
// host's window that shows what the player drew, redraws only its
// background when it is uncovered, and notifications that reach the host's
// window as client messages.
#include "TestSupport.h"
#include "XcbHost.h"
#include "XvfbDisplay.h"

#include "platform/WaveOut.h"
#include "platform/window/WindowSystem.h"
#include "player/WavePlay.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::Host;
using testing_support::waitUntil;
using testing_support::XvfbDisplay;

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 120;

// A few blocks of a 16-bit stereo saw, loud enough to be seen.
std::string WriteSaw(const std::string& name)
{
    testing_support::WavSpec shape;
    shape.channels = 2;
    shape.bits = 16;
    for (int frame = 0; frame < 5000; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            auto sample = static_cast<int16_t>(((frame * (channel + 3) * 97) % 60000) - 30000);
            shape.data.push_back(static_cast<uint8_t>(sample & 0xFF));
            shape.data.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
        }
    }
    const std::string path = testing_support::ScratchFolder() + name;
    testing_support::WriteFile(path, testing_support::MakeWav(shape));
    return path;
}

class ViewOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        XvfbDisplay& display = XvfbDisplay::instance();
        if (!display.running())
            GTEST_SKIP() << display.failure();
        installWindowSystem();
        setNotificationHandler(nullptr, nullptr);
        std::string error;
        ASSERT_TRUE(selectWaveOutput("null:0", error)) << error;
        m_host.emplace();
        ASSERT_TRUE(m_host->connected()) << "cannot reach " << display.name();
    }

    // Plays the file to its end with the view in the host's window.
    void PlayToTheEnd(CWavePlay& player, const std::string& path)
    {
        const Rect place{20, 30, 20 + kWidth, 30 + kHeight};
        player.Init(m_host->window(), &place, 4096, WAVE_MAPPER);
        ASSERT_NE(player.GetSafeHwnd(), 0u) << testing_support::MessageLog();
        // The erase of the first mapping comes through the server; played
        // at once, the blocks would be drawn before it and wiped by it.
        const Raster unpainted(kWidth, kHeight);
        ASSERT_TRUE(waitUntil([&] { return Drawn(player) != unpainted; })) << "no erase after mapping";
        player.Play(path);
        ASSERT_TRUE(waitUntil([&] { return !player.IsPlaying(); })) << "the pass did not end";
    }

    Raster Shown(const CWavePlay& player) { return m_host->readBack(Child(player), kWidth, kHeight); }
    static xcb_window_t Child(const CWavePlay& player) { return static_cast<xcb_window_t>(player.GetSafeHwnd()); }
    static Raster Drawn(const CWavePlay& player)
    {
        Raster picture;
        player.CopyPicture(picture);
        return picture;
    }

    std::optional<Host> m_host;
};

TEST_F(ViewOnX11, TheChildWindowShowsTheLastBlockAsDrawnAndOnlyTheBackgroundOnceUncovered)
{
    CWavePlay player;
    PlayToTheEnd(player, WriteSaw("saw.wav"));
    const Raster waveform = Drawn(player);
    ASSERT_EQ(waveform.width(), kWidth);
    EXPECT_TRUE(waitUntil([&] { return Shown(player) == waveform; })) << "the server shows what was drawn";
    std::string error;
    EXPECT_TRUE(savePng(Shown(player), testing_support::ScratchFolder() + "shown.png", error)) << error;

    xcb_unmap_window(m_host->connection(), Child(player));
    xcb_map_window(m_host->connection(), Child(player));
    xcb_flush(m_host->connection());
    ASSERT_TRUE(waitUntil([&] { return Drawn(player) != waveform; })) << "uncovering erases the view";
    const Raster uncovered = Drawn(player);
    EXPECT_TRUE(waitUntil([&] { return Shown(player) == uncovered; }));

    // Closing draws the plain background: the same picture as the erase.
    player.Stop();
    EXPECT_EQ(Drawn(player), uncovered) << "an erase draws the background alone";
    EXPECT_EQ(testing_support::MessageLog(), "");
}

TEST_F(ViewOnX11, NotificationsReachTheHostWindowAsClientMessages)
{
    CWavePlay player;
    PlayToTheEnd(player, WriteSaw("saw.wav"));
    const int range = player.GetRangeMax();
    ASSERT_EQ(range, 5); // 20000 bytes in blocks of 4096

    // (message, wParam, lParam) in the five words of the event.
    std::vector<std::array<uint32_t, 5>> received;
    while (auto message = m_host->nextMessage()) {
        if (message->type != m_host->messageAtom())
            continue;
        const uint32_t* words = message->data.data32;
        received.push_back({words[0], words[1], words[2], words[3], words[4]});
        if (received.size() == static_cast<size_t>(range) + 1)
            break;
    }
    ASSERT_EQ(received.size(), static_cast<size_t>(range) + 1);
    EXPECT_EQ(received[0], (std::array<uint32_t, 5>{WM_WAVEPLAY_PROGRESS, 5, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}))
        << "the range first, with lParam -1";
    for (int block = 1; block <= range; ++block)
        EXPECT_EQ(received[static_cast<size_t>(block)],
                  (std::array<uint32_t, 5>{WM_WAVEPLAY_PROGRESS, static_cast<uint32_t>(block), 0, 5, 0}));
}

} // namespace
