// The queue every output shares: buffers in the order they were written,
// one thread that feeds them to the device and hands each back once the
// device has played it, and the requests (pause, restart, reset, stop) that
// the caller's threads make of that thread.
//
// The thread holds a reference to the queue, so a stream may be closed from
// inside its own completion callback: the thread then finishes on its own.
#pragma once

#include "platform/WaveOut.h"
#include "platform/audio/OutputDevice.h"
#include "platform/audio/OutputFormat.h"

#include <atomic>
#include <chrono>
#include <string>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class OutputQueue : public std::enable_shared_from_this<OutputQueue> {
public:
    OutputQueue(std::unique_ptr<OutputDevice> device, const OutputFormat& format, const WaveOutNotify& notify);
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Starts the output thread; completions name handle. False when no
    // thread could be made.
    bool start(HWAVEOUT handle);
    uint32_t write(WAVEHDR& header);
    void pause();
    void restart();
    // Returns when every queued buffer has come back through the completion.
    void reset();
    // WAVERR_STILLPLAYING while buffers are queued; else ends the thread,
    // which releases the device.
    uint32_t stop();
    // Ends the thread whatever is queued (a stream destroyed unclosed).
    void abandon();
    void setVolume(uint32_t volume) { m_volume.store(volume); }
    uint32_t volume() const { return m_volume.load(); }
    // Hands message to the completion callback or the window.
    void notify(uint32_t message, uintptr_t param);
    // Why the device stopped for good, or "" while it plays. Once it has
    // stopped, every queued buffer has come back and writes are refused.
    std::string failure() const;
    // How long a device may play nothing while it has data before it counts
    // as gone: a slow sound server catches up well within it.
    static constexpr std::chrono::milliseconds kStallLimit{1500};
    // How long a reset or a stop waits for the output thread of a device
    // that may hang. It answers within milliseconds unless a call into the
    // device holds it (a stopped sound server holds every call that waits
    // for its answer); then the caller takes the buffers back itself and
    // leaves the thread to finish alone. Any other device is waited for in
    // full: what it finishes at its release (a capture file) is done when
    // the stop returns.
    static constexpr std::chrono::milliseconds kAnswerLimit{1500};

private:
    struct Entry {
        WAVEHDR* header;
        const uint8_t* data;
        uint64_t start; // stream positions since the last reset
        uint64_t end;
    };
    struct Chunk {
        const uint8_t* data = nullptr;
        size_t bytes = 0;
    };

    void run();
    bool onOutputThread() const;
    void endThread(std::unique_lock<std::mutex>& lock);
    // Waits on m_resetDone until done() holds, for at most kAnswerLimit when
    // the device may hang; false when it gave up.
    template <typename Done>
    bool waitForThread(std::unique_lock<std::mutex>& lock, Done done);
    void signal();
    // What the device has not been given yet, in queue order, at most one
    // play call's worth.
    std::vector<Chunk> unfedChunks() const;
    bool hasUnfed() const;
    size_t feed(const std::vector<Chunk>& chunks);
    WAVEHDR* takePlayed();
    void applyPause(bool paused);
    void dropAndReturnAll();
    // The device's failure, or why it counts as stalled; "" while it plays.
    std::string checkDevice();
    void returnAllAfterFailure(const std::string& reason);
    void returnAllUnanswered(std::unique_lock<std::mutex>& lock);
    // Hands played buffers back from the output thread, unless a caller
    // gave up waiting for it and took them back already.
    void notifyDone(const std::vector<WAVEHDR*>& headers);

    std::unique_ptr<OutputDevice> m_device;
    const OutputFormat m_format;
    const WaveOutNotify m_notify;
    const bool m_mayHang; // the device's answer, kept: the thread releases it
    HWAVEOUT m_handle = nullptr;
    std::atomic<uint32_t> m_volume{0xFFFFFFFFu};

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_resetDone;
    bool m_signalled = false;
    std::deque<Entry> m_queue;
    uint64_t m_queueEnd = 0;
    bool m_paused = false;
    bool m_stopping = false;
    bool m_threadEnded = false;
    uint64_t m_resetsAsked = 0;
    uint64_t m_resetsDone = 0;
    std::string m_failure;
    bool m_unanswered = false; // a caller stopped waiting for the thread
    std::thread m_thread;

    // The output thread's own.
    bool m_devicePaused = false;
    uint64_t m_fed = 0;
    uint64_t m_played = 0;
    uint64_t m_lastPending = 0;
    bool m_pendingKnown = false; // m_lastPending was asked since the last sleep
    std::vector<uint8_t> m_scratch;
    bool m_watching = false; // the stall watch runs: there is data to play
    std::chrono::steady_clock::time_point m_progressAt;
    uint64_t m_progressFed = 0;
    uint64_t m_progressPlayed = 0;
};

} // namespace platform
