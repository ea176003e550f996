// The wave output as the player uses it: the queue contract that every
// output keeps, the null output's pacing, the capture file, the choice of
// output and the calls' handling of bad handles and formats.
#include "TestSupport.h"

#include "platform/WaveOut.h"
#include "platform/draw/Window.h"
#include "platform/audio/OutputDevice.h"
#include "platform/audio/QueuedWaveOutStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;
using testing_support::ListFolder;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

namespace {

constexpr size_t kTenMsStereo16 = 441 * 4; // 10 ms of 16-bit stereo at 44100 Hz

WAVEFORMATEX pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = uint16_t(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

const WAVEFORMATEX kStereo16 = pcmFormat(2, 44100, 16);

// Play buffers whose headers stay in place while they are queued.
class Buffers {
public:
    Buffers(size_t count, size_t bytes, uint32_t seed = 1) : m_data(count), m_headers(count)
    {
        for (size_t i = 0; i < count; ++i) {
            m_data[i] = PatternBytes(bytes, seed + uint32_t(i));
            m_headers[i] = WAVEHDR{};
            m_headers[i].lpData = m_data[i].data();
            m_headers[i].dwBufferLength = uint32_t(bytes);
            m_headers[i].dwUser = i;
        }
    }
    size_t size() const { return m_headers.size(); }
    WAVEHDR& header(size_t i) { return m_headers[i]; }
    std::vector<uint8_t>& data(size_t i) { return m_data[i]; }
    std::vector<uint8_t> joined() const
    {
        std::vector<uint8_t> all;
        for (const auto& block : m_data)
            all.insert(all.end(), block.begin(), block.end());
        return all;
    }
    std::vector<WAVEHDR*> pointers()
    {
        std::vector<WAVEHDR*> all;
        for (WAVEHDR& header : m_headers)
            all.push_back(&header);
        return all;
    }

private:
    std::vector<std::vector<uint8_t>> m_data;
    std::vector<WAVEHDR> m_headers;
};

// Records what the completion callback receives.
class Recorder {
public:
    // Runs on the output's thread after a WOM_DONE is recorded, outside the
    // recorder's lock. Set before the device is opened.
    std::function<void(HWAVEOUT, WAVEHDR&)> onDone;

    WaveOutNotify notify() { return {&Recorder::proc, reinterpret_cast<uintptr_t>(this), 0}; }

    bool waitForDone(size_t count, std::chrono::milliseconds timeout = 5000ms)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_done.size() >= count; });
    }
    size_t doneCount()
    {
        std::lock_guard lock(m_mutex);
        return m_done.size();
    }
    std::vector<WAVEHDR*> done()
    {
        std::lock_guard lock(m_mutex);
        return m_done;
    }
    std::vector<uint32_t> messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::set<std::thread::id> doneThreads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    static uint32_t proc(HWAVEOUT device, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t)
    {
        auto* self = reinterpret_cast<Recorder*>(instance);
        auto* header = reinterpret_cast<WAVEHDR*>(param1);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_messages.push_back(message);
            if (message == WOM_DONE) {
                self->m_done.push_back(header);
                self->m_threads.insert(std::this_thread::get_id());
            }
        }
        self->m_changed.notify_all();
        if (message == WOM_DONE && self->onDone)
            self->onDone(device, *header);
        return 0;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<WAVEHDR*> m_done;
    std::vector<uint32_t> m_messages;
    std::set<std::thread::id> m_threads;
};

void select(const std::string& choice)
{
    std::string error;
    ASSERT_TRUE(selectWaveOutput(choice, error)) << choice << ": " << error;
}

HWAVEOUT openOutput(Recorder& recorder, const WAVEFORMATEX& format = kStereo16)
{
    HWAVEOUT device = nullptr;
    const uint32_t result = waveOutOpen(&device, WAVE_MAPPER, format, recorder.notify());
    EXPECT_EQ(result, MMSYSERR_NOERROR) << waveOutLastOpenError();
    return device;
}

void queue(HWAVEOUT device, WAVEHDR& header)
{
    ASSERT_EQ(waveOutPrepareHeader(device, header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, header), MMSYSERR_NOERROR);
}

