// What the player has told the host about the running playback. The
// notification sink runs on the player's threads (often the audio thread):
// it only records, under a mutex, and wakes the host's thread at the end;
// the host reads the state and draws on its own tick. The wake is a byte
// in a pipe, so that a signal handler can wake the host too.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace cli {

class PlaybackMonitor {
public:
    struct State {
        int position = 0; // blocks read, of range
        int range = 0;
        bool blockRead = false; // at least one block reached the output
        bool ended = false;     // a close arrived: natural end or device closed
        uint64_t changes = 0;
    };

    // [in] parent: the window the player posts its progress to.
    explicit PlaybackMonitor(unsigned long parent);
    ~PlaybackMonitor();
    PlaybackMonitor(const PlaybackMonitor&) = delete;
    PlaybackMonitor& operator=(const PlaybackMonitor&) = delete;

    // The sink to install with samplescopeSetNotificationSink (user = this).
    static void notificationSink(void* user, unsigned long window, unsigned int message, uint64_t wParam,
                                 int64_t lParam);

    State state() const;
    // Waits until the playback ended, wake() was called, or timeout, unless
    // the state already differs from the one with seenChanges.
    State waitForChange(uint64_t seenChanges, std::chrono::milliseconds timeout) const;
    // Ends a wait at once; safe in a signal handler.
    void wake() const;
    // From now on notifications are ignored, so that the position 0 and the
    // close that a stop posts do not overwrite the final state.
    void freeze();

private:
    void record(unsigned long window, unsigned int message, uint64_t wParam, int64_t lParam);

    const unsigned long m_parent;
    mutable std::mutex m_mutex;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    State m_state;
    bool m_frozen = false;
};

} // namespace cli
