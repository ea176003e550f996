// Playing through ALSA while the sound server behind it dies or stops: the
// pass ends within a second or two with the device's reason, the player
// stops counting as playing and the end of playback is posted; a server
// that only stalls for a moment is waited for.
#include "PlayerTestSupport.h"
#include "PrivateSoundServer.h"
#include "TestSupport.h"

#include "platform/WaveOut.h"
#include "samplescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

using namespace std::chrono_literals;
using player_test::Clock;
using player_test::NotificationRecorder;
using player_test::PrivateSoundServer;
using player_test::WaitUntil;
using testing_support::MessageLog;

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kEndOfPlayback = SAMPLESCOPE_WM_WAVEPLAY_CLOSE;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string StereoSample(const std::string& name, double seconds)
{
    return player_test::WriteWav(name, 16, 2, kRate, testing_support::PatternBytes(size_t(seconds * kRate) * 4, 11));
}

bool EndOfPlaybackPosted(const NotificationRecorder& notices, Clock::time_point after,
                         std::chrono::milliseconds timeout)
{
    return notices.waitFor(
        [&](const player_test::Notification& n) { return n.message == kEndOfPlayback && n.when >= after; }, timeout);
}

class SoundServerLoss : public ::testing::Test {
protected:
    // A fresh server for every case: a killed one does not come back.
    bool startServer()
    {
        m_server = std::make_unique<PrivateSoundServer>();
        std::string whyNot;
        if (!m_server->start(whyNot)) {
            m_whyNot = whyNot;
            return false;
        }
        std::string error;
        EXPECT_TRUE(platform::selectWaveOutput("alsa", error)) << error;
        return true;
    }
    void TearDown() override
    {
        waveplayStop();
        if (m_server)
            m_server->stop();
    }

    std::unique_ptr<PrivateSoundServer> m_server;
    std::string m_whyNot;
};

TEST_F(SoundServerLoss, PlayingEndsWithTheReasonWhenTheServerDiesOrStops)
{
    struct Case {
        const char* name;
        int signal;
        const char* reason;
    };
    const Case cases[] = {
        {"killed", SIGKILL, "stopped playing: "},
        {"terminated", SIGTERM, "stopped playing: "},
        {"stopped", SIGSTOP, "its sound server has stopped answering"},
    };
    const std::string path = StereoSample("six-seconds.wav", 6.0);
    NotificationRecorder notices;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!startServer())
            GTEST_SKIP() << "no private sound server here: " << m_whyNot;
        testing_support::ClearMessages();
        wavePlay(path.c_str());
        ASSERT_EQ(waveplayIsPlaying(), 1) << MessageLog();
        std::this_thread::sleep_for(2s);
        ASSERT_EQ(waveplayIsPlaying(), 1) << MessageLog();

        const auto fault = Clock::now();
        m_server->signal(c.signal);
        EXPECT_TRUE(WaitUntil([] { return waveplayIsPlaying() == 0; }, 10s)) << "still playing 10 s after the fault";
        const double ended = SecondsSince(fault);
        EXPECT_LT(ended, 2.5) << "the pass ended " << ended << " s after the fault";
        EXPECT_TRUE(EndOfPlaybackPosted(notices, fault, 2s)) << "no end of playback was posted";
        const std::string log = MessageLog();
        EXPECT_NE(log.find("The output device stopped playing\nALSA device \"default\""), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;

        // The device left behind is closed without waiting for the server.
        const auto stopping = Clock::now();
        waveplayStop();
        EXPECT_LT(SecondsSince(stopping), 0.5);

        // With the server gone, playing again fails at once, at the open,
        // saying why.
        if (c.signal != SIGSTOP) {
            testing_support::ClearMessages();
            wavePlay(path.c_str());
            EXPECT_EQ(waveplayIsPlaying(), 0);
            EXPECT_NE(MessageLog().find("waveOutOpen failed\ncannot open ALSA device \"default\""), std::string::npos)
                << MessageLog();
        }
        m_server->stop();
    }
}

// A server that stalls for half a second is slow, not lost: the whole sample
// plays, only later, and nothing is reported.
TEST_F(SoundServerLoss, AServerThatStallsBrieflyIsWaitedFor)
{
    if (!startServer())
        GTEST_SKIP() << "no private sound server here: " << m_whyNot;
    const std::string path = StereoSample("three-seconds.wav", 3.0);
    NotificationRecorder notices;
    const auto started = Clock::now();
    wavePlay(path.c_str());
    ASSERT_EQ(waveplayIsPlaying(), 1) << MessageLog();
    std::this_thread::sleep_for(1s);
    m_server->signal(SIGSTOP);
    std::this_thread::sleep_for(500ms);
    m_server->signal(SIGCONT);
    EXPECT_TRUE(WaitUntil([] { return waveplayIsPlaying() == 0; }, 10s));
    EXPECT_GT(SecondsSince(started), 3.0) << "the sample did not play to its end";
    EXPECT_TRUE(EndOfPlaybackPosted(notices, started, 2s));
    EXPECT_EQ(MessageLog(), "");
}

// The host as a user runs it: a clear line and exit status 1.
TEST_F(SoundServerLoss, TheHostExitsWithTheReasonWhenTheServerDies)
{
    if (!startServer())
        GTEST_SKIP() << "no private sound server here: " << m_whyNot;
    const std::string path = StereoSample("four-seconds.wav", 4.0);
    // The server dies once the host is heard, however long a loaded machine
    // takes to start it.
    bool heard = false;
    Clock::time_point killed;
    std::thread killer([&] {
        heard = WaitUntil(
            [&] {
                const std::vector<uint8_t> sound = m_server->heard();
                return std::any_of(sound.begin(), sound.end(), [](uint8_t b) { return b != 0; });
            },
            30s);
        killed = Clock::now();
        m_server->signal(SIGKILL);
    });
    std::string environment;
#if defined(__SANITIZE_THREAD__)
    // The host is a process of its own: it needs the same word about the
    // sound server's client library as this test.
    const std::string suppressions = testing_support::ScratchFolder() + "tsan.supp";
    testing_support::WriteTextFile(suppressions, "race:libpulse\n");
    environment = "TSAN_OPTIONS=\"$TSAN_OPTIONS suppressions=" + suppressions + "\" ";
#endif
    std::string output;
    const int status = testing_support::RunCommand(
        environment + SAMPLESCOPE_CLI_PATH + " play " + path + " --output alsa < /dev/null", &output);
    const auto ended = Clock::now();
    killer.join();
    ASSERT_TRUE(heard) << "the host was not heard within 30 s:\n" << output;
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("The output device stopped playing"), std::string::npos) << output;
    EXPECT_GT(ended, killed) << "ended before the server died:\n" << output;
    EXPECT_LT(std::chrono::duration<double>(ended - killed).count(), 2.5) << output;
}

} // namespace

// Stopping while the server is stopped, before the output counts it as
// gone: the stop does not wait for the server.
TEST_F(SoundServerLoss, AStopWhileTheServerIsStoppedReturnsSoon)
{
    if (!startServer())
        GTEST_SKIP() << "no private sound server here: " << m_whyNot;
    const std::string path = StereoSample("four-seconds.wav", 4.0);
    wavePlay(path.c_str());
    ASSERT_EQ(waveplayIsPlaying(), 1) << MessageLog();
    std::this_thread::sleep_for(1s);
    m_server->signal(SIGSTOP);
    std::this_thread::sleep_for(300ms);
    const auto stopping = Clock::now();
    waveplayStop();
    EXPECT_LT(SecondsSince(stopping), 3.0);
    EXPECT_EQ(waveplayIsPlaying(), 0);
}