void queueAll(HWAVEOUT device, Buffers& buffers)
{
    for (size_t i = 0; i < buffers.size(); ++i)
        queue(device, buffers.header(i));
}

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The data of a capture file, after checking that the file is a complete WAV
// file of the given format.
std::vector<uint8_t> capturedData(const std::string& path, const WAVEFORMATEX& format)
{
    const std::vector<uint8_t> file = ReadFile(path);
    EXPECT_GE(file.size(), 44u);
    if (file.size() < 44)
        return {};
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(read32(file, 4), file.size() - 8);
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(read32(file, 16), 16u);
    EXPECT_EQ(std::memcmp(file.data() + 20, &format, 16), 0) << "format record";
    EXPECT_EQ(std::memcmp(file.data() + 36, "data", 4), 0);
    const uint32_t dataBytes = read32(file, 40);
    EXPECT_EQ(file.size(), 44 + dataBytes + dataBytes % 2);
    const size_t kept = std::min<size_t>(dataBytes, file.size() - 44);
    return {file.begin() + 44, file.begin() + 44 + ptrdiff_t(kept)};
}

std::string replaced(std::string text, const std::string& mark, const std::string& with)
{
    const size_t at = text.find(mark);
    if (at != std::string::npos)
        text.replace(at, mark.size(), with);
    return text;
}

// ---- The queue contract, for every output -------------------------------

struct OutputCase {
    const char* name;
    const char* choice; // {file} stands for the capture file
    bool paced;
    bool capture;
};

const OutputCase kOutputs[] = {
    {"NullAtOnce", "null:0", false, false},
    {"NullRealTime", "null", true, false},
    {"CaptureUnpaced", "wav:{file}", false, true},
    {"CapturePaced", "wav:{file}@1", true, true},
};

class QueueContract : public ::testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override
    {
        m_file = ScratchFolder() + "capture.wav";
        select(replaced(GetParam().choice, "{file}", m_file));
    }
    void TearDown() override { select("null:0"); }

    void closeOutput(HWAVEOUT device) { EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR); }
    void expectCaptured(const std::vector<uint8_t>& expected)
    {
        if (GetParam().capture) {
            EXPECT_EQ(capturedData(m_file, kStereo16), expected);
        }
    }

    std::string m_file;
};

TEST_P(QueueContract, CompletionsComeBackInOrderOnceEachOnTheOutputsThread)
{
    Recorder recorder;
    HWAVEOUT device = openOutput(recorder);
    ASSERT_NE(device, nullptr);
    Buffers buffers(6, kTenMsStereo16);
    queueAll(device, buffers);
    ASSERT_TRUE(recorder.waitForDone(6));
    std::this_thread::sleep_for(30ms);

    EXPECT_EQ(recorder.done(), buffers.pointers());
    const std::set<std::thread::id> threads = recorder.doneThreads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    for (size_t i = 0; i < buffers.size(); ++i)
        EXPECT_EQ(headerFlags(buffers.header(i)), uint32_t(WHDR_DONE | WHDR_PREPARED)) << "buffer " << i;
    closeOutput(device);
    std::vector<uint32_t> expected{WOM_OPEN};
    expected.insert(expected.end(), 6, WOM_DONE);
    expected.push_back(WOM_CLOSE);
    EXPECT_EQ(recorder.messages(), expected);
    expectCaptured(buffers.joined());
}

TEST_P(QueueContract, RefillFromInsideTheCompletionKeepsTheRingGoing)
{
    constexpr size_t kBlocks = 12;
    const std::vector<uint8_t> source = PatternBytes(kBlocks * kTenMsStereo16, 7);
    Buffers ring(3, kTenMsStereo16);
    std::atomic<size_t> nextBlock{0};
    std::atomic<int> failures{0};
    auto fill = [&](WAVEHDR& header) {
        const size_t block = nextBlock++;
        std::memcpy(header.lpData, source.data() + block * kTenMsStereo16, kTenMsStereo16);
    };
    Recorder recorder;
    recorder.onDone = [&](HWAVEOUT device, WAVEHDR& header) {
        if (waveOutUnprepareHeader(device, header) != MMSYSERR_NOERROR)
            ++failures;
        if (nextBlock >= kBlocks)
            return;
        fill(header);
        if (waveOutPrepareHeader(device, header) != MMSYSERR_NOERROR ||
            waveOutWrite(device, header) != MMSYSERR_NOERROR)
            ++failures;
    };
    HWAVEOUT device = openOutput(recorder);
    ASSERT_NE(device, nullptr);
    // Held while the ring is primed: an output that plays at once would
    // otherwise cycle the first buffer through every block before the
    // second one is filled.
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    for (size_t i = 0; i < ring.size(); ++i) {
        fill(ring.header(i));
        queue(device, ring.header(i));
    }
    ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(recorder.waitForDone(kBlocks));
    closeOutput(device);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(recorder.doneCount(), kBlocks);
    expectCaptured(source);
}

