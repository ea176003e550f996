// The ALSA output end to end: a private sound server of the test's own
// stands behind ALSA's default device and renders into a pipe that the test
// reads, so what was played can be compared with what was heard, frame by
// frame and against the clock.
#include "PlayerTestSupport.h"
#include "PrivateSoundServer.h"
#include "TestSupport.h"

#include "platform/WaveOut.h"
#include "player/WavePlay.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::AppFolder;
using testing_support::ReadFile;
using testing_support::WriteTextFile;

namespace {

constexpr uint32_t kRate = 44100;
constexpr size_t kFrameBytes = 4; // 16-bit stereo
constexpr size_t kBlockBytes = 4096;

WAVEFORMATEX stereo16()
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = kRate * 4;
    return format;
}

// Random frames, none of them all zero, so that silence marks where they are not.
std::vector<uint8_t> randomFrames(size_t frames, uint32_t seed)
{
    std::vector<uint8_t> bytes = testing_support::PatternBytes(frames * kFrameBytes, seed);
    for (size_t at = 0; at < bytes.size(); at += kFrameBytes)
        if (std::all_of(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + kFrameBytes),
                        [](uint8_t b) { return b == 0; }))
            bytes[at] = 1;
    return bytes;
}

// Plays a sequence of frames through a ring of buffers that the completion
// refills, as the player does.
class RingPlayer {
public:
    explicit RingPlayer(std::vector<uint8_t> frames) : m_source(std::move(frames)), m_ring(8)
    {
        m_blocks = (m_source.size() + kBlockBytes - 1) / kBlockBytes;
        for (auto& buffer : m_ring)
            buffer.resize(kBlockBytes);
        for (size_t i = 0; i < m_ring.size(); ++i)
            m_headers[i] = WAVEHDR{};
    }

    uint32_t open(uint32_t device)
    {
        return waveOutOpen(&m_device, device, stereo16(),
                           {&RingPlayer::completion, reinterpret_cast<uintptr_t>(this), 0});
    }

    // Holds the ring's lock while queueing, as the player does, so that early
    // completions wait for it.
    void start()
    {
        std::lock_guard ring(m_ringLock);
        m_started = Clock::now();
        for (size_t i = 0; i < m_ring.size() && m_next < m_blocks; ++i)
            queueNext(m_headers[i], m_ring[i]);
    }

    bool waitForEnd(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_done == m_blocks; });
    }
    size_t doneCount()
    {
        std::lock_guard lock(m_mutex);
        return m_done;
    }
    double secondsTaken()
    {
        std::lock_guard ring(m_ringLock);
        std::lock_guard lock(m_mutex);
        return std::chrono::duration<double>(m_ended - m_started).count();
    }
    HWAVEOUT device() const { return m_device; }
    // From now on returned buffers are not queued again (the player's stop).
    void stopRefilling() { m_refill = false; }
    int failures() const { return m_failures.load(); }

private:
    void queueNext(WAVEHDR& header, std::vector<uint8_t>& buffer)
    {
        const size_t from = m_next++ * kBlockBytes;
        const size_t bytes = std::min(kBlockBytes, m_source.size() - from);
        std::memcpy(buffer.data(), m_source.data() + from, bytes);
        header = WAVEHDR{};
        header.lpData = buffer.data();
        header.dwBufferLength = uint32_t(bytes);
        if (waveOutPrepareHeader(m_device, header) != MMSYSERR_NOERROR ||
            waveOutWrite(m_device, header) != MMSYSERR_NOERROR)
            ++m_failures;
    }

    static uint32_t completion(HWAVEOUT device, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t)
    {
        if (message != WOM_DONE)
            return 0;
        auto* self = reinterpret_cast<RingPlayer*>(instance);
        auto* header = reinterpret_cast<WAVEHDR*>(param1);
        std::lock_guard ring(self->m_ringLock);
        if (waveOutUnprepareHeader(device, *header) != MMSYSERR_NOERROR)
            ++self->m_failures;
        {
            std::lock_guard lock(self->m_mutex);
            if (++self->m_done == self->m_blocks)
                self->m_ended = Clock::now();
        }
        self->m_changed.notify_all();
        if (self->m_refill && self->m_next < self->m_blocks)
            self->queueNext(*header, self->m_ring[size_t(header - self->m_headers)]);
        return 0;
    }

    const std::vector<uint8_t> m_source;
    std::vector<std::vector<uint8_t>> m_ring;
    WAVEHDR m_headers[8];
    size_t m_blocks = 0;
    std::recursive_mutex m_ringLock;
    std::atomic<bool> m_refill{true};
    size_t m_next = 0;
    HWAVEOUT m_device = nullptr;
    std::atomic<int> m_failures{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_done = 0;
    Clock::time_point m_started;
    Clock::time_point m_ended;
};

