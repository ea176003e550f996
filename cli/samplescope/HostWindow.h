// The top-level X11 window that `play --view` gives the player as the
// parent of its view. It has a connection of its own; the player opens its
// own too and only needs the window id.
#pragma once

#include <string>

struct xcb_connection_t;

namespace cli {

class HostWindow {
public:
    HostWindow() = default;
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Opens the display of $DISPLAY and maps a window of width x height;
    // false with error when there is no display.
    bool open(int width, int height, const std::string& title, std::string& error);
    unsigned long id() const { return m_window; }
    // Handles the events that arrived; true once the user closed the window
    // or the display went away.
    bool closeRequested();
    // The connection to the X server broke: the display went away, not the
    // user's choice.
    bool displayLost() const { return m_lost; }
    const std::string& displayName() const { return m_displayName; }

private:
    unsigned intern(const char* name);

    xcb_connection_t* m_connection = nullptr;
    unsigned long m_window = 0;
    unsigned m_protocolsAtom = 0;
    unsigned m_deleteAtom = 0;
    bool m_closed = false;
    bool m_lost = false;
    std::string m_displayName;
};

} // namespace cli
