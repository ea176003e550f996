// Helpers of the player's tests: a wave output that records every call and
// returns buffers when the test lets it, a sink that records the posted
// notifications, WAV fixtures and the software-volume rules written out
// on their own.
#pragma once

#include "TestSupport.h"

#include "platform/draw/Draw.h"
#include "platform/WaveOut.h"
#include "platform/draw/Window.h"
#include "player/WavePlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace player_test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls until the condition holds; false after the timeout.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// ---- The recording output ------------------------------------------------

// One call made of the output (or one buffer it handed back: "done").
struct DeviceEvent {
    std::string call;
    uint64_t value = 0; // device id, volume, pitch, rate, or the buffer's dwUser
    std::thread::id thread;
    Clock::time_point when;
    std::vector<uint8_t> bytes; // "write": the buffer as handed over
};

// What the test sets, and what the output saw. One mutex guards all of it,
// the queues of the open streams included.
struct RecordingState {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DeviceEvent> events;

    uint32_t deviceCount = 2;
    uint32_t capsResult = platform::MMSYSERR_NOERROR;
    uint32_t queryResult = platform::MMSYSERR_NOERROR;
    uint32_t openResult = platform::MMSYSERR_NOERROR;
    std::string openReason;
    platform::WAVEOUTCAPSA caps{};
    // Buffers the output may still hand back; unlimited by default.
    int64_t completions = std::numeric_limits<int64_t>::max();
    // How long each buffer "plays" before it comes back.
    std::chrono::microseconds playTime{0};
    uint32_t volume = 0xFFFFFFFFu;
    int openStreams = 0;
    // Stream calls ("prepare", "write", "unprepare", "pause", "restart",
    // "reset", "close") that fail: the next `times` of them return `result`
    // and change nothing, after `after` calls that succeed. They are
    // recorded all the same.
    struct Failure {
        uint32_t result;
        int64_t times;
        int64_t after;
    };
    std::map<std::string, Failure> failures;

    // With the mutex held: the result a call made now returns.
    uint32_t resultOf(const std::string& call)
    {
        auto found = failures.find(call);
        if (found == failures.end() || found->second.times <= 0)
            return platform::MMSYSERR_NOERROR;
        if (found->second.after > 0) {
            found->second.after -= 1;
            return platform::MMSYSERR_NOERROR;
        }
        found->second.times -= 1;
        return found->second.result;
    }

    void record(std::string call, uint64_t value = 0, std::vector<uint8_t> bytes = {})
    {
        events.push_back({std::move(call), value, std::this_thread::get_id(), Clock::now(), std::move(bytes)});
        changed.notify_all();
    }
};

inline void SetFlags(platform::WAVEHDR& header, uint32_t set, uint32_t clear)
{
    std::atomic_ref<uint32_t> flags(header.dwFlags);
    flags.store((flags.load() | set) & ~clear);
}

// An open device of the recording output. Its own thread returns the
// written buffers in order, one "play time" each, as far as the state's
// completions allow and while it is not paused.
class RecordingStream : public platform::WaveOutStream {
public:
    RecordingStream(std::shared_ptr<RecordingState> state, uint32_t device, const platform::WaveOutNotify& notify)
        : m_state(std::move(state)), m_device(device), m_notify(notify)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~RecordingStream() override
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_ending = true;
            m_state->openStreams -= 1;
            m_state->changed.notify_all();
        }
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }

    uint32_t prepareHeader(platform::WAVEHDR& header) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record("prepare", header.dwUser);
        if (const uint32_t failed = m_state->resultOf("prepare"))
            return failed;
        SetFlags(header, platform::WHDR_PREPARED, platform::WHDR_DONE);
        return platform::MMSYSERR_NOERROR;
    }

    uint32_t unprepareHeader(platform::WAVEHDR& header) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record("unprepare", header.dwUser);
        if (const uint32_t failed = m_state->resultOf("unprepare"))
            return failed;
        if (platform::headerFlags(header) & platform::WHDR_INQUEUE)
            return platform::WAVERR_STILLPLAYING;
        SetFlags(header, 0, platform::WHDR_PREPARED);
        return platform::MMSYSERR_NOERROR;
    }

    uint32_t write(platform::WAVEHDR& header) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record("write", header.dwUser,
                        std::vector<uint8_t>(header.lpData, header.lpData + header.dwBufferLength));
        if (const uint32_t failed = m_state->resultOf("write"))
            return failed;
        if (!(platform::headerFlags(header) & platform::WHDR_PREPARED))
            return platform::WAVERR_UNPREPARED;
        SetFlags(header, platform::WHDR_INQUEUE, platform::WHDR_DONE);
        m_queue.push_back(&header);
        return platform::MMSYSERR_NOERROR;
    }

    uint32_t pause() override { return setPaused("pause", true); }
    uint32_t restart() override { return setPaused("restart", false); }

    uint32_t reset() override
    {
        std::unique_lock lock(m_state->mutex);
        m_state->record("reset");
        if (const uint32_t failed = m_state->resultOf("reset"))
            return failed;
        m_returning.insert(m_returning.end(), m_queue.begin(), m_queue.end());
        m_queue.clear();
        m_state->changed.notify_all();
        m_state->changed.wait(lock, [&] { return m_returning.empty() && !m_inFlight; });
        return platform::MMSYSERR_NOERROR;
    }

    uint32_t close() override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record("close");
        if (const uint32_t failed = m_state->resultOf("close"))
            return failed;
        if (!m_queue.empty() || !m_returning.empty() || m_inFlight)
            return platform::WAVERR_STILLPLAYING;
        return platform::MMSYSERR_NOERROR;
    }

    uint32_t deviceId(uint32_t& id) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record("deviceId");
        id = m_device;
        return platform::MMSYSERR_NOERROR;
    }

    uint32_t setVolume(uint32_t volume) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record("setVolume", volume);
        m_state->volume = volume;
        return platform::MMSYSERR_NOERROR;
    }

    uint32_t getVolume(uint32_t& volume) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record("getVolume");
        volume = m_state->volume;
        return platform::MMSYSERR_NOERROR;
    }

    uint32_t setPitch(uint32_t pitch) override { return control("setPitch", pitch); }
    uint32_t getPitch(uint32_t& pitch) override { return query("getPitch", pitch); }
    uint32_t setPlaybackRate(uint32_t rate) override { return control("setPlaybackRate", rate); }
    uint32_t getPlaybackRate(uint32_t& rate) override { return query("getPlaybackRate", rate); }

