#include "platform/audio/OutputQueue.h"

#include "platform/audio/VolumeGain.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

thread_local const OutputQueue* t_runningQueue = nullptr;

void changeFlags(WAVEHDR& header, uint32_t set, uint32_t clear)
{
    std::atomic_ref<uint32_t> flags(header.dwFlags);
    flags.fetch_and(~clear);
    flags.fetch_or(set);
}

} // namespace

OutputQueue::OutputQueue(std::unique_ptr<OutputDevice> device, const OutputFormat& format, const WaveOutNotify& notify)
    : m_device(std::move(device)), m_format(format), m_notify(notify), m_mayHang(m_device->mayHang())
{
    m_scratch.resize(std::max<size_t>(m_device->chunkBytes(), format.blockAlign));
}

OutputQueue::~OutputQueue() = default;

bool OutputQueue::start(HWAVEOUT handle)
{
    m_handle = handle;
    try {
        m_thread = std::thread([self = shared_from_this()] { self->run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool OutputQueue::onOutputThread() const { return t_runningQueue == this; }

void OutputQueue::signal()
{
    m_signalled = true;
    m_wake.notify_all();
}

uint32_t OutputQueue::write(WAVEHDR& header)
{
    const uint32_t flags = headerFlags(header);
    if (!(flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (!header.lpData && header.dwBufferLength > 0)
        return MMSYSERR_INVALPARAM;
    // A trailing part frame cannot be played; it counts as played with the rest.
    const uint64_t length = header.dwBufferLength - header.dwBufferLength % m_format.blockAlign;
    std::lock_guard lock(m_mutex);
    if (!m_failure.empty())
        return MMSYSERR_NODRIVER;
    changeFlags(header, WHDR_INQUEUE, WHDR_DONE);
    m_queue.push_back({&header, header.lpData, m_queueEnd, m_queueEnd + length});
    m_queueEnd += length;
    signal();
    return MMSYSERR_NOERROR;
}

void OutputQueue::pause()
{
    std::lock_guard lock(m_mutex);
    m_paused = true;
    signal();
}

void OutputQueue::restart()
{
    std::lock_guard lock(m_mutex);
    m_paused = false;
    signal();
}

template <typename Done>
bool OutputQueue::waitForThread(std::unique_lock<std::mutex>& lock, Done done)
{
    if (m_mayHang)
        return m_resetDone.wait_for(lock, kAnswerLimit, done);
    m_resetDone.wait(lock, done);
    return true;
}

void OutputQueue::reset()
{
    if (onOutputThread()) {
        dropAndReturnAll();
        return;
    }
    std::unique_lock lock(m_mutex);
    const uint64_t ticket = ++m_resetsAsked;
    signal();
    if (!waitForThread(lock, [&] { return m_resetsDone >= ticket || m_threadEnded; }))
        returnAllUnanswered(lock);
}

void OutputQueue::returnAllUnanswered(std::unique_lock<std::mutex>& lock)
{
    m_unanswered = true;
    if (m_failure.empty())
        m_failure = "the output device did not answer for " + std::to_string(kAnswerLimit.count()) + " ms";
    std::vector<WAVEHDR*> returned;
    for (const Entry& entry : m_queue) {
        changeFlags(*entry.header, WHDR_DONE, WHDR_INQUEUE);
        returned.push_back(entry.header);
    }
    m_queue.clear();
    m_queueEnd = 0;
    lock.unlock();
    for (WAVEHDR* header : returned)
        notify(WOM_DONE, reinterpret_cast<uintptr_t>(header));
    lock.lock();
}

void OutputQueue::notifyDone(const std::vector<WAVEHDR*>& headers)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_unanswered)
            return;
    }
    for (WAVEHDR* header : headers)
        notify(WOM_DONE, reinterpret_cast<uintptr_t>(header));
}

uint32_t OutputQueue::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_queue.empty())
            return WAVERR_STILLPLAYING;
    }
    abandon();
    return MMSYSERR_NOERROR;
}

void OutputQueue::abandon()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        signal();
    }
    if (!m_thread.joinable())
        return;
    if (onOutputThread()) {
        m_thread.detach();
        return;
    }
    std::unique_lock lock(m_mutex);
    const bool ended = !m_unanswered && waitForThread(lock, [&] { return m_threadEnded; });
    if (!ended)
        m_unanswered = true;
    lock.unlock();
    // A thread held inside its device ends on its own once the device lets
    // go; it holds the queue, and hands nothing back any more.
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
}

void OutputQueue::notify(uint32_t message, uintptr_t param)
{
    if (m_notify.proc)
        m_notify.proc(m_handle, message, m_notify.instance, param, 0);
    else if (m_notify.window)
        postWindowMessage(m_notify.window, message, reinterpret_cast<uint64_t>(m_handle), int64_t(param));
}

std::string OutputQueue::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

std::string OutputQueue::checkDevice()
{
    std::string failed = m_device->failure();
    if (!failed.empty())
        return failed;
    const auto now = std::chrono::steady_clock::now();
    if (!m_watching || m_fed != m_progressFed || m_played != m_progressPlayed) {
        m_watching = true;
        m_progressAt = now;
        m_progressFed = m_fed;
        m_progressPlayed = m_played;
        return {};
    }
    if (now - m_progressAt < kStallLimit)
        return {};
    return m_device->unresponsive(kStallLimit);
}

