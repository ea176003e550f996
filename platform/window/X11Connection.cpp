#include "platform/window/X11Connection.h"

#include <xcb/shm.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace platform {
namespace {

struct SharedConnection {
    std::mutex mutex;
    std::shared_ptr<X11Connection> current;
    bool failed = false;
    std::chrono::steady_clock::time_point failedAt;
};

SharedConnection& sharedConnection()
{
    static SharedConnection instance;
    return instance;
}

const char* describeConnectionError(int error)
{
    switch (error) {
    case XCB_CONN_ERROR: return "no server answers there";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "an extension is missing";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the display name is not valid";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the server has no such screen";
    default: return "the server refused the connection";
    }
}

std::shared_ptr<X11Connection> openConnection(std::string& reason)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        reason = "cannot open X display: DISPLAY is not set";
        return nullptr;
    }
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display, &screen);
    if (int error = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        reason = std::string("cannot open X display \"") + display + "\": " + describeConnectionError(error);
        return nullptr;
    }
    auto opened = std::make_shared<X11Connection>(connection, screen);
    std::string why;
    if (!opened->start(why)) {
        reason = std::string("cannot open X display \"") + display + "\": " + why;
        return nullptr;
    }
    return opened;
}

} // namespace

void prepareSharedConnection() { (void)sharedConnection(); }

namespace {

// The shared connection, opened when there is none or the old one broke.
std::shared_ptr<X11Connection> currentOrOpened(std::string& reason, bool throttled)
{
    SharedConnection& shared = sharedConnection();
    std::lock_guard lock(shared.mutex);
    if (shared.current && !shared.current->broken())
        return shared.current;
    auto now = std::chrono::steady_clock::now();
    if (throttled && shared.failed && now - shared.failedAt < std::chrono::seconds(1)) {
        reason = "cannot open X display: the last attempt failed just now";
        return nullptr;
    }
    shared.current = openConnection(reason);
    shared.failed = !shared.current;
    shared.failedAt = now;
    return shared.current;
}

bool isLocalSocket(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    return address.ss_family == AF_UNIX;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

std::shared_ptr<X11Connection> X11Connection::shared(std::string& reason)
{
    try {
        return currentOrOpened(reason, false);
    } catch (const std::exception& error) {
        reason = std::string("cannot open X display: ") + error.what();
        return nullptr;
    }
}

std::shared_ptr<X11Connection> X11Connection::sharedOrNone()
{
    std::string reason;
    try {
        return currentOrOpened(reason, true);
    } catch (const std::exception&) {
        return nullptr;
    }
}

X11Connection::X11Connection(xcb_connection_t* connection, int screen) : m_connection(connection), m_screen(screen) {}

X11Connection::~X11Connection()
{
    if (m_reader.joinable()) {
        m_stopping = true;
        sendMessage(m_wakeWindow, 0, 0, 0);
        m_reader.join();
    }
    xcb_disconnect(m_connection);
}

bool X11Connection::start(std::string& reason)
{
    m_messageAtom = internAtom(m_connection, kMessageAtomName);
    const xcb_screen_t* screen = nullptr;
    int index = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); it.rem; xcb_screen_next(&it), ++index) {
        if (index == m_screen || !screen)
            screen = it.data;
    }
    if (m_messageAtom == XCB_ATOM_NONE || !screen) {
        reason = "the X server did not answer";
        return false;
    }
    m_wakeWindow = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, 0, m_wakeWindow, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(m_connection, &xcb_shm_id);
    m_sharedMemory = shm && shm->present && isLocalSocket(xcb_get_file_descriptor(m_connection));
    // Settled now, so that the first picture does not wait for it.
    xcb_get_maximum_request_length(m_connection);
    // The thread starts last: a constructor that throws leaves none behind.
    m_reader = std::thread(&X11Connection::readEvents, this);
    return true;
}

const xcb_screen_t* X11Connection::screenOfRoot(xcb_window_t root) const
{
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == root)
            return it.data;
    }
    return nullptr;
}

void X11Connection::addWindow(xcb_window_t window, X11EventSink& sink)
{
    std::lock_guard lock(m_routingMutex);
    m_sinks[window] = &sink;
}

void X11Connection::removeWindow(xcb_window_t window)
{
    std::lock_guard lock(m_routingMutex);
    m_sinks.erase(window);
}

bool X11Connection::sendMessage(xcb_window_t window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    auto lParamBits = static_cast<uint64_t>(lParam);
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_messageAtom;
    event.data.data32[0] = message;
    event.data.data32[1] = static_cast<uint32_t>(wParam);
    event.data.data32[2] = static_cast<uint32_t>(wParam >> 32);
    event.data.data32[3] = static_cast<uint32_t>(lParamBits);
    event.data.data32[4] = static_cast<uint32_t>(lParamBits >> 32);
    char bytes[32];
    static_assert(sizeof event == sizeof bytes);
    std::memcpy(bytes, &event, sizeof bytes);
    // No event mask: the event goes to the client that made the window.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, bytes);
    return xcb_flush(m_connection) > 0;
}

void X11Connection::readEvents()
{
    while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
        route(*event);
        std::free(event);
        if (m_stopping)
            return;
    }
}

void X11Connection::route(const xcb_generic_event_t& event)
{
    // Errors (response type 0) and events nobody asked for end here.
    switch (event.response_type & 0x7F) {
    case XCB_EXPOSE: {
        xcb_expose_event_t expose;
        std::memcpy(&expose, &event, sizeof expose);
        std::lock_guard lock(m_routingMutex);
        auto sink = m_sinks.find(expose.window);
        if (expose.count == 0 && sink != m_sinks.end())
            sink->second->onExpose();
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        xcb_client_message_event_t message;
        std::memcpy(&message, &event, sizeof message);
        if (message.type != m_messageAtom || message.format != 32)
            break;
        const uint32_t* data = message.data.data32;
        std::lock_guard lock(m_routingMutex);
        auto sink = m_sinks.find(message.window);
        if (sink != m_sinks.end())
            sink->second->onMessage(data[0], data[1] | (uint64_t{data[2]} << 32),
                                    static_cast<int64_t>(data[3] | (uint64_t{data[4]} << 32)));
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        xcb_destroy_notify_event_t destroyed;
        std::memcpy(&destroyed, &event, sizeof destroyed);
        std::lock_guard lock(m_routingMutex);
        auto sink = m_sinks.find(destroyed.window);
        if (sink != m_sinks.end())
            sink->second->onDestroyed();
        break;
    }
    default: break;
    }
}

void sendX11Notification(void*, WindowId window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (window == 0 || window > kLargestX11Id)
        return;
    if (std::shared_ptr<X11Connection> connection = X11Connection::sharedOrNone())
        connection->sendMessage(static_cast<xcb_window_t>(window), message, wParam, lParam);
}

} // namespace platform
