// A host application's side of the X11 tests: a client of its own with
// top-level windows that views go into, its events, and read-back of what
// the server shows.
#pragma once

#include "platform/draw/Draw.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

namespace testing_support {

using namespace std::chrono_literals;
using platform::Raster;

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// What the host application would be: a client of its own with top-level
// windows that views go into.
class Host {
public:
    Host()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = makeWindow();
        m_messageAtom = atom("SAMPLESCOPE_MESSAGE");
    }
    ~Host() { xcb_disconnect(m_connection); }

    bool connected() const { return xcb_connection_has_error(m_connection) == 0; }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t window() const { return m_window; }
    xcb_atom_t messageAtom() const { return m_messageAtom; }

    // A mapped top-level window of 640 x 480.
    xcb_window_t makeWindow()
    {
        xcb_window_t window = xcb_generate_id(m_connection);
        uint32_t values[] = {m_screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, 0, 0, 640, 480, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
        nextEvent([&](const xcb_generic_event_t& event) {
            xcb_map_notify_event_t mapped;
            std::memcpy(&mapped, &event, sizeof mapped);
            return (event.response_type & 0x7F) == XCB_MAP_NOTIFY && mapped.window == window;
        });
        return window;
    }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return result;
    }

    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    // The first event that `wanted` accepts; the others are skipped.
    std::optional<xcb_generic_event_t> nextEvent(const std::function<bool(const xcb_generic_event_t&)>& wanted,
                                                 std::chrono::milliseconds timeout = 5s)
    {
        std::optional<xcb_generic_event_t> found;
        waitUntil(
            [&] {
                while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                    bool take = wanted(*event);
                    if (take)
                        found = *event;
                    std::free(event);
                    if (take)
                        return true;
                }
                return false;
            },
            timeout);
        return found;
    }

    std::optional<xcb_client_message_event_t> nextMessage()
    {
        auto event = nextEvent(
            [](const xcb_generic_event_t& e) { return (e.response_type & 0x7F) == XCB_CLIENT_MESSAGE; });
        if (!event)
            return std::nullopt;
        xcb_client_message_event_t message;
        std::memcpy(&message, &*event, sizeof message);
        return message;
    }

    // The window's pixels as the server has them.
    Raster readBack(xcb_window_t window, int width, int height)
    {
        Raster raster;
        auto* reply = xcb_get_image_reply(m_connection,
                                          xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                        static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                                        ~0u),
                                          nullptr);
        if (!reply)
            return raster;
        if (xcb_get_image_data_length(reply) == width * height * 4) {
            raster.resize(width, height);
            std::memcpy(raster.pixels().data(), xcb_get_image_data(reply), raster.pixels().size() * 4);
            for (uint32_t& pixel : raster.pixels())
                pixel &= 0xFFFFFF;
        }
        std::free(reply);
        return raster;
    }

    struct Geometry {
        xcb_window_t parent;
        int x, y, width, height;
        bool operator==(const Geometry&) const = default;
    };
    std::optional<Geometry> geometryOf(xcb_window_t window)
    {
        auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        auto* geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        std::optional<Geometry> result;
        if (tree && geometry)
            result = Geometry{tree->parent, geometry->x, geometry->y, geometry->width, geometry->height};
        std::free(tree);
        std::free(geometry);
        return result;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    const xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_messageAtom = XCB_ATOM_NONE;
};

} // namespace testing_support
