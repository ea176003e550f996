#include "cli/samplescope/HostWindow.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace cli {

HostWindow::~HostWindow()
{
    if (!m_connection)
        return;
    if (m_window)
        xcb_destroy_window(m_connection, static_cast<xcb_window_t>(m_window));
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
}

unsigned HostWindow::intern(const char* name)
{
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    unsigned atom = reply ? reply->atom : static_cast<unsigned>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

bool HostWindow::open(int width, int height, const std::string& title, std::string& error)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        error = "no X display: DISPLAY is not set";
        return false;
    }
    m_displayName = display;
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        error = std::string("cannot open the X display \"") + display + "\"";
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;

    xcb_window_t window = xcb_generate_id(m_connection);
    uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    m_window = window;
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    m_protocolsAtom = intern("WM_PROTOCOLS");
    m_deleteAtom = intern("WM_DELETE_WINDOW");
    xcb_atom_t protocols[] = {m_deleteAtom};
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_protocolsAtom, XCB_ATOM_ATOM, 32, 1, protocols);
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);
    return true;
}

bool HostWindow::closeRequested()
{
    if (!m_connection)
        return false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == m_protocolsAtom && message->data.data32[0] == m_deleteAtom)
                m_closed = true;
        } else if (type == XCB_DESTROY_NOTIFY) {
            m_closed = true;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        m_lost = true;
        m_closed = true;
    }
    return m_closed;
}

} // namespace cli