private:
    uint32_t setPaused(const char* call, bool paused)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record(call);
        if (const uint32_t failed = m_state->resultOf(call))
            return failed;
        m_paused = paused;
        m_state->changed.notify_all();
        return platform::MMSYSERR_NOERROR;
    }

    uint32_t control(const char* call, uint32_t value)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record(call, value);
        return platform::MMSYSERR_NOERROR;
    }

    uint32_t query(const char* call, uint32_t& value)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record(call);
        value = 0x10000;
        return platform::MMSYSERR_NOERROR;
    }

    void run()
    {
        std::unique_lock lock(m_state->mutex);
        for (;;) {
            m_state->changed.wait(lock, [&] {
                return m_ending || !m_returning.empty() || (!m_queue.empty() && !m_paused && m_state->completions > 0);
            });
            if (m_ending)
                return;
            platform::WAVEHDR* header;
            if (!m_returning.empty()) {
                // A reset hands everything back at once.
                header = m_returning.front();
                m_returning.pop_front();
            } else {
                header = m_queue.front();
                m_queue.pop_front();
                m_state->completions -= 1;
                const auto playTime = m_state->playTime;
                m_inFlight = true;
                lock.unlock();
                std::this_thread::sleep_for(playTime);
                lock.lock();
            }
            m_inFlight = true;
            SetFlags(*header, platform::WHDR_DONE, platform::WHDR_INQUEUE);
            m_state->record("done", header->dwUser);
            lock.unlock();
            m_notify.proc(this, platform::WOM_DONE, m_notify.instance, reinterpret_cast<uintptr_t>(header), 0);
            lock.lock();
            m_inFlight = false;
            m_state->changed.notify_all();
        }
    }

    std::shared_ptr<RecordingState> m_state;
    const uint32_t m_device;
    const platform::WaveOutNotify m_notify;
    std::deque<platform::WAVEHDR*> m_queue;
    std::deque<platform::WAVEHDR*> m_returning;
    bool m_paused = false;
    bool m_inFlight = false;
    bool m_ending = false;
    std::thread m_thread;
};

class RecordingBackend : public platform::WaveOutBackend {
public:
    explicit RecordingBackend(std::shared_ptr<RecordingState> state) : m_state(std::move(state)) {}

    uint32_t deviceCount() override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record("deviceCount");
        return m_state->deviceCount;
    }

    uint32_t capabilities(uint32_t device, platform::WAVEOUTCAPSA& caps) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record("capabilities", device);
        if (m_state->capsResult == platform::MMSYSERR_NOERROR)
            caps = m_state->caps;
        return m_state->capsResult;
    }

    uint32_t queryFormat(uint32_t device, const WAVEFORMATEX&) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->record("queryFormat", device);
        return m_state->queryResult;
    }

    uint32_t open(uint32_t device, const WAVEFORMATEX&, const platform::WaveOutNotify& notify,
                  std::unique_ptr<platform::WaveOutStream>& stream, std::string& reason) override
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->record("open", device);
            if (m_state->openResult != platform::MMSYSERR_NOERROR) {
                reason = m_state->openReason;
                return m_state->openResult;
            }
            m_state->openStreams += 1;
        }
        auto opened = std::make_unique<RecordingStream>(m_state, device, notify);
        // The engine ignores everything but WOM_DONE.
        if (notify.proc)
            notify.proc(opened.get(), platform::WOM_OPEN, notify.instance, 0, 0);
        stream = std::move(opened);
        return platform::MMSYSERR_NOERROR;
    }

