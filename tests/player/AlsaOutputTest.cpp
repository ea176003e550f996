// The ALSA output end to end: a private sound server of the test's own
// stands behind ALSA's default device and renders into a pipe that the test
// reads, so what was played can be compared with what was heard, frame by
// frame and against the clock.
#include "PlayerTestSupport.h"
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

extern char** environ;

#if defined(__SANITIZE_THREAD__)
// The sound server's client library hands its objects between its threads
// with atomics of its own, which the sanitizer cannot see in an
// uninstrumented library.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "race:libpulse\n";
}
#endif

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

// A sound server with one sink that writes into a pipe; a thread of the
// test drains the pipe into memory.
class PrivateSoundServer {
public:
    ~PrivateSoundServer() { stop(); }

    // False with why when the server cannot run here.
    bool start(std::string& whyNot)
    {
        m_folder = AppFolder() + "pulse/";
        mkdir(m_folder.c_str(), 0700);
        const std::string fifo = m_folder + "sink.fifo";
        if (mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST) {
            whyNot = "cannot make a pipe for the sink: " + std::string(std::strerror(errno));
            return false;
        }
        m_fifo = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_reader = std::thread([this] { drain(); });
        WriteTextFile(m_folder + "server.pa",
                      "load-module module-native-protocol-unix socket=" + socketPath() +
                          " auth-anonymous=1\n"
                          "load-module module-pipe-sink sink_name=heard file=" + fifo +
                          " format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes\n"
                          "set-default-sink heard\n");
        if (!spawnServer(whyNot))
            return false;
        for (int i = 0; i < 100; ++i) {
            struct stat info {};
            if (stat(socketPath().c_str(), &info) == 0)
                return pointAlsaHere();
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                whyNot = "the sound server stopped at once: " + logTail();
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        whyNot = "the sound server made no socket within 5 s: " + logTail();
        return false;
    }

    void stop()
    {
        if (m_pointedAlsaHere) {
            unsetenv("ALSA_CONFIG_PATH");
            unsetenv("PULSE_SERVER");
            snd_config_update_free_global();
            m_pointedAlsaHere = false;
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        m_stopReading = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_fifo >= 0)
            ::close(m_fifo);
        m_fifo = -1;
    }

    std::vector<uint8_t> heard()
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

private:
    std::string socketPath() const { return m_folder + "native"; }

    bool spawnServer(std::string& whyNot)
    {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry)
            variables.emplace_back(*entry);
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
            variables.push_back(std::string(name) + "=" + m_folder);
        std::vector<char*> environment;
        for (std::string& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);

        const std::string script = m_folder + "server.pa";
        const std::string log = "--log-target=file:" + m_folder + "server.log";
        const char* arguments[] = {"pulseaudio", "-n", "-F", script.c_str(), "--daemonize=no",
                                   "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                                   "--disable-shm=yes", log.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int error = posix_spawnp(&m_pid, "pulseaudio", &actions, nullptr,
                                       const_cast<char* const*>(arguments), environment.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            m_pid = -1;
            whyNot = "cannot run pulseaudio: " + std::string(std::strerror(error));
            return false;
        }
        return true;
    }

    // ALSA's default device becomes the server; ALSA reads its configuration
    // again at the next open.
    bool pointAlsaHere()
    {
        const std::string config = m_folder + "asound.conf";
        WriteTextFile(config, "pcm.!default { type pulse }\nctl.!default { type pulse }\n");
        const std::string path = std::string(snd_config_topdir()) + "/alsa.conf:" + config;
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + socketPath()).c_str(), 1);
        snd_config_update_free_global();
        m_pointedAlsaHere = true;
        return true;
    }

    void drain()
    {
        std::vector<uint8_t> chunk(65536);
        while (!m_stopReading) {
            pollfd ready{m_fifo, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0)
                continue;
            const ssize_t got = ::read(m_fifo, chunk.data(), chunk.size());
            if (got <= 0) {
                std::this_thread::sleep_for(5ms); // no writer yet
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_heard.insert(m_heard.end(), chunk.begin(), chunk.begin() + got);
        }
    }

    std::string logTail() const
    {
        const std::vector<uint8_t> log = ReadFile(m_folder + "server.log");
        const size_t from = log.size() > 600 ? log.size() - 600 : 0;
        return std::string(log.begin() + ptrdiff_t(from), log.end());
    }

    std::string m_folder;
    pid_t m_pid = -1;
    bool m_pointedAlsaHere = false;
    int m_fifo = -1;
    std::thread m_reader;
    std::atomic<bool> m_stopReading{false};
    std::mutex m_mutex;
    std::vector<uint8_t> m_heard;
};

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
        return waveOutOpen(&m_device, device, stereo16(), {&RingPlayer::completion, reinterpret_cast<uintptr_t>(this), 0});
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
        if (waveOutPrepareHeader(m_device, header) != MMSYSERR_NOERROR || waveOutWrite(m_device, header) != MMSYSERR_NOERROR)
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
