#include "cli/samplescope/PlaybackMonitor.h"

#include "samplescope.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace cli {

PlaybackMonitor::PlaybackMonitor(unsigned long parent) : m_parent(parent)
{
    int ends[2];
    // Without a pipe the host still sees the end, on its next tick.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wakeRead = ends[0];
        m_wakeWrite = ends[1];
    }
}

PlaybackMonitor::~PlaybackMonitor()
{
    if (m_wakeRead >= 0) {
        close(m_wakeRead);
        close(m_wakeWrite);
    }
}

void PlaybackMonitor::wake() const
{
    if (m_wakeWrite < 0)
        return;
    const int saved = errno;
    // A full pipe already holds a wake.
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(m_wakeWrite, &byte, 1);
    errno = saved;
}

void PlaybackMonitor::notificationSink(void* user, unsigned long window, unsigned int message, uint64_t wParam,
                                       int64_t lParam)
{
    static_cast<PlaybackMonitor*>(user)->record(window, message, wParam, lParam);
}

void PlaybackMonitor::record(unsigned long window, unsigned int message, uint64_t wParam, int64_t lParam)
{
    // The end of playback goes to the main window, which the host leaves at
    // 0; everything else to the parent.
    if (window != 0 && window != m_parent)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frozen)
        return;
    if (message == SAMPLESCOPE_WM_WAVEPLAY_PROGRESS) {
        if (lParam == -1) {
            m_state.range = static_cast<int>(wParam);
            m_state.position = 0;
        } else {
            m_state.position = static_cast<int>(wParam);
            m_state.range = static_cast<int>(lParam);
            m_state.blockRead = m_state.blockRead || wParam > 0;
        }
    } else if (message == SAMPLESCOPE_WM_WAVEPLAY_CLOSE) {
        m_state.ended = true;
    } else {
        return;
    }
    ++m_state.changes;
    // Only the end is worth waking the host for: it redraws the progress
    // on its own tick, and a wake per block would cost more than the block.
    if (m_state.ended)
        wake();
}

PlaybackMonitor::State PlaybackMonitor::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

PlaybackMonitor::State PlaybackMonitor::waitForChange(uint64_t seenChanges, std::chrono::milliseconds timeout) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state.changes != seenChanges || m_state.ended)
            return m_state;
    }
    if (m_wakeRead >= 0) {
        pollfd wakeUp = {m_wakeRead, POLLIN, 0};
        if (poll(&wakeUp, 1, static_cast<int>(timeout.count())) > 0) {
            char bytes[64];
            while (read(m_wakeRead, bytes, sizeof bytes) > 0) {
            }
        }
    } else {
        std::this_thread::sleep_for(timeout);
    }
    return state();
}

void PlaybackMonitor::freeze()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frozen = true;
}

} // namespace cli
