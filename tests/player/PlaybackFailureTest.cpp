// The player when a call of the wave output fails: the message it shows,
// the state it is left in, and that the device is closed and the next play
// works all the same. Also a ring that cannot be allocated.
#include "PlayerTestSupport.h"

#include "platform/MessageSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>

using namespace player_test;
using namespace testing_support;

// Fails the nothrow array allocations of the player's ring while set; the
// other allocations of the process go on as usual.
static std::atomic<bool> g_failRingAllocation{false};

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (g_failRingAllocation.load())
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// 16-bit stereo 44100 Hz: a ring of 8 buffers, 20 blocks of data.
constexpr uint32_t kRing = 8;
constexpr size_t kDataBytes = 4096 * 20;

struct FailureCase {
    const char* name;
    const char* call;
    int64_t after; // good calls before the failing one
    uint32_t result;
    // Plays up to the failure; the buffers are held unless it releases them.
    std::function<void(PlayerProbe&, RecordingOutput&, const std::string&)> act;
    std::vector<std::string> messages;
    bool playing; // after act
    bool paused;
    // No buffer was queued, so none comes back to end the pass: it ends at
    // once, and the application is told so.
    bool endsAtOnce = false;
};

void PlayHeld(PlayerProbe& player, RecordingOutput&, const std::string& path) { player.Play(path); }

void PlayAndRelease(PlayerProbe& player, RecordingOutput& output, const std::string& path)
{
    player.Play(path);
    output.releaseBuffers();
    ASSERT_TRUE(WaitUntil([&] { return output.count("done") >= kRing + 2; })) << "the buffers did not come back";
    std::this_thread::sleep_for(50ms);
}

void PlayAndStop(PlayerProbe& player, RecordingOutput&, const std::string& path)
{
    player.Play(path);
    player.Stop();
}

const FailureCase kCases[] = {
    {"prepare_of_the_first_buffer",
     "prepare",
     0,
     platform::MMSYSERR_NOMEM,
     PlayHeld,
     {"waveOutPrepareHeader failed", "Add output buffer to queue failed"},
     false,
     false,
     true},
    {"prepare_in_the_initial_queueing",
     "prepare",
     2,
     platform::MMSYSERR_ERROR,
     PlayHeld,
     {"waveOutPrepareHeader failed", "Add output buffer to queue failed"},
     true,
     false},
    {"write_of_the_first_buffer",
     "write",
     0,
     platform::MMSYSERR_ERROR,
     PlayHeld,
     {"waveOutWrite failed", "Add output buffer to queue failed"},
     false,
     false,
     true},
    {"prepare_in_a_refill",
     "prepare",
     kRing,
     platform::MMSYSERR_ERROR,
     [](PlayerProbe& p, RecordingOutput& o, const std::string& path) {
         p.Play(path);
         o.releaseBuffers();
         ASSERT_TRUE(WaitUntil([&] { return !p.IsPlaying(); })) << "a ring short of a buffer still ends";
     },
     {"waveOutPrepareHeader failed"},
     false,
     false},
    {"write_in_a_refill",
     "write",
     kRing + 1,
     platform::MMSYSERR_ERROR,
     [](PlayerProbe& p, RecordingOutput& o, const std::string& path) {
         p.Play(path);
         o.releaseBuffers();
         ASSERT_TRUE(WaitUntil([&] { return !p.IsPlaying(); })) << "a ring short of a buffer still ends";
     },
     {"waveOutWrite failed"},
     false,
     false},
    // The buffer stays counted as queued, so the pass goes on until Stop.
    {"unprepare_in_the_callback",
     "unprepare",
     0,
     platform::MMSYSERR_ERROR,
     PlayAndRelease,
     {"waveOutUnprepareHeader failed"},
     true,
     false},
    {"pause",
     "pause",
     0,
     platform::MMSYSERR_ERROR,
     [](PlayerProbe& p, RecordingOutput&, const std::string& path) {
         p.Play(path);
         p.Pause();
     },
     {"waveOutPause failed"},
     true,
     false},
    {"restart",
     "restart",
     0,
     platform::MMSYSERR_ERROR,
     [](PlayerProbe& p, RecordingOutput&, const std::string& path) {
         p.Play(path);
         p.Pause();
         p.Restart();
     },
     {"waveOutRestart failed"},
     true,
     false},
    {"restart_by_play",
     "restart",
     0,
     platform::MMSYSERR_ERROR,
     [](PlayerProbe& p, RecordingOutput&, const std::string& path) {
         p.Play(path);
         p.Pause();
         p.Play(path);
     },
     {"waveOutRestart failed"},
     true,
     false},
    {"pause_in_stop", "pause", 0, platform::MMSYSERR_ERROR, PlayAndStop, {"waveOutPause failed"}, false, false},
    // The held buffers must come back before the device can close: Stop
    // lets them play out.
    {"reset_in_stop",
     "reset",
     0,
     platform::MMSYSERR_ERROR,
     [](PlayerProbe& p, RecordingOutput& o, const std::string& path) {
         p.Play(path);
         o.releaseBuffers();
         p.Stop();
     },
     {"waveOutReset failed"},
     false,
     false},
    {"close_in_stop", "close", 0, platform::MMSYSERR_ERROR, PlayAndStop, {"waveOutClose failed"}, false, false},
    // A buffer still queued: Close takes the queue back and closes.
    {"close_while_still_playing", "close", 0, platform::WAVERR_STILLPLAYING, PlayAndStop, {}, false, false},
};

