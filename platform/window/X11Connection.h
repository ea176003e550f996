// The library's own connection to the X server: opened from $DISPLAY on
// first use, shared by all windows of the process, reopened when the server
// went away. A reader thread takes every event off the connection and hands
// it to the window it is for; X errors (a window that vanished) end there.
#pragma once

#include "platform/draw/Window.h"

#include <xcb/xcb.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// What a window of ours gets from the reader thread; called with the
// routing lock held, so it must only queue.
class X11EventSink {
public:
    virtual void onExpose() = 0;
    virtual void onMessage(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
    virtual void onDestroyed() = 0;

protected:
    ~X11EventSink() = default;
};

// The client message that carries a posted window message: format 32, data
// message, wParam low and high, lParam low and high.
inline constexpr char kMessageAtomName[] = "SAMPLESCOPE_MESSAGE";

// X ids use 29 bits; anything above is no X window.
constexpr WindowId kLargestX11Id = 0x1FFFFFFF;

class X11Connection {
public:
    // The shared connection; null with reason when no display can be opened.
    static std::shared_ptr<X11Connection> shared(std::string& reason);
    // The same for senders that must not wait for a dead display: after a
    // failure it tries again a second later at the earliest.
    static std::shared_ptr<X11Connection> sharedOrNone();

    // Takes over the connection; start() makes it ready for use.
    X11Connection(xcb_connection_t* connection, int screen);
    ~X11Connection();
    bool start(std::string& reason);
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    bool broken() const { return xcb_connection_has_error(m_connection) != 0; }
    const xcb_screen_t* screenOfRoot(xcb_window_t root) const;
    // MIT-SHM can be used: the server has it and shares this machine.
    bool sharedMemory() const { return m_sharedMemory; }

    void addWindow(xcb_window_t window, X11EventSink& sink);
    // Once it returns the sink gets nothing more.
    void removeWindow(xcb_window_t window);

    // Sends the message event to the client that made the window; the error
    // for a window that is gone ends in the reader thread.
    bool sendMessage(xcb_window_t window, uint32_t message, uint64_t wParam, int64_t lParam);

private:
    void readEvents();
    void route(const xcb_generic_event_t& event);

    xcb_connection_t* m_connection;
    int m_screen;
    xcb_atom_t m_messageAtom = XCB_ATOM_NONE;
    // Never mapped; a message to it wakes the reader thread for stopping.
    xcb_window_t m_wakeWindow = XCB_WINDOW_NONE;
    bool m_sharedMemory = false;
    std::mutex m_routingMutex;
    std::map<xcb_window_t, X11EventSink*> m_sinks;
    std::atomic<bool> m_stopping{false};
    std::thread m_reader;
};

// Builds the process's connection record (no connection yet), so that an
// object built after it can still post while it is destroyed.
void prepareSharedConnection();

// The default notification handler: the message as a client message to an
// X window (any client's); window 0 and ids that are no X ids are dropped.
void sendX11Notification(void* user, WindowId window, uint32_t message, uint64_t wParam, int64_t lParam);

} // namespace platform