// What the sink rendered from its first sound on, with silent frames left
// out when asked.
std::vector<uint8_t> soundFrom(const std::vector<uint8_t>& heard, bool dropSilence)
{
    std::vector<uint8_t> sound;
    bool started = false;
    for (size_t at = 0; at + kFrameBytes <= heard.size(); at += kFrameBytes) {
        const bool silent = std::all_of(heard.begin() + ptrdiff_t(at), heard.begin() + ptrdiff_t(at + kFrameBytes),
                                        [](uint8_t b) { return b == 0; });
        started = started || !silent;
        if (started && !(silent && dropSilence))
            sound.insert(sound.end(), heard.begin() + ptrdiff_t(at), heard.begin() + ptrdiff_t(at + kFrameBytes));
    }
    return sound;
}

// Where two byte runs first differ, in frames, for the failure message.
std::string firstDifference(const std::vector<uint8_t>& played, const std::vector<uint8_t>& heard)
{
    const size_t common = std::min(played.size(), heard.size());
    for (size_t at = 0; at < common; ++at)
        if (played[at] != heard[at])
            return "first difference at frame " + std::to_string(at / kFrameBytes);
    return "heard " + std::to_string(heard.size() / kFrameBytes) + " frames of " +
           std::to_string(played.size() / kFrameBytes);
}

using player_test::PrivateSoundServer;

class AlsaThroughSoundServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        if (!m_server.start(whyNot))
            GTEST_SKIP() << "no private sound server here: " << whyNot;
        std::string error;
        ASSERT_TRUE(selectWaveOutput("alsa", error)) << error;
    }
    void TearDown() override { m_server.stop(); }

    PrivateSoundServer m_server;
};

TEST_F(AlsaThroughSoundServer, PlaysEveryFrameInOnePieceAtItsRealDuration)
{
    const std::vector<uint8_t> played = randomFrames(2 * kRate, 3);
    RingPlayer player(played);
    ASSERT_EQ(player.open(WAVE_MAPPER), MMSYSERR_NOERROR) << waveOutLastOpenError();
    player.start();
    ASSERT_TRUE(player.waitForEnd(10s)) << player.doneCount() << " buffers came back";
    EXPECT_NEAR(player.secondsTaken(), 2.0, 0.2);
    EXPECT_EQ(player.failures(), 0);
    EXPECT_EQ(waveOutClose(player.device()), MMSYSERR_NOERROR);

    std::this_thread::sleep_for(300ms); // the sink renders in real time
    std::vector<uint8_t> heard = soundFrom(m_server.heard(), false);
    ASSERT_GE(heard.size(), played.size()) << firstDifference(played, heard);
    heard.resize(played.size());
    EXPECT_TRUE(heard == played) << firstDifference(played, heard);
}

