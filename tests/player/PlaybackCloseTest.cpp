// Closing the device in the middle of a pass: from the host, from the view
// (WM_WAVEPLAY_CLOSE), on a repeating or a paused device, and while the
// host stops at the same moment. Each way ends with an idle player whose
// next Play plays the whole file.
#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <future>

using namespace player_test;
using namespace testing_support;

namespace {

constexpr int kBlocks = 40;

// 8-bit data: the default volume leaves every byte as it is.
std::string LongFile(std::vector<uint8_t>* data = nullptr)
{
    std::vector<uint8_t> bytes = PatternBytes(4096 * kBlocks - 7);
    if (data)
        *data = bytes;
    return WriteWav("long.wav", 8, 1, 22050, bytes);
}

void ExpectIdleAndPlaysTheWholeFileNext(PlayerProbe& player, RecordingOutput& output, const std::string& path,
                                        const std::vector<uint8_t>& data)
{
    EXPECT_FALSE(player.IsPlaying()) << "playing after the close and a Stop";
    EXPECT_FALSE(player.IsPaused());
    EXPECT_FALSE(player.deviceOpen());
    player.SetRepeat(0);
    output.clearEvents();
    output.releaseBuffers();
    player.Play(path);
    ASSERT_TRUE(WaitUntil([&] { return output.count("done") >= static_cast<size_t>(kBlocks); }))
        << "the next Play did not play";
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(output.writtenBytes(), data);
    player.Stop();
    EXPECT_EQ(output.openStreams(), 0);
}

TEST(PlaybackClose, ClosingInTheMiddleOfAPassEndsIt)
{
    const struct {
        const char* name;
        int repeat;
        bool fromTheView;
    } cases[] = {
        {"Close while repeating", 1, false},
        {"WM_WAVEPLAY_CLOSE to the view while repeating", 1, true},
        {"Close while playing", 0, false},
        {"WM_WAVEPLAY_CLOSE to the view while playing", 0, true},
    };
    std::vector<uint8_t> data;
    const std::string path = LongFile(&data);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOutput output;
        output.configure([](RecordingState& s) { s.playTime = 2ms; });
        NotificationRecorder notifications;
        PlayerProbe player;
        player.Init(platform::kOffscreenParent, nullptr, 4096, platform::WAVE_MAPPER);
        player.SetRepeat(c.repeat);
        player.Play(path);
        ASSERT_TRUE(output.waitForCount("done", 5));
        if (c.fromTheView) {
            ASSERT_TRUE(platform::postWindowMessage(player.GetSafeHwnd(), WM_WAVEPLAY_CLOSE, 0, 0));
            ASSERT_TRUE(notifications.waitFor([](const Notification& n) { return n.message == WM_WAVEPLAY_CLOSE; }))
                << "the view did not close the device";
        } else {
            player.Close();
        }
        EXPECT_FALSE(player.IsPlaying()) << "the pass goes on without a device";
        EXPECT_TRUE(player.fileOpen()) << "Close keeps the file";
        player.Stop();
        ExpectIdleAndPlaysTheWholeFileNext(player, output, path, data);
        EXPECT_TRUE(Messages().empty()) << MessageLog();
        ClearMessages();
    }
}

TEST(PlaybackClose, CloseOnAPausedDeviceTakesTheQueueBackAndReturns)
{
    std::vector<uint8_t> data;
    const std::string path = LongFile(&data);
    RecordingOutput output;
    PlayerProbe player;
    output.holdBuffers();
    player.Play(path);
    player.Pause();
    ASSERT_TRUE(player.IsPaused());
    output.releaseBuffers();

    auto closed = std::async(std::launch::async, [&] { player.Close(); });
    const bool returned = closed.wait_for(3s) == std::future_status::ready;
    if (!returned)
        player.Stop(); // frees the waiting Close, so that the test ends
    closed.wait();
    ASSERT_TRUE(returned) << "Close on a paused device did not return";
    EXPECT_EQ(output.count("reset"), 1u);
    EXPECT_EQ(output.openStreams(), 0);
    ExpectIdleAndPlaysTheWholeFileNext(player, output, path, data);
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

TEST(PlaybackClose, TheViewsCloseAndTheHostsStopNeverMeetOnOneDevice)
{
    std::vector<uint8_t> data;
    const std::string path = LongFile(&data);
    RecordingOutput output;
    output.configure([](RecordingState& s) { s.playTime = 200us; });
    PlayerProbe player;
    player.Init(platform::kOffscreenParent, nullptr, 4096, platform::WAVE_MAPPER);
    for (int round = 0; round < 40; ++round) {
        player.SetRepeat(round % 2);
        player.Play(path);
        if (round % 3 != 0)
            player.Pause();
        ASSERT_TRUE(platform::postWindowMessage(player.GetSafeHwnd(), WM_WAVEPLAY_CLOSE, 0, 0));
        if (round % 4 == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(round * 50));
        player.Stop();
        // The view's close may come after the Stop: it finds no device then.
        ASSERT_TRUE(WaitUntil([&] { return output.openStreams() == 0; }, 3s)) << "round " << round;
        ASSERT_FALSE(player.IsPlaying()) << "round " << round;
        ASSERT_FALSE(player.IsPaused()) << "round " << round;
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Messages().empty()) << MessageLog();
    // A close still queued for the view (its thread may lag under load)
    // would end the next pass; a new view drops what the old one had queued.
    player.Init(platform::kOffscreenParent, nullptr, 4096, platform::WAVE_MAPPER);
    ExpectIdleAndPlaysTheWholeFileNext(player, output, path, data);
}

} // namespace