TEST_P(QueueContract, ResetReturnsEveryQueuedBufferBeforeItReturns)
{
    Recorder recorder;
    HWAVEOUT device = openOutput(recorder);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    Buffers buffers(8, kTenMsStereo16);
    queueAll(device, buffers);
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);

    EXPECT_EQ(recorder.done(), buffers.pointers());
    EXPECT_EQ(recorder.doneThreads().count(std::this_thread::get_id()), 0u);
    for (size_t i = 0; i < buffers.size(); ++i)
        EXPECT_EQ(headerFlags(buffers.header(i)) & (WHDR_DONE | WHDR_INQUEUE), uint32_t(WHDR_DONE));

    // The stream plays on after a reset, without the dropped data.
    Buffers after(1, kTenMsStereo16, 99);
    ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    queue(device, after.header(0));
    ASSERT_TRUE(recorder.waitForDone(9));
    closeOutput(device);
    expectCaptured(after.joined());
}

TEST_P(QueueContract, ResetFromInsideTheCompletionReturnsTheRestInline)
{
    Recorder recorder;
    std::atomic<bool> first{true};
    std::atomic<size_t> doneWhenResetReturned{0};
    std::atomic<uint32_t> resetResult{~0u};
    recorder.onDone = [&](HWAVEOUT device, WAVEHDR&) {
        if (!first.exchange(false))
            return;
        resetResult = waveOutReset(device);
        doneWhenResetReturned = recorder.doneCount();
    };
    HWAVEOUT device = openOutput(recorder);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    Buffers buffers(8, kTenMsStereo16);
    queueAll(device, buffers);
    ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(recorder.waitForDone(8));
    closeOutput(device);

    EXPECT_EQ(resetResult.load(), MMSYSERR_NOERROR);
    EXPECT_EQ(doneWhenResetReturned.load(), 8u);
    EXPECT_EQ(recorder.done(), buffers.pointers());
}

TEST_P(QueueContract, CloseIsRefusedWhileBuffersAreQueued)
{
    Recorder recorder;
    HWAVEOUT device = openOutput(recorder);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    Buffers buffers(2, kTenMsStereo16);
    queueAll(device, buffers);

    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, buffers.header(0)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutWrite(device, buffers.header(0)), WAVERR_STILLPLAYING) << "a queued header twice";
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutUnprepareHeader(device, buffers.header(0)), MMSYSERR_NOERROR);
    EXPECT_EQ(headerFlags(buffers.header(0)), uint32_t(WHDR_DONE));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(recorder.messages().back(), WOM_CLOSE);
}

TEST_P(QueueContract, PauseHoldsBackCompletionsAndRestartPlaysOnWithoutLoss)
{
    constexpr size_t kBuffers = 20;
    Recorder recorder;
    HWAVEOUT device = openOutput(recorder);
    ASSERT_NE(device, nullptr);
    Buffers buffers(kBuffers, kTenMsStereo16);
    if (GetParam().paced) {
        queueAll(device, buffers);
        ASSERT_TRUE(recorder.waitForDone(3));
        ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    } else {
        ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
        queueAll(device, buffers);
    }
    std::this_thread::sleep_for(40ms); // what was heard before the pause may still come back
    const size_t heldAt = recorder.doneCount();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(recorder.doneCount(), heldAt);
    EXPECT_LT(heldAt, kBuffers);

    ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(recorder.waitForDone(kBuffers));
    closeOutput(device);
    EXPECT_EQ(recorder.done(), buffers.pointers());
    expectCaptured(buffers.joined());
}

