#include "cli/samplescope/PlaybackMonitor.h"

#include "samplescope.h"

namespace cli {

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
        m_changed.notify_all();
}

PlaybackMonitor::State PlaybackMonitor::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

PlaybackMonitor::State PlaybackMonitor::waitForChange(uint64_t seenChanges, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_state.changes != seenChanges; });
    return m_state;
}

void PlaybackMonitor::freeze()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frozen = true;
}

} // namespace cli