private:
    std::shared_ptr<RecordingState> m_state;
};

// Installs a recording output for the life of the object.
class RecordingOutput {
public:
    RecordingOutput() : m_state(std::make_shared<RecordingState>())
    {
        m_state->caps.dwFormats = 0xFFF;
        m_state->caps.dwSupport = platform::WAVECAPS_PITCH | platform::WAVECAPS_PLAYBACKRATE |
                                  platform::WAVECAPS_VOLUME | platform::WAVECAPS_LRVOLUME;
        std::strcpy(m_state->caps.szPname, "Recording output");
        platform::setWaveOutBackendForTesting(std::make_shared<RecordingBackend>(m_state));
    }
    ~RecordingOutput() { platform::setWaveOutBackendForTesting(nullptr); }
    RecordingOutput(const RecordingOutput&) = delete;
    RecordingOutput& operator=(const RecordingOutput&) = delete;

    // Changes the settings under the lock.
    template <typename Change>
    void configure(Change change)
    {
        std::lock_guard lock(m_state->mutex);
        change(*m_state);
        m_state->changed.notify_all();
    }
    // From now on the output hands back only this many more buffers.
    void holdBuffers(int64_t count = 0)
    {
        configure([&](RecordingState& s) { s.completions = count; });
    }
    // After `after` good ones, the next `times` calls named `call` fail.
    void failCalls(const std::string& call, int64_t times = 1, int64_t after = 0,
                   uint32_t result = platform::MMSYSERR_ERROR)
    {
        configure([&](RecordingState& s) { s.failures[call] = {result, times, after}; });
    }
    void releaseBuffers(int64_t count = std::numeric_limits<int64_t>::max())
    {
        configure([&](RecordingState& s) {
            s.completions = count == std::numeric_limits<int64_t>::max() ? count : s.completions + count;
        });
    }

    std::vector<DeviceEvent> events() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->events;
    }
    std::vector<std::string> calls() const
    {
        std::vector<std::string> names;
        for (const DeviceEvent& e : events())
            names.push_back(e.call);
        return names;
    }
    std::vector<DeviceEvent> eventsNamed(const std::string& call) const
    {
        std::vector<DeviceEvent> found;
        for (const DeviceEvent& e : events())
            if (e.call == call)
                found.push_back(e);
        return found;
    }
    size_t count(const std::string& call) const { return eventsNamed(call).size(); }
    // Every byte handed over, in order.
    std::vector<uint8_t> writtenBytes() const
    {
        std::vector<uint8_t> all;
        for (const DeviceEvent& e : eventsNamed("write"))
            all.insert(all.end(), e.bytes.begin(), e.bytes.end());
        return all;
    }
    int openStreams() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->openStreams;
    }
    bool waitForCount(const std::string& call, size_t wanted, std::chrono::milliseconds timeout = 10s) const
    {
        return WaitUntil([&] { return count(call) >= wanted; }, timeout);
    }
    void clearEvents()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->events.clear();
    }

private:
    std::shared_ptr<RecordingState> m_state;
};

// Chooses a real output ("null:0", "wav:PATH") for the life of the object.
class SelectedOutput {
public:
    explicit SelectedOutput(const std::string& choice)
    {
        std::string error;
        m_selected = platform::selectWaveOutput(choice, error);
        EXPECT_TRUE(m_selected) << choice << ": " << error;
    }
    ~SelectedOutput()
    {
        std::string ignored;
        platform::selectWaveOutput("null:0", ignored);
    }
    SelectedOutput(const SelectedOutput&) = delete;
    SelectedOutput& operator=(const SelectedOutput&) = delete;
    bool selected() const { return m_selected; }

private:
    bool m_selected = false;
};

// ---- Notifications -------------------------------------------------------

struct Notification {
    platform::WindowId window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    std::thread::id thread;
    Clock::time_point when;

    bool is(platform::WindowId w, uint32_t m, uint64_t wp, int64_t lp) const
    {
        return window == w && message == m && wParam == wp && lParam == lp;
    }
};

inline std::string Describe(const std::vector<Notification>& list)
{
    std::string text;
    for (const Notification& n : list)
        text += (n.message == WM_WAVEPLAY_PROGRESS ? "progress("
                 : n.message == WM_WAVEPLAY_CLOSE  ? "close("
                                                   : "msg(") +
                std::to_string(n.wParam) + "," + std::to_string(n.lParam) + ")@" + std::to_string(n.window) + " ";
    return text;
}