TEST_P(QueueContract, HeadersMustBePreparedAndOnlyVolumeIsControlled)
{
    Recorder recorder;
    HWAVEOUT device = openOutput(recorder);
    ASSERT_NE(device, nullptr);
    Buffers buffers(1, kTenMsStereo16);
    EXPECT_EQ(waveOutWrite(device, buffers.header(0)), WAVERR_UNPREPARED);
    EXPECT_EQ(waveOutUnprepareHeader(device, buffers.header(0)), MMSYSERR_NOERROR);

    WAVEOUTCAPSA caps{};
    ASSERT_EQ(waveOutGetDevCaps(WAVE_MAPPER, caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.dwSupport, uint32_t(WAVECAPS_VOLUME | WAVECAPS_LRVOLUME));
    uint32_t value = 0;
    EXPECT_EQ(waveOutGetVolume(device, value), MMSYSERR_NOERROR);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_EQ(waveOutSetVolume(device, 0x12345678u), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutGetVolume(device, value), MMSYSERR_NOERROR);
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(waveOutSetPitch(device, 0x10000), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(waveOutGetPitch(device, value), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(waveOutSetPlaybackRate(device, 0x10000), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(waveOutGetPlaybackRate(device, value), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(waveOutGetID(device, value), MMSYSERR_NOERROR);
    EXPECT_EQ(value, WAVE_MAPPER);
    closeOutput(device);
}

INSTANTIATE_TEST_SUITE_P(Outputs, QueueContract, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<OutputCase>& param) {
                             return std::string(param.param.name);
                         });

// ---- A device that forgets on pause ------------------------------------------

// Hears bytes only when the test says so and, like a PCM without a pause of
// its own, throws away what it has not played when it is paused.
class ForgetfulDevice final : public OutputDevice {
public:
    size_t play(const uint8_t* data, size_t bytes) override
    {
        std::lock_guard lock(m_mutex);
        const size_t taken = std::min(bytes, kRoom - m_unheard.size());
        m_unheard.insert(m_unheard.end(), data, data + taken);
        return taken;
    }
    uint64_t pendingBytes() override
    {
        std::lock_guard lock(m_mutex);
        return m_unheard.size();
    }
    uint64_t pause() override
    {
        std::lock_guard lock(m_mutex);
        const size_t forgotten = m_unheard.size();
        m_unheard.clear();
        m_paused = true;
        return forgotten;
    }
    uint64_t resume() override
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
        return 0;
    }
    void drop() override
    {
        std::lock_guard lock(m_mutex);
        m_unheard.clear();
    }
    size_t chunkBytes() const override { return 400; }
    std::chrono::microseconds pollInterval() const override { return 1ms; }

    // Plays what the device holds until total bytes have been heard.
    bool hearUntil(size_t total)
    {
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard lock(m_mutex);
                const size_t count = std::min(m_unheard.size(), total - m_heard.size());
                m_heard.insert(m_heard.end(), m_unheard.begin(), m_unheard.begin() + ptrdiff_t(count));
                m_unheard.erase(m_unheard.begin(), m_unheard.begin() + ptrdiff_t(count));
                if (m_heard.size() == total)
                    return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    bool waitUntilPaused()
    {
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard lock(m_mutex);
                if (m_paused)
                    return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    std::vector<uint8_t> heard()
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

private:
    static constexpr size_t kRoom = 800;
    std::mutex m_mutex;
    std::vector<uint8_t> m_unheard;
    std::vector<uint8_t> m_heard;
    bool m_paused = false;
};

TEST(OutputQueue, RestartAfterADevicePauseThatForgotPlaysTheForgottenBytesAgain)
{
    auto owned = std::make_unique<ForgetfulDevice>();
    ForgetfulDevice& device = *owned;
    OutputFormat format;
    format.channels = 2;
    format.sampleRate = 44100;
    format.bitsPerSample = 16;
    format.blockAlign = 4;
    Recorder recorder;
    std::unique_ptr<WaveOutStream> stream;
    ASSERT_EQ(QueuedWaveOutStream::open(std::move(owned), format, recorder.notify(), 0, stream), MMSYSERR_NOERROR);
    Buffers buffers(4, 1000);
    for (size_t i = 0; i < buffers.size(); ++i) {
        ASSERT_EQ(stream->prepareHeader(buffers.header(i)), MMSYSERR_NOERROR);
        ASSERT_EQ(stream->write(buffers.header(i)), MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(device.hearUntil(1500));
    ASSERT_TRUE(recorder.waitForDone(1));
    ASSERT_EQ(stream->pause(), MMSYSERR_NOERROR);
    ASSERT_TRUE(device.waitUntilPaused());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(recorder.doneCount(), 1u);

    ASSERT_EQ(stream->restart(), MMSYSERR_NOERROR);
    ASSERT_TRUE(device.hearUntil(4000));
    ASSERT_TRUE(recorder.waitForDone(4));
    EXPECT_TRUE(device.heard() == buffers.joined()) << "every byte heard once, in order";
    EXPECT_EQ(stream->close(), MMSYSERR_NOERROR); // the device goes with the stream's thread
    EXPECT_EQ(recorder.done(), buffers.pointers());
}

// ---- Pacing ---------------------------------------------------------------

TEST(NullOutput, ReturnsBuffersAtThePaceOfTheDataDividedBySpeed)
{
    select("null:10");
    Recorder recorder;
    HWAVEOUT device = openOutput(recorder);
    ASSERT_NE(device, nullptr);
    Buffers second(10, 10 * kTenMsStereo16); // 1 s of audio
    const auto started = std::chrono::steady_clock::now();
    queueAll(device, second);
    ASSERT_TRUE(recorder.waitForDone(10));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_GE(took, 70ms);
    EXPECT_LE(took, 400ms);
}

TEST(NullOutput, CloseFromInsideTheCompletionFinishesTheStream)
{
    select("null:0");
    Recorder recorder;
    std::atomic<uint32_t> closeResult{~0u};
    recorder.onDone = [&](HWAVEOUT device, WAVEHDR&) { closeResult = waveOutClose(device); };
    HWAVEOUT device = openOutput(recorder);
    ASSERT_NE(device, nullptr);
    Buffers buffers(1, kTenMsStereo16);
    queue(device, buffers.header(0));
    ASSERT_TRUE(recorder.waitForDone(1));
    for (int i = 0; i < 200 && closeResult.load() == ~0u; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(closeResult.load(), MMSYSERR_NOERROR);
    EXPECT_EQ(recorder.messages(), (std::vector<uint32_t>{WOM_OPEN, WOM_DONE, WOM_CLOSE}));
}

// ---- Capture ----------------------------------------------------------------

// The capture is staged: while the stream plays, the file under its name
// stays as it was; at the close the whole capture takes its place.
TEST(CaptureOutput, TakesItsNameWhenCompleteAndNotBefore)
{
    const std::string folder = ScratchFolder();
    const std::string file = folder + "boundaries.wav";
    const std::vector<uint8_t> earlier = PatternBytes(500, 3);
    WriteFile(file, earlier);
    select("wav:" + file);
    const WAVEFORMATEX mono8 = pcmFormat(1, 11025, 8);
    Buffers buffers(3, 0);
    const size_t sizes[] = {301, 450, 76};
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < 3; ++i) {
        buffers.data(i) = PatternBytes(sizes[i], uint32_t(10 + i));
        buffers.header(i).lpData = buffers.data(i).data();
        buffers.header(i).dwBufferLength = uint32_t(sizes[i]);
        expected.insert(expected.end(), buffers.data(i).begin(), buffers.data(i).end());
    }
    std::vector<std::vector<uint8_t>> seenAtDone;
    Recorder recorder;
    recorder.onDone = [&](HWAVEOUT, WAVEHDR&) { seenAtDone.push_back(ReadFile(file)); };
    HWAVEOUT device = openOutput(recorder, mono8);
    ASSERT_NE(device, nullptr);
    queueAll(device, buffers);
    ASSERT_TRUE(recorder.waitForDone(3));
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

    ASSERT_EQ(seenAtDone.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(seenAtDone[i], earlier) << "after buffer " << i;
    EXPECT_EQ(capturedData(file, mono8), expected);
    EXPECT_EQ(ReadFile(file).size(), 44 + expected.size() + 1) << "odd data is padded";
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"boundaries.wav"}) << "no staging file is left";
}

TEST(CaptureOutput, VolumeIsAppliedToWhatIsHeardNotToTheCallersBuffer)
{
    struct VolumeCase {
        const char* name;
        WAVEFORMATEX format;
        uint32_t volume;
        std::function<uint8_t(const std::vector<uint8_t>&, size_t)> expectedByte;
    };
    auto sample16 = [](const std::vector<uint8_t>& bytes, size_t at) {
        return int16_t(bytes[at] | bytes[at + 1] << 8);
    };
    const VolumeCase cases[] = {
        {"16-bit stereo, left halved", pcmFormat(2, 44100, 16), 0xFFFF8000u,
         [&](const std::vector<uint8_t>& in, size_t i) {
             const size_t sampleAt = i & ~size_t(1);
             const bool left = (sampleAt / 2) % 2 == 0;
             const auto value = uint16_t(left ? sample16(in, sampleAt) / 2 : sample16(in, sampleAt));
             return uint8_t(i % 2 ? value >> 8 : value & 0xFF);
         }},
        {"8-bit mono, halved", pcmFormat(1, 22050, 8), 0x00008000u,
         [](const std::vector<uint8_t>& in, size_t i) { return uint8_t((int(in[i]) - 128) / 2 + 128); }},
        {"8-bit stereo, right silent", pcmFormat(2, 22050, 8), 0x0000FFFFu,
         [](const std::vector<uint8_t>& in, size_t i) { return i % 2 ? uint8_t(128) : in[i]; }},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = ScratchFolder() + "volume.wav";
        select("wav:" + file);
        Recorder recorder;
        HWAVEOUT device = openOutput(recorder, c.format);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(waveOutSetVolume(device, c.volume), MMSYSERR_NOERROR);
        Buffers buffers(2, 4000);
        const std::vector<uint8_t> given = buffers.joined();
        queueAll(device, buffers);
        ASSERT_TRUE(recorder.waitForDone(2));
        ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

        EXPECT_EQ(buffers.joined(), given) << "the caller's buffers are left alone";
        const std::vector<uint8_t> heard = capturedData(file, c.format);
        ASSERT_EQ(heard.size(), given.size());
        size_t wrong = 0;
        for (size_t i = 0; i < given.size(); ++i)
            wrong += heard[i] != c.expectedByte(given, i);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(CaptureOutput, ResetLeavesOutWhatWasNotPlayed)
{
    const std::string file = ScratchFolder() + "reset.wav";
    select("wav:" + file + "@1");
    Recorder recorder;
    HWAVEOUT device = openOutput(recorder);
    ASSERT_NE(device, nullptr);
    Buffers buffers(10, 2 * kTenMsStereo16);
    queueAll(device, buffers);
    ASSERT_TRUE(recorder.waitForDone(2));
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

    const std::vector<uint8_t> all = buffers.joined();
    const std::vector<uint8_t> heard = capturedData(file, kStereo16);
    EXPECT_GE(heard.size(), 2 * 2 * kTenMsStereo16);
    EXPECT_LT(heard.size(), all.size() / 2);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), all.begin())) << "a prefix of what was written";
}

TEST(CaptureOutput, AFileThatCannotBeMadeFailsTheOpenWithItsReason)
{
    select("wav:/nonexistent-folder/out.wav");
    Recorder recorder;
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, kStereo16, recorder.notify()), MMSYSERR_ERROR);
    EXPECT_EQ(device, nullptr);
    EXPECT_NE(waveOutLastOpenError().find("/nonexistent-folder/out.wav"), std::string::npos) << waveOutLastOpenError();
    EXPECT_TRUE(recorder.messages().empty());
}

// ---- Window notification ------------------------------------------------------

struct Posted {
    WindowId window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    bool operator==(const Posted&) const = default;
};

struct PostedLog {
    std::mutex mutex;
    std::vector<Posted> posted;
};

void recordPost(void* user, WindowId window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    auto* log = static_cast<PostedLog*>(user);
    std::lock_guard lock(log->mutex);
    log->posted.push_back({window, message, wParam, lParam});
}

TEST(WaveOutNotification, WithoutACallbackCompletionsArePostedToTheWindow)
{
    select("null:0");
    PostedLog log;
    setNotificationHandler(recordPost, &log);
    constexpr WindowId kWindow = 0x5151;
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, 0, kStereo16, WaveOutNotify{nullptr, 0, kWindow}), MMSYSERR_NOERROR);
    Buffers buffers(2, kTenMsStereo16);
    queueAll(device, buffers);
    for (int i = 0; i < 400 && (headerFlags(buffers.header(1)) & WHDR_DONE) == 0; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    setNotificationHandler(nullptr, nullptr);

    const auto handle = reinterpret_cast<uint64_t>(device);
    const std::vector<Posted> expected{
        {kWindow, MM_WOM_OPEN, handle, 0},
        {kWindow, MM_WOM_DONE, handle, int64_t(reinterpret_cast<intptr_t>(&buffers.header(0)))},
        {kWindow, MM_WOM_DONE, handle, int64_t(reinterpret_cast<intptr_t>(&buffers.header(1)))},
        {kWindow, MM_WOM_CLOSE, handle, 0},
    };
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.posted, expected);
}

// ---- Calls, formats and the choice of output -------------------------------

TEST(WaveOutCalls, ANullHandleIsRefusedByEveryCall)
{
    WAVEHDR header{};
    uint32_t value = 0;
    const std::function<uint32_t()> calls[] = {
        [&] { return waveOutPrepareHeader(nullptr, header); },
        [&] { return waveOutUnprepareHeader(nullptr, header); },
        [&] { return waveOutWrite(nullptr, header); },
        [&] { return waveOutPause(nullptr); },
        [&] { return waveOutRestart(nullptr); },
        [&] { return waveOutReset(nullptr); },
        [&] { return waveOutClose(nullptr); },
        [&] { return waveOutGetID(nullptr, value); },
        [&] { return waveOutSetVolume(nullptr, 0); },
        [&] { return waveOutGetVolume(nullptr, value); },
        [&] { return waveOutSetPitch(nullptr, 0); },
        [&] { return waveOutGetPitch(nullptr, value); },
        [&] { return waveOutSetPlaybackRate(nullptr, 0); },
        [&] { return waveOutGetPlaybackRate(nullptr, value); },
    };
    for (size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(calls[i](), MMSYSERR_INVALHANDLE) << "call " << i;
}

TEST(WaveOutCalls, FormatsOtherThan8And16BitPcmAreRefused)
{
    struct FormatCase {
        const char* name;
        WAVEFORMATEX format;
        uint32_t expected;
    };
    WAVEFORMATEX floats = pcmFormat(2, 44100, 32);
    floats.wFormatTag = 3;
    WAVEFORMATEX badAlign = pcmFormat(2, 44100, 16);
    badAlign.nBlockAlign = 2;
    const FormatCase cases[] = {
        {"16-bit stereo", pcmFormat(2, 44100, 16), MMSYSERR_NOERROR},
        {"8-bit mono", pcmFormat(1, 8000, 8), MMSYSERR_NOERROR},
        {"16-bit six channels", pcmFormat(6, 48000, 16), MMSYSERR_NOERROR},
        {"24-bit", pcmFormat(2, 44100, 24), WAVERR_BADFORMAT},
        {"float", floats, WAVERR_BADFORMAT},
        {"frame size not matching", badAlign, WAVERR_BADFORMAT},
        {"no channels", pcmFormat(0, 44100, 16), WAVERR_BADFORMAT},
        {"no rate", pcmFormat(2, 0, 16), WAVERR_BADFORMAT},
    };
    for (const char* choice : {"null", "wav:/tmp/unused.wav"}) {
        select(choice);
        for (const FormatCase& c : cases) {
            EXPECT_EQ(waveOutQueryFormat(WAVE_MAPPER, c.format), c.expected) << choice << ", " << c.name;
            EXPECT_EQ(waveOutQueryFormat(0, c.format), c.expected) << choice << ", " << c.name;
        }
        EXPECT_EQ(waveOutQueryFormat(1, kStereo16), MMSYSERR_BADDEVICEID) << choice;
        HWAVEOUT device = nullptr;
        EXPECT_EQ(waveOutOpen(&device, 0, pcmFormat(2, 44100, 24), {}), WAVERR_BADFORMAT) << choice;
        EXPECT_EQ(waveOutOpen(&device, 1, kStereo16, {}), MMSYSERR_BADDEVICEID) << choice;
        EXPECT_FALSE(waveOutLastOpenError().empty());
    }
}

class FailingBackend : public WaveOutBackend {
public:
    uint32_t deviceCount() override { return 3; }
    uint32_t capabilities(uint32_t, WAVEOUTCAPSA& caps) override
    {
        caps = {};
        std::strcpy(caps.szPname, "test output");
        return MMSYSERR_NOERROR;
    }
    uint32_t queryFormat(uint32_t, const WAVEFORMATEX&) override { return MMSYSERR_NOERROR; }
    uint32_t open(uint32_t, const WAVEFORMATEX&, const WaveOutNotify&, std::unique_ptr<WaveOutStream>&,
                  std::string& reason) override
    {
        reason = "test output is busy";
        return MMSYSERR_ALLOCATED;
    }
};

TEST(WaveOutCalls, ATestOutputStandsInUntilItIsTakenAway)
{
    select("null:0");
    setWaveOutBackendForTesting(std::make_shared<FailingBackend>());
    EXPECT_EQ(waveOutGetNumDevs(), 3u);
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, 2, kStereo16, {}), MMSYSERR_ALLOCATED);
    EXPECT_EQ(waveOutLastOpenError(), "test output is busy");
    std::string otherThreadsError = "unset";
    std::thread([&] { otherThreadsError = waveOutLastOpenError(); }).join();
    EXPECT_EQ(otherThreadsError, "") << "the reason belongs to the thread that opened";

    setWaveOutBackendForTesting(nullptr);
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    WAVEOUTCAPSA caps{};
    ASSERT_EQ(waveOutGetDevCaps(0, caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Null output");
}

TEST(WaveOutSelection, SpecsChooseTheirOutput)
{
    struct GoodSpec {
        const char* choice;
        const char* deviceName; // nullptr: an ALSA name, whatever it is
    };
    const GoodSpec good[] = {
        {"null", "Null output"},
        {"null:0", "Null output"},
        {"null:2.5", "Null output"},
        {"wav:/tmp/a.wav", "WAV capture"},
        {"wav:/tmp/a.wav@4", "WAV capture"},
        {"wav:/tmp/a.wav@0.5", "WAV capture"},
        {"alsa", nullptr},
        {"alsa:hw:0,0", nullptr},
    };
    for (const GoodSpec& c : good) {
        std::string error;
        ASSERT_TRUE(selectWaveOutput(c.choice, error)) << c.choice << ": " << error;
        EXPECT_EQ(currentWaveOutput(), c.choice);
        WAVEOUTCAPSA caps{};
        ASSERT_EQ(waveOutGetDevCaps(WAVE_MAPPER, caps), MMSYSERR_NOERROR) << c.choice;
        if (c.deviceName) {
            EXPECT_STREQ(caps.szPname, c.deviceName) << c.choice;
        }
    }

    select("null:3");
    const char* bad[] = {
        "nul",      "ALSA", "alsa:",  "null:",           "null:-1",           "null:fast",           "null:2x",
        "null:inf", "wav:", "wav:@2", "wav:/tmp/a.wav@", "wav:/tmp/a.wav@-1", "wav:/tmp/a.wav@slow", " null"};
    for (const char* choice : bad) {
        std::string error;
        EXPECT_FALSE(selectWaveOutput(choice, error)) << choice;
        EXPECT_FALSE(error.empty()) << choice;
        EXPECT_EQ(currentWaveOutput(), "null:3") << "a bad choice keeps the output: " << choice;
    }
}

TEST(WaveOutSelection, AnEmptySpecReturnsToTheEnvironmentsChoiceElseAlsa)
{
    struct EnvironmentCase {
        const char* value; // nullptr: unset
        bool accepted;
        const char* chosen;
    };
    const EnvironmentCase cases[] = {
        {"null:7", true, "null:7"},
        {nullptr, true, "alsa"},
        {"", true, "alsa"},
        {"speakers", false, "speakers"},
    };
    for (const EnvironmentCase& c : cases) {
        if (c.value)
            setenv("SAMPLESCOPE_OUTPUT", c.value, 1);
        else
            unsetenv("SAMPLESCOPE_OUTPUT");
        select("null:0");
        std::string error;
        EXPECT_EQ(selectWaveOutput("", error), c.accepted) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(error.empty(), c.accepted) << error;
        EXPECT_EQ(currentWaveOutput(), c.chosen);
    }
    unsetenv("SAMPLESCOPE_OUTPUT");
}

// A SAMPLESCOPE_OUTPUT that names no output is not traded for ALSA: it
// stays in force, has no numbered devices, and every open fails saying
// what was wrong with it and what would be right.
TEST(WaveOutSelection, ABadEnvironmentChoiceFailsEveryOpenWithItsReason)
{
    struct BadCase {
        const char* value;
        const char* reason; // part of the second line
    };
    const BadCase cases[] = {
        {"bad", "unknown output \"bad\""},
        {"null:abc", "bad speed in output \"null:abc\""},
        {"wav:", "output \"wav:\" names no file"},
        {"alsa:", "output \"alsa:\" names no ALSA device"},
        {"wav:/tmp/x.wav@fast", "bad capture speed in output \"wav:/tmp/x.wav@fast\""},
    };
    const WAVEFORMATEX format = pcmFormat(2, 44100, 16);
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("SAMPLESCOPE_OUTPUT", c.value, 1);
        std::string error;
        EXPECT_FALSE(selectWaveOutput("", error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(currentWaveOutput(), c.value);

        EXPECT_EQ(waveOutGetNumDevs(), 0u);
        WAVEOUTCAPSA caps{};
        EXPECT_EQ(waveOutGetDevCaps(WAVE_MAPPER, caps), MMSYSERR_NOERROR) << "the mapper lets a player reach the open";
        EXPECT_EQ(caps.dwSupport, 0u);
        EXPECT_EQ(waveOutGetDevCaps(0, caps), MMSYSERR_BADDEVICEID);
        EXPECT_NE(waveOutQueryFormat(WAVE_MAPPER, format), static_cast<uint32_t>(WAVERR_BADFORMAT));

        for (int attempt = 0; attempt < 2; ++attempt) {
            HWAVEOUT device = nullptr;
            WaveOutNotify notify;
            EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, format, notify), static_cast<uint32_t>(MMSYSERR_NODRIVER));
            EXPECT_EQ(device, nullptr);
            const std::string reason = waveOutLastOpenError();
            EXPECT_EQ(reason.rfind("SAMPLESCOPE_OUTPUT: ", 0), 0u) << reason;
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            EXPECT_NE(reason.find("alsa, alsa:NAME, null, null:SPEED, wav:PATH"), std::string::npos) << reason;
        }
        // A good choice made afterwards replaces it.
        select("null:0");
        EXPECT_EQ(waveOutGetNumDevs(), 1u);
    }
    unsetenv("SAMPLESCOPE_OUTPUT");
}

} // namespace
