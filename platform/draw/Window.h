// Windows of our own and the messages posted to windows.
//
// A Window is a child window of a host's window (an X11 window id) or an
// offscreen window. Either way it keeps its picture in a Raster, guarded by
// a lock of its own; drawing takes a ClientDC (lock held while it lives,
// the picture shown on the screen when it goes). Each window has an event
// thread that calls its message map: WM_ERASEBKGND when the window system
// asks for the background (wParam 0: the handler takes a ClientDC itself, so
// that it can take its own locks first), and the messages posted to the
// window.
//
// The window system itself is a seam: a library that can show windows
// installs a factory (the X11 and offscreen backends); without one, no
// window can be created. Nothing here links a window library.
#pragma once

#include "platform/draw/Draw.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// An X11 window id, or an id that the offscreen backend handed out.
using WindowId = uint64_t;
// As a parent: make an offscreen window (no window system needed).
constexpr WindowId kOffscreenParent = ~WindowId(0);

constexpr uint32_t WM_ERASEBKGND = 0x14;

// ---- Posting messages ----------------------------------------------------

// (user, window, message, wParam, lParam). A host's handler runs on the
// thread that posts, often the audio thread: it must not call back into the
// player.
using NotificationHandler = void (*)(void* user, WindowId window, uint32_t message, uint64_t wParam, int64_t lParam);

// The host's handler for every message posted to a window that is not one of
// ours; null returns to the default.
void setNotificationHandler(NotificationHandler handler, void* user);
// The window system's delivery (an X11 client message), used when no host
// handler is installed; without either, messages are dropped.
void setDefaultNotificationHandler(NotificationHandler handler, void* user);
// A window of ours gets the message on its event thread; any other goes to
// the host's handler, else the default. False when it was dropped.
bool postWindowMessage(WindowId window, uint32_t message, uint64_t wParam, int64_t lParam);

// The application's main window, as the host names it (0: none).
void setMainWindow(WindowId window);
WindowId mainWindow();

// ---- Windows ------------------------------------------------------------

class Window;

// What a window system provides for one window.
class WindowBackend {
public:
    virtual ~WindowBackend() = default; // destroys the window, joins its thread
    virtual WindowId id() const = 0;
    virtual Rect clientRect() const = 0;
    virtual void show() = 0;
    // Shows the picture; called with the picture lock held.
    virtual void present(const Raster& picture) = 0;
    // Asks the event thread for WM_ERASEBKGND.
    virtual void invalidate() = 0;
    // Queues a message for the event thread; false when it cannot.
    virtual bool post(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
};

// [in] parent: X11 window id or kOffscreenParent; [in] rect: position and size
// in the parent; [in] owner: receives events through dispatchEvent;
// [out] reason: why no window could be made.
using WindowFactory = std::unique_ptr<WindowBackend> (*)(WindowId parent, const Rect& rect, Window& owner,
                                                         std::string& reason);
void setWindowFactory(WindowFactory factory);

struct MessageMapEntry {
    uint32_t message;
    intptr_t (Window::*handler)(uint64_t wParam, int64_t lParam);
};
struct MessageMap {
    const MessageMap* base;
    const MessageMapEntry* entries; // ends with an entry of message 0
};

class PLATFORM_PLAYER_API Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Makes the window; false with reason when the window system refuses.
    bool CreateChildWindow(WindowId parent, const Rect& rect, std::string& reason);
    // Destroys the window and joins its event thread; call it before the
    // members that the handlers use go away.
    void DestroyWindow();
    WindowId GetSafeHwnd() const;
    bool HasWindow() const;
    void ShowWindow();
    Rect GetClientRect() const;
    // Asks for WM_ERASEBKGND (the only redraw a window of ours has).
    void InvalidateRect();
    // A copy of the picture as last drawn; false without a window.
    bool CopyPicture(Raster& picture) const;

    // A drawing context for the client area; the picture lock is held while
    // it lives and the picture goes to the screen when it ends.
    class ClientDC {
    public:
        explicit ClientDC(Window& window);
        ~ClientDC();
        ClientDC(const ClientDC&) = delete;
        ClientDC& operator=(const ClientDC&) = delete;
        DrawContext& dc() { return m_dc; }

    private:
        Window& m_window;
        std::unique_lock<std::mutex> m_lock;
        DrawContext m_dc;
    };

    // Called by the backend's event thread.
    void dispatchEvent(uint32_t message, uint64_t wParam, int64_t lParam);

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;
    // The default handling of a message no handler took.
    intptr_t Default(uint32_t message, uint64_t wParam, int64_t lParam);

private:
    mutable std::mutex m_pictureMutex;
    mutable std::mutex m_backendMutex;
    Raster m_picture;
    std::unique_ptr<WindowBackend> m_backend;
};

} // namespace platform
