// Many quick cycles of play, pause, restart, position, repeat, close (from
// the host and from the view's thread) and stop while the output's thread
// refills the ring and draws the view: no data race (run it under
// ThreadSanitizer), no deadlock, every Stop leaves the player idle and the
// next Play plays the whole file.
#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace player_test;
using namespace testing_support;

namespace {

// Fails the whole program when the test hangs: a deadlock would otherwise
// stop the run without a word.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, const char* what) : m_what(what)
    {
        m_thread = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                std::fprintf(stderr, "watchdog: %s did not finish within %lld s (deadlock?)\n", m_what,
                             static_cast<long long>(limit.count()));
                std::abort();
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    const char* m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

class Random {
public:
    explicit Random(uint32_t seed) : m_state(seed) {}
    uint32_t next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    uint32_t below(uint32_t n) { return next() % n; }

private:
    uint32_t m_state;
};

constexpr int kBlocks = 40;

// A player whose view answers a message of the test's own: once it is
// answered, every message posted to the view before it has been handled.
class DrainablePlayer : public PlayerProbe {
public:
    static constexpr uint32_t kDrain = 0x7F01;
    bool drainView()
    {
        m_drained = false;
        return platform::postWindowMessage(GetSafeHwnd(), kDrain, 0, 0) &&
               WaitUntil([this] { return m_drained.load(); });
    }

protected:
    const platform::MessageMap* GetMessageMap() const override
    {
        using Handler = intptr_t (platform::Window::*)(uint64_t, int64_t);
        static const platform::MessageMapEntry entries[] = {
            {kDrain, static_cast<Handler>(&DrainablePlayer::OnDrain)},
            {0, nullptr},
        };
        static const platform::MessageMap map = {CWavePlay::GetThisMessageMap(), entries};
        return &map;
    }

private:
    intptr_t OnDrain(uint64_t, int64_t)
    {
        m_drained = true;
        return 0;
    }
    std::atomic<bool> m_drained{false};
};

// One cycle of operations chosen by the random source. Every few dozen
// cycles the pass is left to end with repeat on, so that the repeat's wait
// meets the Stop. A Stop that meets the wait waits with it (half a second),
// so an output that ends a pass at once gets repeat in fewer cycles.
// Returns how long the final Stop took.
Clock::duration RunCycle(CWavePlay& player, const std::string& path, Random& random, int cycle, uint32_t repeatOneIn)
{
    const uint32_t ops = random.next();
    const bool letItEnd = cycle % 50 == 49;
    player.SetRepeat(letItEnd || random.below(repeatOneIn) == 0);
    player.Play(path);
    if (ops & 2)
        player.Pause();
    if (ops & 4)
        player.SetPosition(static_cast<int>(random.below(kBlocks + 3)));
    if (ops & 8)
        player.Restart();
    if (ops & 16)
        player.SetRepeat(random.below(repeatOneIn) == 0);
    if (ops & 32)
        player.Play(path); // resumes when paused, else nothing
    if (ops & 64)
        std::this_thread::sleep_for(std::chrono::microseconds(random.below(800)));
    if (ops & 256) {
        // On a playing, paused or repeating device; the view's close runs on
        // its own thread and may meet the Stop below.
        if (ops & 512)
            platform::postWindowMessage(player.GetSafeHwnd(), WM_WAVEPLAY_CLOSE, 0, 0);
        else
            player.Close();
        if (ops & 1024)
            player.Play(path);
    }
    if (letItEnd) {
        // The end of the pass, the 500 ms wait, then a Stop somewhere in it.
        std::this_thread::sleep_for(std::chrono::milliseconds(random.below(600)));
    } else if (ops & 128) {
        // Let a pass end without repeat, Restart the ended pass (it has
        // nothing to resume, so the player stays idle) and play again
        // without a Stop.
        player.SetRepeat(0);
        if (player.IsPaused())
            player.Restart();
        EXPECT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }, 10s)) << "cycle " << cycle << ": no end";
        player.Restart();
        EXPECT_FALSE(player.IsPlaying()) << "cycle " << cycle << ": a Restart after the end plays";
        player.Play(path);
    }
    const auto start = Clock::now();
    player.Stop();
    return Clock::now() - start;
}

// A Stop waits at most for a repeat's half second and the reset.
constexpr auto kLongestStop = 3s;

void ExpectIdle(PlayerProbe& player, int cycle)
{
    ASSERT_FALSE(player.IsPlaying()) << "cycle " << cycle << ": playing after Stop";
    ASSERT_FALSE(player.IsPaused()) << "cycle " << cycle << ": paused after Stop";
    ASSERT_FALSE(player.fileOpen()) << "cycle " << cycle << ": the file is open after Stop";
    ASSERT_FALSE(player.deviceOpen()) << "cycle " << cycle << ": the device is open after Stop";
}

TEST(PlaybackStress, AThousandCyclesAgainstTheNullOutput)
{
    // About a minute under ThreadSanitizer on a loaded machine; a deadlock
    // still ends it well before the test's own time limit.
    Watchdog watchdog(std::chrono::seconds(240), "the null output stress");
    const std::string path = WriteWav("stress.wav", 16, 2, 44100, PatternBytes(4096 * kBlocks - 100));
    NotificationRecorder notifications;
    Random random(20240611);
    const struct {
        const char* choice;
        uint32_t repeatOneIn;
    } outputs[] = {{"null:0", 16}, {"null:200", 2}};
    for (const auto& [choice, repeatOneIn] : outputs) {
        SCOPED_TRACE(choice);
        SelectedOutput output(choice);
        ASSERT_TRUE(output.selected());
        PlayerProbe player;
        const platform::Rect view{0, 0, 240, 90};
        player.Init(platform::kOffscreenParent, &view, 4096, platform::WAVE_MAPPER);
        for (int cycle = 0; cycle < 500; ++cycle) {
            ASSERT_LT(RunCycle(player, path, random, cycle, repeatOneIn), kLongestStop) << "cycle " << cycle;
            ExpectIdle(player, cycle);
            if (cycle % 25 == 0) {
                platform::Raster picture;
                player.CopyPicture(picture);
            }
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

TEST(PlaybackStress, EveryStopClosesTheDeviceItOpened)
{
    Watchdog watchdog(std::chrono::seconds(120), "the recording output stress");
    const std::string path = WriteWav("stress.wav", 8, 2, 22050, PatternBytes(4096 * kBlocks));
    RecordingOutput output;
    output.configure([](RecordingState& s) { s.playTime = std::chrono::microseconds(30); });
    Random random(77);
    DrainablePlayer player;
    player.Init(platform::kOffscreenParent, nullptr, 4096, platform::WAVE_MAPPER);
    for (int cycle = 0; cycle < 300; ++cycle) {
        ASSERT_LT(RunCycle(player, path, random, cycle, 2), kLongestStop) << "cycle " << cycle;
        ExpectIdle(player, cycle);
        // A close that the view had not yet handled finds no device, or the
        // device of a later Play, which it then closes.
        ASSERT_TRUE(player.drainView()) << "cycle " << cycle;
        ASSERT_TRUE(WaitUntil([&] { return output.openStreams() == 0; }))
            << "cycle " << cycle << ": a device was left open";
        if (cycle % 10 == 9) {
            output.clearEvents();
            player.SetRepeat(0);
            player.Play(path);
            ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }, 10s)) << "cycle " << cycle << ": no end";
            EXPECT_EQ(output.count("write"), static_cast<size_t>(kBlocks)) << "cycle " << cycle;
            player.Stop();
        }
        output.clearEvents();
    }
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

} // namespace
