// The player's view as a host sees it on a real X server: a child of the
// host's window that shows what the player drew, redraws only its
// background when it is uncovered, takes the buffers that come back to it
// as MM_WOM_DONE and goes from the server with the player; notifications
// reach the host's window as client messages.
#include "PlayerTestSupport.h"
#include "TestSupport.h"
#include "XcbHost.h"
#include "XvfbDisplay.h"

#include "platform/WaveOut.h"
#include "platform/window/WindowSystem.h"
#include "player/WavePlay.h"
#include "player/engine/ModuleLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace platform;
using testing_support::Host;
using testing_support::waitUntil;
using testing_support::XvfbDisplay;

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 120;

// A few blocks of a 16-bit stereo saw, loud enough to be seen.
std::string WriteSaw(const std::string& name, int frames = 5000)
{
    testing_support::WavSpec shape;
    shape.channels = 2;
    shape.bits = 16;
    for (int frame = 0; frame < frames; ++frame) {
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

    // Puts the view into the host's window and waits for the erase of its
    // first mapping, which comes through the server: blocks played before
    // it would be drawn and then wiped by it.
    void ShowView(CWavePlay& player)
    {
        const Rect place{20, 30, 20 + kWidth, 30 + kHeight};
        player.Init(m_host->window(), &place, 4096, WAVE_MAPPER);
        ASSERT_NE(player.GetSafeHwnd(), 0u) << testing_support::MessageLog();
        const Raster unpainted(kWidth, kHeight);
        ASSERT_TRUE(waitUntil([&] { return Drawn(player) != unpainted; })) << "no erase after mapping";
    }

    // Plays the file to its end with the view in the host's window.
    void PlayToTheEnd(CWavePlay& player, const std::string& path)
    {
        ASSERT_NO_FATAL_FAILURE(ShowView(player));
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

    // The children of a window as the server has them.
    std::vector<xcb_window_t> ChildrenOf(xcb_window_t window)
    {
        xcb_connection_t* c = m_host->connection();
        std::vector<xcb_window_t> children;
        if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
            const xcb_window_t* first = xcb_query_tree_children(tree);
            children.assign(first, first + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        return children;
    }

    bool WindowExists(xcb_window_t window)
    {
        xcb_connection_t* c = m_host->connection();
        xcb_generic_error_t* error = nullptr;
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error);
        const bool exists = attributes != nullptr;
        std::free(attributes);
        std::free(error);
        return exists;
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

TEST_F(ViewOnX11, DestroyingThePlayerDestroysItsWindowOnTheServer)
{
    xcb_window_t child = XCB_WINDOW_NONE;
    {
        CWavePlay player;
        const Rect place{5, 5, 105, 65};
        player.Init(m_host->window(), &place, 4096, WAVE_MAPPER);
        child = Child(player);
        ASSERT_NE(child, XCB_WINDOW_NONE) << testing_support::MessageLog();
        const std::vector<xcb_window_t> children = ChildrenOf(m_host->window());
        ASSERT_NE(std::find(children.begin(), children.end(), child), children.end());
        ASSERT_TRUE(WindowExists(child));
    }
    // The library's requests travel on a connection of its own: wait for
    // the server to have taken them.
    EXPECT_TRUE(waitUntil([&] { return !WindowExists(child); })) << "the view's window outlived the player";
    const std::vector<xcb_window_t> children = ChildrenOf(m_host->window());
    EXPECT_EQ(std::find(children.begin(), children.end(), child), children.end());
    EXPECT_TRUE(WindowExists(m_host->window())) << "the host's window stays";
}

// Reaches the headers of the ring, as a device that reports through a
// window would hand them back.
class RingProbe : public CWavePlay {
public:
    int64_t headerParam(uint32_t index)
    {
        std::lock_guard lock(g_csWavePlay);
        return index < m_nBufferCount ? reinterpret_cast<int64_t>(m_ppHeaders[index].get()) : 0;
    }
};

TEST_F(ViewOnX11, ADoneBufferPostedToTheViewIsRefilledAndDrawnByItsWindow)
{
    player_test::RecordingOutput output;
    output.holdBuffers();
    // Longer than the ring, so that a returned buffer has a block to take.
    const std::string path = WriteSaw("long-saw.wav", 40000);
    RingProbe player;
    ASSERT_NO_FATAL_FAILURE(ShowView(player));
    player.Play(path);
    ASSERT_TRUE(player.IsPlaying()) << testing_support::MessageLog();
    const size_t ring = output.count("write");
    ASSERT_GE(ring, 2u) << "the ring is queued and held";
    const Raster lastQueued = Drawn(player);

    // Not one of the player's headers: the view leaves it alone.
    int64_t foreign = 0;
    EXPECT_TRUE(postWindowMessage(player.GetSafeHwnd(), MM_WOM_DONE, 0, reinterpret_cast<int64_t>(&foreign)));
    const uint32_t index = 1;
    EXPECT_TRUE(postWindowMessage(player.GetSafeHwnd(), MM_WOM_DONE, 0, player.headerParam(index)));
    ASSERT_TRUE(output.waitForCount("write", ring + 1)) << "the buffer came back through the server";
    const std::vector<player_test::DeviceEvent> writes = output.eventsNamed("write");
    EXPECT_EQ(writes.size(), ring + 1) << "the foreign header refilled nothing";
    EXPECT_EQ(writes.back().value, index);
    EXPECT_NE(writes.back().thread, std::this_thread::get_id()) << "refilled on the view's thread";
    EXPECT_EQ(output.eventsNamed("unprepare").size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return Drawn(player) != lastQueued; })) << "the refilled block is drawn";
    const Raster refilled = Drawn(player);
    EXPECT_TRUE(waitUntil([&] { return Shown(player) == refilled; })) << "and shown";
    player.Stop();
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
