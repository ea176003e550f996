#include "platform/draw/Window.h"

#include <atomic>
#include <map>

namespace platform {
namespace {

struct Delivery {
    std::mutex mutex;
    NotificationHandler host = nullptr;
    void* hostUser = nullptr;
    NotificationHandler fallback = nullptr;
    void* fallbackUser = nullptr;
    // Windows of ours by id; a message for one of them goes to its own
    // event thread, never to the host. Posting holds the mutex, so a window
    // cannot go away while a message is handed to it.
    std::map<WindowId, WindowBackend*> own;
    WindowFactory factory = nullptr;
};

// A library that destroys windows or posts from its static objects builds
// this first (setWindowFactory at load), so that it goes last.
Delivery& delivery()
{
    static Delivery instance;
    return instance;
}

std::atomic<WindowId> g_mainWindow{0};

const MessageMapEntry kNoEntries[] = {{0, nullptr}};
const MessageMap kWindowMap = {nullptr, kNoEntries};

} // namespace

void setNotificationHandler(NotificationHandler handler, void* user)
{
    std::lock_guard lock(delivery().mutex);
    delivery().host = handler;
    delivery().hostUser = handler ? user : nullptr;
}

void setDefaultNotificationHandler(NotificationHandler handler, void* user)
{
    std::lock_guard lock(delivery().mutex);
    delivery().fallback = handler;
    delivery().fallbackUser = handler ? user : nullptr;
}

bool postWindowMessage(WindowId window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    NotificationHandler handler;
    void* user;
    {
        std::lock_guard lock(delivery().mutex);
        auto own = delivery().own.find(window);
        if (window != 0 && own != delivery().own.end())
            return own->second->post(message, wParam, lParam);
        handler = delivery().host ? delivery().host : delivery().fallback;
        user = delivery().host ? delivery().hostUser : delivery().fallbackUser;
    }
    // The host's handler runs outside the lock: it may post again.
    if (!handler)
        return false;
    handler(user, window, message, wParam, lParam);
    return true;
}

void setMainWindow(WindowId window) { g_mainWindow.store(window); }

WindowId mainWindow() { return g_mainWindow.load(); }

void setWindowFactory(WindowFactory factory)
{
    std::lock_guard lock(delivery().mutex);
    delivery().factory = factory;
}

Window::~Window() { DestroyWindow(); }

bool Window::CreateChildWindow(WindowId parent, const Rect& rect, std::string& reason)
{
    DestroyWindow();
    WindowFactory factory;
    {
        std::lock_guard lock(delivery().mutex);
        factory = delivery().factory;
    }
    if (!factory) {
        reason = "no window system in this library";
        return false;
    }
    std::unique_ptr<WindowBackend> backend = factory(parent, rect, *this, reason);
    if (!backend)
        return false;
    Rect client = backend->clientRect();
    {
        std::lock_guard picture(m_pictureMutex);
        m_picture.resize(client.width(), client.height());
    }
    std::lock_guard lock(delivery().mutex);
    delivery().own[backend->id()] = backend.get();
    std::scoped_lock guard(m_pictureMutex, m_backendMutex);
    m_backend = std::move(backend);
    return true;
}

void Window::DestroyWindow()
{
    std::unique_ptr<WindowBackend> backend;
    {
        // Changed under both locks: ClientDC reads it under the first, the
        // accessors under the second (a handler holding a ClientDC may ask
        // for the client rectangle).
        std::scoped_lock guard(m_pictureMutex, m_backendMutex);
        backend = std::move(m_backend);
    }
    if (!backend)
        return;
    {
        std::lock_guard lock(delivery().mutex);
        delivery().own.erase(backend->id());
    }
    // Joins the event thread, which may be waiting for the picture lock.
    backend.reset();
}

WindowId Window::GetSafeHwnd() const
{
    std::lock_guard lock(m_backendMutex);
    return m_backend ? m_backend->id() : 0;
}

bool Window::HasWindow() const
{
    std::lock_guard lock(m_backendMutex);
    return m_backend != nullptr;
}

void Window::ShowWindow()
{
    std::lock_guard lock(m_backendMutex);
    if (m_backend)
        m_backend->show();
}

Rect Window::GetClientRect() const
{
    std::lock_guard lock(m_backendMutex);
    return m_backend ? m_backend->clientRect() : Rect{};
}

void Window::InvalidateRect()
{
    std::lock_guard lock(m_backendMutex);
    if (m_backend)
        m_backend->invalidate();
}

bool Window::CopyPicture(Raster& picture) const
{
    std::lock_guard lock(m_pictureMutex);
    if (!m_backend)
        return false;
    picture = m_picture;
    return true;
}

Window::ClientDC::ClientDC(Window& window) : m_window(window), m_lock(window.m_pictureMutex), m_dc(window.m_picture) {}

Window::ClientDC::~ClientDC()
{
    if (m_window.m_backend)
        m_window.m_backend->present(m_window.m_picture);
}

void Window::dispatchEvent(uint32_t message, uint64_t wParam, int64_t lParam)
{
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry* entry = map->entries; entry->message != 0; ++entry) {
            if (entry->message == message) {
                (this->*entry->handler)(wParam, lParam);
                return;
            }
        }
    }
    Default(message, wParam, lParam);
}

const MessageMap* Window::GetThisMessageMap() { return &kWindowMap; }

const MessageMap* Window::GetMessageMap() const { return GetThisMessageMap(); }

// A window of ours has no background brush: erasing is left to the handler.
intptr_t Window::Default(uint32_t, uint64_t, int64_t) { return 0; }

} // namespace platform
