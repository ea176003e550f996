#include "platform/window/X11Window.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace platform {
namespace {

std::string parentName(WindowId parent)
{
    char text[40];
    std::snprintf(text, sizeof text, "parent 0x%" PRIx64, parent);
    return text;
}

std::string notAWindow(WindowId parent) { return parentName(parent) + " is not a window"; }

int16_t toCoordinate(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX)); }

// X has no empty windows: a size of 0 becomes 1 on the server.
uint16_t toExtent(int32_t value) { return static_cast<uint16_t>(std::clamp<int32_t>(value, 1, INT16_MAX)); }

} // namespace

std::unique_ptr<WindowBackend> X11Window::create(WindowId parent, const Rect& rect, Window& owner, std::string& reason)
{
    try {
        return make(parent, rect, owner, reason);
    } catch (const std::exception& error) {
        reason = std::string("cannot make the window: ") + error.what();
        return nullptr;
    }
}

std::unique_ptr<WindowBackend> X11Window::make(WindowId parent, const Rect& rect, Window& owner, std::string& reason)
{
    std::shared_ptr<X11Connection> connection = X11Connection::shared(reason);
    if (!connection)
        return nullptr;
    if (parent == 0 || parent > kLargestX11Id) {
        reason = notAWindow(parent);
        return nullptr;
    }
    xcb_connection_t* c = connection->get();
    auto parentWindow = static_cast<xcb_window_t>(parent);
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, parentWindow), &error);
    std::free(error);
    const xcb_screen_t* screen = geometry ? connection->screenOfRoot(geometry->root) : nullptr;
    std::free(geometry);
    if (!screen) {
        reason = notAWindow(parent);
        return nullptr;
    }

    // Our own visual and colormap, whatever the host's window uses: present()
    // relies on the screen's pixel layout. No background: erasing is ours.
    xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                               screen->default_colormap};
    xcb_void_cookie_t created = xcb_create_window_checked(
        c, screen->root_depth, window, parentWindow, toCoordinate(rect.left), toCoordinate(rect.top),
        toExtent(rect.width()), toExtent(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    error = xcb_request_check(c, created);
    if (error || connection->broken()) {
        std::free(error);
        reason = "the X server refused a window in " + parentName(parent);
        return nullptr;
    }
    Rect client{0, 0, std::max(rect.width(), 0), std::max(rect.height(), 0)};
    try {
        return std::make_unique<X11Window>(connection, window, *screen, client, owner);
    } catch (...) {
        xcb_destroy_window(c, window);
        xcb_flush(c);
        throw;
    }
}

X11Window::X11Window(std::shared_ptr<X11Connection> connection, xcb_window_t window, const xcb_screen_t& screen,
                     const Rect& client, Window& owner)
    : m_connection(std::move(connection)), m_window(window), m_client(client),
      m_presenter(m_connection->get(), window, screen, m_connection->sharedMemory()), m_events(owner)
{
    m_presenter.prepare(client.width(), client.height());
    m_connection->addWindow(m_window, *this);
}

X11Window::~X11Window()
{
    m_connection->removeWindow(m_window);
    m_events.stop();
    xcb_destroy_window(m_connection->get(), m_window);
    xcb_flush(m_connection->get());
}

void X11Window::show()
{
    xcb_map_window(m_connection->get(), m_window);
    xcb_flush(m_connection->get());
}

void X11Window::present(const Raster& picture)
{
    if (!m_destroyed)
        m_presenter.present(picture);
}

void X11Window::invalidate() { m_events.requestErase(); }

bool X11Window::post(uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (m_destroyed)
        return false;
    return m_connection->sendMessage(m_window, message, wParam, lParam);
}

void X11Window::onExpose() { m_events.requestErase(); }

void X11Window::onMessage(uint32_t message, uint64_t wParam, int64_t lParam) { m_events.post(message, wParam, lParam); }

void X11Window::onDestroyed() { m_destroyed = true; }

} // namespace platform
