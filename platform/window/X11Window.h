// A child window of a host's X11 window, on the library's own connection.
#pragma once

#include "platform/draw/Window.h"
#include "platform/window/EventThread.h"
#include "platform/window/X11Connection.h"
#include "platform/window/X11Presenter.h"

#include <atomic>
#include <memory>
#include <string>

namespace platform {

class X11Window final : public WindowBackend, private X11EventSink {
public:
    static std::unique_ptr<WindowBackend> create(WindowId parent, const Rect& rect, Window& owner, std::string& reason);
    X11Window(std::shared_ptr<X11Connection> connection, xcb_window_t window, const xcb_screen_t& screen,
              const Rect& client, Window& owner);
    ~X11Window() override;

    WindowId id() const override { return m_window; }
    Rect clientRect() const override { return m_client; }
    void show() override;
    void present(const Raster& picture) override;
    void invalidate() override;
    bool post(uint32_t message, uint64_t wParam, int64_t lParam) override;

private:
    static std::unique_ptr<WindowBackend> make(WindowId parent, const Rect& rect, Window& owner, std::string& reason);
    void onExpose() override;
    void onMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    void onDestroyed() override;

    std::shared_ptr<X11Connection> m_connection;
    xcb_window_t m_window;
    Rect m_client;
    // The host destroyed its window, and ours with it.
    std::atomic<bool> m_destroyed{false};
    X11Presenter m_presenter;
    EventThread m_events;
};

} // namespace platform