void OutputQueue::returnAllAfterFailure(const std::string& reason)
{
    std::vector<WAVEHDR*> returned;
    {
        std::lock_guard lock(m_mutex);
        m_failure = reason;
        for (const Entry& entry : m_queue) {
            changeFlags(*entry.header, WHDR_DONE, WHDR_INQUEUE);
            returned.push_back(entry.header);
        }
        m_queue.clear();
        m_queueEnd = 0;
    }
    // Nothing more is asked of the device: it is released as it stands.
    notifyDone(returned);
}

std::vector<OutputQueue::Chunk> OutputQueue::unfedChunks() const
{
    // As much as one play call takes, across buffers: each call into a
    // device that a sound server stands behind costs a message to it.
    std::vector<Chunk> chunks;
    size_t room = m_scratch.size();
    uint64_t at = m_fed;
    for (const Entry& entry : m_queue) {
        if (room == 0)
            break;
        if (entry.end <= at)
            continue;
        const size_t bytes = size_t(std::min<uint64_t>(entry.end - at, room));
        chunks.push_back({entry.data + (at - entry.start), bytes});
        at += bytes;
        room -= bytes;
    }
    return chunks;
}

bool OutputQueue::hasUnfed() const { return !m_queue.empty() && m_queue.back().end > m_fed; }

size_t OutputQueue::feed(const std::vector<Chunk>& chunks)
{
    // The caller's buffers stay as they were given: the gain goes on a copy.
    size_t bytes = 0;
    for (const Chunk& chunk : chunks) {
        std::memcpy(m_scratch.data() + bytes, chunk.data, chunk.bytes);
        bytes += chunk.bytes;
    }
    applyVolume(m_scratch.data(), bytes, m_format, m_volume.load());
    const size_t taken = m_device->play(m_scratch.data(), bytes);
    m_fed += taken;
    return taken;
}

WAVEHDR* OutputQueue::takePlayed()
{
    if (m_paused || m_queue.empty() || m_queue.front().end > m_played)
        return nullptr;
    WAVEHDR* header = m_queue.front().header;
    m_queue.pop_front();
    changeFlags(*header, WHDR_DONE, WHDR_INQUEUE);
    return header;
}

void OutputQueue::applyPause(bool paused)
{
    const uint64_t dropped = paused ? m_device->pause() : m_device->resume();
    m_fed = std::max(m_played, m_fed - std::min(dropped, m_fed));
    m_pendingKnown = false;
    m_devicePaused = paused;
}

void OutputQueue::dropAndReturnAll()
{
    std::vector<WAVEHDR*> returned;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& entry : m_queue) {
            changeFlags(*entry.header, WHDR_DONE, WHDR_INQUEUE);
            returned.push_back(entry.header);
        }
        m_queue.clear();
        m_queueEnd = 0;
    }
    // A device that failed is released already.
    if (m_device)
        m_device->drop();
    m_fed = 0;
    m_played = 0;
    m_pendingKnown = false;
    m_devicePaused = false;
    notifyDone(returned);
}

void OutputQueue::run()
{
    t_runningQueue = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_signalled = false;
        if (m_resetsDone < m_resetsAsked) {
            const uint64_t ticket = m_resetsAsked;
            lock.unlock();
            dropAndReturnAll();
            lock.lock();
            m_resetsDone = ticket;
            m_resetDone.notify_all();
            m_watching = false;
            continue;
        }
        if (m_stopping)
            break;
        if (m_paused != m_devicePaused) {
            const bool paused = m_paused;
            lock.unlock();
            applyPause(paused);
            lock.lock();
            m_watching = false;
            continue;
        }
        if (m_paused || m_queue.empty()) {
            m_watching = false;
            m_pendingKnown = false;
            m_wake.wait(lock, [&] { return m_signalled; });
            continue;
        }
        // Every buffer heard goes back before more is fed, so that the
        // refills they bring go to the device together.
        if (WAVEHDR* played = takePlayed()) {
            lock.unlock();
            notifyDone({played});
            lock.lock();
            continue;
        }
        const std::vector<Chunk> chunks = unfedChunks();
        lock.unlock();
        size_t offered = 0;
        for (const Chunk& chunk : chunks)
            offered += chunk.bytes;
        const size_t taken = offered > 0 ? feed(chunks) : 0;
        // Asked once a wake: what was just taken is all that changed since.
        uint64_t pending = m_lastPending + taken;
        if (!m_pendingKnown || taken == 0) {
            pending = std::min(m_device->pendingBytes(), m_fed);
            m_pendingKnown = true;
        }
        m_lastPending = pending;
        m_played = std::max(m_played, m_fed - pending);
        const std::string failed = checkDevice();
        if (!failed.empty()) {
            returnAllAfterFailure(failed);
            lock.lock();
            break;
        }
        lock.lock();
        const bool full = taken < offered;
        const bool hungry = hasUnfed();
        // Nothing more to give for now: what was taken plays even when it
        // is less than the device waits for before it starts.
        if (!hungry) {
            lock.unlock();
            m_device->flush();
            lock.lock();
        }
        if (m_signalled || (hungry && !full) || (!m_queue.empty() && m_queue.front().end <= m_played))
            continue;
        const uint64_t toHear = m_queue.empty() ? 0 : m_queue.front().end - m_played;
        m_pendingKnown = false;
        m_wake.wait_for(lock, m_device->sleepTime(toHear, pending, hungry), [&] { return m_signalled; });
    }
    endThread(lock);
}

void OutputQueue::endThread(std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    m_device.reset();
    lock.lock();
    m_threadEnded = true;
    m_resetDone.notify_all();
    lock.unlock();
    t_runningQueue = nullptr;
}

} // namespace platform
