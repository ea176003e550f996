// The window system of the player library: X11 child windows, offscreen
// windows, and client messages for posts to the host's windows.
#pragma once

namespace platform {

// Installs the window factory and the default notification handler; called
// once when the library is loaded.
void installWindowSystem();

} // namespace platform
