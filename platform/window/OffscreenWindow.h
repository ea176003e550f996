// A window without a window system, for hosts that draw nothing and for
// tests: its picture lives in the Window, its events on a thread of its own.
#pragma once

#include "platform/draw/Window.h"
#include "platform/window/EventThread.h"

namespace platform {

class OffscreenWindow : public WindowBackend {
public:
    // Ids of offscreen windows start here: above every X11 id (those fit in
    // 29 bits), below kOffscreenParent.
    static constexpr WindowId kFirstId = 0x40000000;

    static std::unique_ptr<WindowBackend> create(const Rect& rect, Window& owner, std::string& reason);
    OffscreenWindow(const Rect& rect, Window& owner);
    ~OffscreenWindow() override;

    WindowId id() const override { return m_id; }
    Rect clientRect() const override { return m_client; }
    void show() override {}
    void present(const Raster&) override {}
    void invalidate() override;
    bool post(uint32_t message, uint64_t wParam, int64_t lParam) override;

private:
    WindowId m_id;
    Rect m_client;
    EventThread m_events;
};

} // namespace platform
