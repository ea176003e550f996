#include "platform/window/OffscreenWindow.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace platform {
namespace {

std::atomic<WindowId> g_nextId{OffscreenWindow::kFirstId};

} // namespace

std::unique_ptr<WindowBackend> OffscreenWindow::create(const Rect& rect, Window& owner, std::string& reason)
{
    try {
        return std::make_unique<OffscreenWindow>(rect, owner);
    } catch (const std::exception& error) {
        reason = std::string("cannot start the window's thread: ") + error.what();
        return nullptr;
    }
}

OffscreenWindow::OffscreenWindow(const Rect& rect, Window& owner)
    : m_id(g_nextId.fetch_add(1)), m_client{0, 0, std::max(rect.width(), 0), std::max(rect.height(), 0)},
      m_events(owner)
{}

OffscreenWindow::~OffscreenWindow() { m_events.stop(); }

void OffscreenWindow::invalidate() { m_events.requestErase(); }

bool OffscreenWindow::post(uint32_t message, uint64_t wParam, int64_t lParam)
{
    m_events.post(message, wParam, lParam);
    return true;
}

} // namespace platform
