// The capture output on a disk that answers late: the player's Stop returns
// only once the capture stands complete under its name, however long the
// file takes, and a slow write is waited for instead of counting as a device
// that stopped answering.
#include "PlayerTestSupport.h"

#include "platform/FaultInjection.h"
#include "platform/audio/OutputQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace player_test;
using namespace testing_support;

namespace {

// Longer than a wait for a device that may hang, so that a close or a reset
// that gave up would return before the file is done.
constexpr auto kSlowCall = platform::OutputQueue::kAnswerLimit + 1s;

// The next file call of this kind takes kSlowCall, then succeeds.
std::atomic<unsigned> g_slowKind{0};
std::atomic<bool> g_slowCallStarted{false};

void slowNextCall(platform::fault::Kind kind)
{
    g_slowCallStarted = false;
    g_slowKind = kind;
}

} // namespace

// This program's answer to the file layer: nothing fails, one call is slow.
namespace platform::fault {
bool shouldFail(Kind kind)
{
    unsigned armed = kind;
    if (g_slowKind.load(std::memory_order_relaxed) == kind && g_slowKind.compare_exchange_strong(armed, 0)) {
        g_slowCallStarted = true;
        std::this_thread::sleep_for(kSlowCall);
    }
    return false;
}
} // namespace platform::fault

namespace {

constexpr uint32_t kBlock = 4096;

std::vector<uint8_t> Heard16(const std::vector<uint8_t>& data) { return ScaledData(data, 16, 127); }

TEST(CaptureOnSlowDisk, StopReturnsOnceTheCaptureIsSavedHoweverLongItsSyncTakes)
{
    const std::vector<uint8_t> data = PatternBytes(kBlock * 3 + 100);
    const std::string path = WriteWav("in.wav", 16, 2, 44100, data);
    const std::string capture = ScratchFolder() + "heard.wav";
    SelectedOutput output("wav:" + capture);
    ASSERT_TRUE(output.selected());
    CWavePlay player;
    player.Play(path);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); })) << "the pass did not end";

    slowNextCall(platform::fault::Sync);
    const auto stopping = Clock::now();
    player.Stop();
    EXPECT_GE(Clock::now() - stopping, kSlowCall) << "the capture's sync was not under way at the stop";
    EXPECT_EQ(DataChunkOf(capture), Heard16(data));
    EXPECT_EQ(ListFolder(ScratchFolder()), (std::vector<std::string>{"heard.wav", "in.wav"}))
        << "no staging file is left";
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

TEST(CaptureOnSlowDisk, AStopDuringASlowWriteWaitsForItAndSavesWhatWasHeard)
{
    const std::vector<uint8_t> data = PatternBytes(kBlock * 10, 5);
    const std::string path = WriteWav("in.wav", 16, 1, 11025, data);
    const std::string capture = ScratchFolder() + "heard.wav";
    SelectedOutput output("wav:" + capture + "@1");
    ASSERT_TRUE(output.selected());
    CWavePlay player;
    player.Play(path);
    slowNextCall(platform::fault::Write);
    ASSERT_TRUE(WaitUntil([&] { return g_slowCallStarted.load(); })) << "nothing was written";

    player.Stop();
    const std::vector<uint8_t> heard = DataChunkOf(capture);
    const std::vector<uint8_t> all = Heard16(data);
    EXPECT_FALSE(heard.empty());
    EXPECT_LT(heard.size(), all.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), all.begin())) << "a prefix of the file, as it was heard";
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

} // namespace