// The whole player: a WAV file through CWavePlay, its ring and the ALSA
// output. What is heard is the file's data at the software volume 127.
TEST_F(AlsaThroughSoundServer, ThePlayerPlaysAFileThroughAlsaInOnePieceAtItsRealDuration)
{
    testing_support::WavSpec shape;
    shape.channels = 2;
    shape.sampleRate = kRate;
    shape.bits = 16;
    shape.data = randomFrames(2 * kRate, 7);
    const std::string path = testing_support::ScratchFolder() + "random.wav";
    testing_support::WriteFile(path, testing_support::MakeWav(shape));
    const std::vector<uint8_t> expected = player_test::ScaledData(shape.data, 16, 127);
    ASSERT_FALSE(std::all_of(expected.begin(), expected.begin() + kFrameBytes, [](uint8_t b) { return b == 0; }))
        << "the first frame must be heard to find the start";

    CWavePlay player;
    player.Play(path);
    // From the queued ring on: opening the device is not playing.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(player.IsPlaying()) << testing_support::MessageLog();
    const auto deadline = started + 10s;
    while (player.IsPlaying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(player.IsPlaying()) << "still playing after 10 s";
    player.Stop();
    EXPECT_NEAR(seconds, 2.0, 0.2);
    EXPECT_EQ(testing_support::MessageLog(), "");

    std::this_thread::sleep_for(300ms); // the sink renders in real time
    std::vector<uint8_t> heard = soundFrom(m_server.heard(), false);
    ASSERT_GE(heard.size(), expected.size()) << firstDifference(expected, heard);
    heard.resize(expected.size());
    EXPECT_TRUE(heard == expected) << firstDifference(expected, heard);
}

TEST_F(AlsaThroughSoundServer, PauseHoldsThePlaceAndRestartPlaysOn)
{
    const std::vector<uint8_t> played = randomFrames(kRate, 4);
    RingPlayer player(played);
    ASSERT_EQ(player.open(WAVE_MAPPER), MMSYSERR_NOERROR) << waveOutLastOpenError();
    player.start();
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(waveOutPause(player.device()), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(100ms);
    const size_t heldAt = player.doneCount();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(player.doneCount(), heldAt) << "no buffer comes back while paused";
    ASSERT_EQ(waveOutRestart(player.device()), MMSYSERR_NOERROR);
    ASSERT_TRUE(player.waitForEnd(10s));
    EXPECT_NEAR(player.secondsTaken(), 1.4, 0.2);
    EXPECT_EQ(waveOutClose(player.device()), MMSYSERR_NOERROR);

    std::this_thread::sleep_for(300ms);
    const std::vector<uint8_t> heard = soundFrom(m_server.heard(), true);
    EXPECT_TRUE(heard == played) << firstDifference(played, heard);
}

// The device holds far more than a pause may let through: what it holds
// must stop with the pause, not play out.
TEST_F(AlsaThroughSoundServer, PauseSilencesAtOnceAndLosesNothing)
{
    const std::vector<uint8_t> played = randomFrames(2 * kRate, 8);
    RingPlayer player(played);
    ASSERT_EQ(player.open(WAVE_MAPPER), MMSYSERR_NOERROR) << waveOutLastOpenError();
    player.start();
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(waveOutPause(player.device()), MMSYSERR_NOERROR);
    const size_t heardAtPause = soundFrom(m_server.heard(), true).size();
    std::this_thread::sleep_for(150ms);
    const size_t heardSoonAfter = soundFrom(m_server.heard(), true).size();
    std::this_thread::sleep_for(400ms);
    const size_t heardLater = soundFrom(m_server.heard(), true).size();
    EXPECT_EQ(heardLater, heardSoonAfter) << "sound went on after the pause";
    EXPECT_LT(heardSoonAfter - heardAtPause, kRate / 10 * kFrameBytes) << "more than 100 ms after the pause";
    ASSERT_EQ(waveOutRestart(player.device()), MMSYSERR_NOERROR);
    ASSERT_TRUE(player.waitForEnd(10s));
    EXPECT_EQ(waveOutClose(player.device()), MMSYSERR_NOERROR);

    // The sink renders in real time, later still on a loaded machine.
    std::vector<uint8_t> heard;
    for (auto deadline = Clock::now() + 3s; heard.size() < played.size() && Clock::now() < deadline;) {
        std::this_thread::sleep_for(50ms);
        heard = soundFrom(m_server.heard(), true);
    }
    EXPECT_TRUE(heard == played) << firstDifference(played, heard);
}

TEST_F(AlsaThroughSoundServer, ResetReturnsEveryBufferAndSilencesTheRest)
{
    const std::vector<uint8_t> played = randomFrames(kRate, 5);
    RingPlayer player(played);
    ASSERT_EQ(player.open(WAVE_MAPPER), MMSYSERR_NOERROR) << waveOutLastOpenError();
    player.start();
    std::this_thread::sleep_for(300ms);
    player.stopRefilling();
    ASSERT_EQ(waveOutPause(player.device()), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutReset(player.device()), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(player.device()), MMSYSERR_NOERROR) << "nothing is left queued";

    std::this_thread::sleep_for(300ms);
    const std::vector<uint8_t> heard = soundFrom(m_server.heard(), true);
    EXPECT_LT(heard.size(), played.size() / 2);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), played.begin())) << firstDifference(played, heard);
}

