#include "platform/window/WindowSystem.h"

#include "platform/draw/Window.h"
#include "platform/window/OffscreenWindow.h"
#include "platform/window/X11Connection.h"
#include "platform/window/X11Window.h"

namespace platform {
namespace {

std::unique_ptr<WindowBackend> makeBackend(WindowId parent, const Rect& rect, Window& owner, std::string& reason)
{
    if (parent == kOffscreenParent)
        return OffscreenWindow::create(rect, owner, reason);
    return X11Window::create(parent, rect, owner, reason);
}

} // namespace

void installWindowSystem()
{
    prepareSharedConnection();
    setWindowFactory(makeBackend);
    setDefaultNotificationHandler(sendX11Notification, nullptr);
}

} // namespace platform
