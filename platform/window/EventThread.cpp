#include "platform/window/EventThread.h"

#include "platform/draw/Window.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

struct EventThread::State {
    struct Event {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
        bool erase;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Event> events;
    bool erasePending = false;
    bool stopping = false;
};

EventThread::EventThread(Window& owner) : m_state(std::make_shared<State>())
{
    m_thread = std::thread(run, m_state, std::ref(owner));
}

EventThread::~EventThread() { stop(); }

void EventThread::post(uint32_t message, uint64_t wParam, int64_t lParam)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopping)
            return;
        m_state->events.push_back({message, wParam, lParam, false});
    }
    m_state->wake.notify_one();
}

void EventThread::requestErase()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopping || m_state->erasePending)
            return;
        m_state->erasePending = true;
        m_state->events.push_back({WM_ERASEBKGND, 0, 0, true});
    }
    m_state->wake.notify_one();
}

void EventThread::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->events.clear();
    }
    m_state->wake.notify_one();
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void EventThread::run(std::shared_ptr<State> state, Window& owner)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopping || !state->events.empty(); });
        if (state->stopping)
            return;
        State::Event event = state->events.front();
        state->events.pop_front();
        if (event.erase)
            state->erasePending = false;
        lock.unlock();
        owner.dispatchEvent(event.message, event.wParam, event.lParam);
        lock.lock();
    }
}

} // namespace platform