// Records every message posted to a window that is not one of ours.
class NotificationRecorder {
public:
    NotificationRecorder() { platform::setNotificationHandler(&NotificationRecorder::Receive, this); }
    ~NotificationRecorder() { platform::setNotificationHandler(nullptr, nullptr); }
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    std::vector<Notification> received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_received.clear();
    }
    bool waitFor(const std::function<bool(const Notification&)>& match, std::chrono::milliseconds timeout = 10s) const
    {
        return WaitUntil(
            [&] {
                for (const Notification& n : received())
                    if (match(n))
                        return true;
                return false;
            },
            timeout);
    }

private:
    static void Receive(void* user, platform::WindowId window, uint32_t message, uint64_t wParam, int64_t lParam)
    {
        auto* self = static_cast<NotificationRecorder*>(user);
        std::lock_guard lock(self->m_mutex);
        self->m_received.push_back({window, message, wParam, lParam, std::this_thread::get_id(), Clock::now()});
    }

    mutable std::mutex m_mutex;
    std::vector<Notification> m_received;
};

// ---- The player's inner state --------------------------------------------

class PlayerProbe : public CWavePlay {
public:
    uint32_t bufferCount() const { return m_nBufferCount; }
    uint32_t blockLength() const { return m_dwBlockLength; }
    bool fileOpen() const { return m_hmmio.isOpen(); }
    bool deviceOpen() const { return m_hWaveOut != nullptr; }
    bool hasWavePen() const { return m_penWave.exists(); }
    bool hasGridPen() const { return m_penGrid.exists(); }
    bool hasCentrePen() const { return m_penCenter.exists(); }
    platform::Rect clientRect() const { return m_rcClient; }
    bool hasDisplayBuffers() const { return m_pLeftData && m_pRightData; }
    // Taken before g_csWavePlay, as the player takes them.
    std::recursive_mutex& stateLock() { return m_csState; }
};

// ---- Fixtures ------------------------------------------------------------

inline std::string WriteWav(const std::string& name, uint16_t bits, uint16_t channels, uint32_t rate,
                            const std::vector<uint8_t>& data)
{
    testing_support::WavSpec shape;
    shape.bits = bits;
    shape.channels = channels;
    shape.sampleRate = rate;
    shape.data = data;
    const std::string path = testing_support::ScratchFolder() + name;
    testing_support::WriteFile(path, testing_support::MakeWav(shape));
    return path;
}

inline void Put16(std::vector<uint8_t>& data, size_t sample, int16_t value)
{
    std::memcpy(data.data() + 2 * sample, &value, 2);
}

inline int16_t Get16(const std::vector<uint8_t>& data, size_t sample)
{
    int16_t value;
    std::memcpy(&value, data.data() + 2 * sample, 2);
    return value;
}

// The software volume as the player applies it to one block.
inline uint8_t Scaled8(uint8_t byte, int volume)
{
    const int sample = byte - 128;
    const float product = static_cast<float>(volume * sample);
    const float quotient = product / 127.0f;
    int result = static_cast<int>(quotient);
    if (result < -128)
        result = -128;
    if (result > 127)
        result = 127;
    return static_cast<uint8_t>(result + 128);
}

inline int16_t Scaled16(int16_t sample, int volume)
{
    const int64_t product = static_cast<int64_t>(sample) * volume + 128;
    // Floor division by 128: an arithmetic shift.
    int64_t result = product >= 0 ? product / 128 : -((-product + 127) / 128);
    if (result < -32768)
        result = -32768;
    if (result > 32767)
        result = 32767;
    return static_cast<int16_t>(result);
}

inline std::vector<uint8_t> ScaledData(const std::vector<uint8_t>& data, uint16_t bits, int volume)
{
    std::vector<uint8_t> out = data;
    if (bits == 8) {
        for (uint8_t& b : out)
            b = Scaled8(b, volume);
    } else {
        for (size_t i = 0; i < out.size() / 2; ++i)
            Put16(out, i, Scaled16(Get16(data, i), volume));
    }
    return out;
}

// The "data" chunk of a WAV file written by the capture output.
inline std::vector<uint8_t> DataChunkOf(const std::string& path)
{
    for (const auto& chunk : testing_support::SplitChunks(testing_support::ReadFile(path)))
        if (chunk.id == "data")
            return chunk.body;
    ADD_FAILURE() << "no data chunk in " << path;
    return {};
}

inline std::string MessageTextsJoined()
{
    std::string all;
    for (const std::string& text : testing_support::MessageTexts())
        all += "[" + text + "] ";
    return all;
}

} // namespace player_test
