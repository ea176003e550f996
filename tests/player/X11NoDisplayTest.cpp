// Without a reachable X server. A process of its own: once a display was
// opened the library keeps using it.
#include "WindowProbe.h"

#include "platform/window/WindowSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;
using testing_support::WindowProbe;

TEST(X11WithoutDisplay, WindowsFailWithAReasonAndPostsAreDropped)
{
    installWindowSystem();
    setNotificationHandler(nullptr, nullptr);
    struct Case {
        const char* display; // null: unset
        std::string reason;
    };
    const Case cases[] = {
        {nullptr, "cannot open X display: DISPLAY is not set"},
        {"", "cannot open X display: DISPLAY is not set"},
        {":64999", "cannot open X display \":64999\": no server answers there"},
        {"no display", "cannot open X display \"no display\": the display name is not valid"},
    };
    for (const Case& test : cases) {
        if (test.display)
            setenv("DISPLAY", test.display, 1);
        else
            unsetenv("DISPLAY");
        WindowProbe view;
        std::string reason;
        EXPECT_FALSE(view.CreateChildWindow(0x200001, {0, 0, 10, 10}, reason));
        EXPECT_EQ(reason, test.reason);
        EXPECT_FALSE(view.HasWindow());
        // The default handler has nowhere to send it; nothing breaks.
        postWindowMessage(0x200001, 0x0CC2, 1, 2);
    }
    WindowProbe offscreen;
    std::string reason;
    EXPECT_TRUE(offscreen.CreateChildWindow(kOffscreenParent, {0, 0, 10, 10}, reason)) << reason;
}