class OutputFailure : public ::testing::TestWithParam<FailureCase> {};

// Runs the step on a thread of its own and fails the program when it does
// not end: a hang would otherwise stop the run without a word.
void WithinTenSeconds(const char* what, const std::function<void()>& step)
{
    std::atomic<bool> done{false};
    std::thread runner([&] {
        step();
        done = true;
    });
    if (!WaitUntil([&] { return done.load(); }, 10s)) {
        std::fprintf(stderr, "%s did not end within 10 s\n", what);
        std::abort();
    }
    runner.join();
}

TEST_P(OutputFailure, TheMessageIsShownAndTheNextPlayWorks)
{
    const FailureCase& c = GetParam();
    const std::vector<uint8_t> data = PatternBytes(kDataBytes);
    const std::string path = WriteWav("in.wav", 16, 2, 44100, data);
    RecordingOutput output;
    NotificationRecorder notifications;
    // Buffers take a little time, so that a Stop meets some still queued.
    output.configure([](RecordingState& s) { s.playTime = 2ms; });
    output.holdBuffers();
    output.failCalls(c.call, 1, c.after, c.result);
    PlayerProbe player;

    WithinTenSeconds(c.name, [&] { c.act(player, output, path); });
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(MessageTexts(), c.messages) << MessageLog();
    {
        std::lock_guard lock(MessagesMutex());
        for (const Message& m : Messages())
            EXPECT_EQ(m.type, static_cast<unsigned>(platform::kBoxError)) << m.text;
    }
    EXPECT_EQ(player.IsPlaying() != 0, c.playing);
    EXPECT_EQ(player.IsPaused() != 0, c.paused);
    if (c.endsAtOnce) {
        EXPECT_TRUE(notifications.waitFor([](const Notification& n) { return n.is(0, WM_WAVEPLAY_CLOSE, 0, 0); }))
            << Describe(notifications.received());
    }

    WithinTenSeconds("Stop", [&] { player.Stop(); });
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.deviceOpen());
    EXPECT_FALSE(player.fileOpen());
    // A device whose close failed is the only one left behind.
    const int leftOpen = std::string(c.call) == "close" && c.result != platform::WAVERR_STILLPLAYING ? 1 : 0;
    EXPECT_EQ(output.openStreams(), leftOpen);

    ClearMessages();
    output.clearEvents();
    output.releaseBuffers();
    player.Play(path);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); })) << "the next pass did not end";
    EXPECT_EQ(output.writtenBytes(), ScaledData(data, 16, 127));
    EXPECT_EQ(output.count("prepare"), output.count("write"));
    WithinTenSeconds("the last Stop", [&] { player.Stop(); });
    EXPECT_EQ(output.openStreams(), leftOpen);
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

INSTANTIATE_TEST_SUITE_P(Calls, OutputFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FailureCase>& caseInfo) { return caseInfo.param.name; });

TEST(RingAllocation, AFailureIsReportedBeforeTheDeviceOpensAndTheNextPlayWorks)
{
    const std::vector<uint8_t> data = PatternBytes(4096 * 3);
    const std::string path = WriteWav("in.wav", 16, 2, 44100, data);
    RecordingOutput output;
    PlayerProbe player;

    g_failRingAllocation = true;
    player.Play(path);
    g_failRingAllocation = false;
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Allocate memory failed"}) << MessageLog();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.deviceOpen());
    EXPECT_EQ(output.count("open"), 0u);

    ClearMessages();
    player.Play(path);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); })) << "the next pass did not end";
    EXPECT_EQ(output.writtenBytes(), ScaledData(data, 16, 127));
    player.Stop();
    EXPECT_EQ(output.openStreams(), 0);
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

} // namespace