// ---- Without a server ---------------------------------------------------------

// What the calls inside print on stderr.
class StderrCapture {
public:
    StderrCapture() : m_path(AppFolder() + "stderr.txt")
    {
        std::fflush(stderr);
        m_saved = dup(2);
        const int file = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        ::close(file);
    }
    ~StderrCapture() { text(); }
    std::string text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        const std::vector<uint8_t> bytes = ReadFile(m_path);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    std::string m_path;
    int m_saved = -1;
};

TEST(AlsaOutput, AnUnknownDeviceFailsInAlsasWordsAndQuietly)
{
    std::string error;
    ASSERT_TRUE(selectWaveOutput("alsa:samplescope_missing_pcm", error)) << error;
    HWAVEOUT device = nullptr;
    StderrCapture stderrText;
    const uint32_t result = waveOutOpen(&device, WAVE_MAPPER, stereo16(), {});
    const uint32_t query = waveOutQueryFormat(WAVE_MAPPER, stereo16());
    const std::string printed = stderrText.text();

    EXPECT_EQ(result, MMSYSERR_NODRIVER);
    EXPECT_EQ(query, MMSYSERR_NODRIVER);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(waveOutLastOpenError(), "cannot open ALSA device \"samplescope_missing_pcm\": No such file or directory");
    EXPECT_EQ(printed, "");
}

TEST(AlsaOutput, NumberedDevicesAreTheListedPlaybackPcms)
{
    std::string error;
    ASSERT_TRUE(selectWaveOutput("alsa", error)) << error;
    const uint32_t count = waveOutGetNumDevs();
    for (uint32_t i = 0; i < count; ++i) {
        WAVEOUTCAPSA caps{};
        ASSERT_EQ(waveOutGetDevCaps(i, caps), MMSYSERR_NOERROR) << i;
        const size_t length = strnlen(caps.szPname, sizeof caps.szPname);
        EXPECT_GT(length, 0u) << i;
        EXPECT_LT(length, sizeof caps.szPname) << "names are terminated";
        EXPECT_EQ(caps.dwFormats, 0u) << "callers ask with a query";
        EXPECT_EQ(caps.dwSupport, uint32_t(WAVECAPS_VOLUME | WAVECAPS_LRVOLUME));
    }
    WAVEOUTCAPSA caps{};
    EXPECT_EQ(waveOutGetDevCaps(count, caps), MMSYSERR_BADDEVICEID);
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, count, stereo16(), {}), MMSYSERR_BADDEVICEID);
}

TEST(AlsaOutput, PlaysIntoAlsasNullDevice)
{
    std::string error;
    ASSERT_TRUE(selectWaveOutput("alsa:null", error)) << error;
    WAVEFORMATEX wide = stereo16();
    wide.wBitsPerSample = 24;
    wide.nBlockAlign = 6;
    EXPECT_EQ(waveOutQueryFormat(WAVE_MAPPER, stereo16()), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutQueryFormat(WAVE_MAPPER, wide), WAVERR_BADFORMAT);

    RingPlayer player(randomFrames(kRate / 4, 6));
    ASSERT_EQ(player.open(WAVE_MAPPER), MMSYSERR_NOERROR) << waveOutLastOpenError();
    player.start();
    ASSERT_TRUE(player.waitForEnd(10s)) << player.doneCount() << " buffers came back";
    EXPECT_EQ(player.failures(), 0);
    EXPECT_EQ(waveOutClose(player.device()), MMSYSERR_NOERROR);
}

} // namespace
