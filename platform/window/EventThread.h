// The thread on which one window's events reach its owner, one at a time and
// in the order they came; never the thread that posted them.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

namespace platform {

class Window;

class EventThread {
public:
    explicit EventThread(Window& owner); // may throw std::system_error
    ~EventThread();
    EventThread(const EventThread&) = delete;
    EventThread& operator=(const EventThread&) = delete;

    void post(uint32_t message, uint64_t wParam, int64_t lParam);
    // WM_ERASEBKGND; requests that come while one is still queued are one.
    void requestErase();
    // Drops what is queued and joins the thread (from the thread itself: lets
    // it end once the running handler returns).
    void stop();

private:
    struct State;
    static void run(std::shared_ptr<State> state, Window& owner);

    // Shared with the thread, which may outlive this object when a handler
    // destroys its own window.
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace platform
