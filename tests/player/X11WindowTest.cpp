#include "WindowProbe.h"
#include "XcbHost.h"
#include "XvfbDisplay.h"

#include "platform/window/WindowSystem.h"
#include "platform/window/X11Presenter.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

using namespace platform;
using testing_support::Host;
using testing_support::kProbeMessage;
using testing_support::waitUntil;
using testing_support::WindowProbe;
using testing_support::XvfbDisplay;
using namespace std::chrono_literals;

namespace {

class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XvfbDisplay& display = XvfbDisplay::instance();
        if (!display.running())
            GTEST_SKIP() << display.failure();
        installWindowSystem();
        setNotificationHandler(nullptr, nullptr);
        m_host.emplace();
        ASSERT_TRUE(m_host->connected()) << "cannot reach " << display.name();
    }
    void TearDown() override { X11Presenter::allowSharedMemory(true); }

    Host& host() { return *m_host; }

    // The view's picture: background, grid, labels, centre line and frame.
    static void drawScene(DrawContext& dc, const Rect& client)
    {
        dc.fillRect(client, 0x000000);
        Pen grid;
        grid.create(0x003500);
        Pen wave;
        wave.create(0xA7F34B);
        dc.selectPen(&grid);
        for (int x = 15; x < client.right; x += 15) {
            dc.moveTo(x, 0);
            dc.lineTo(x, client.bottom);
        }
        dc.setBkColor(0x000000);
        dc.setTextColor(0x686C62);
        dc.textOut(3, 0, "L");
        dc.textOut(3, client.bottom - 16, "R");
        dc.selectPen(&wave);
        dc.moveTo(0, client.bottom / 2);
        for (int x = 7; x <= client.right; x += 7)
            dc.lineTo(x, (x * 37) % client.bottom);
        dc.selectPen(nullptr);
        dc.draw3dRect(client, 0x686C62, 0x686C62);
    }

    std::optional<Host> m_host;
};

} // namespace

TEST_F(X11WindowTest, ChildOfTheHostShowsWhatClientDcDraws)
{
    for (bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "plain image requests");
        X11Presenter::allowSharedMemory(sharedMemory);
        WindowProbe view(0x0000FF);
        std::string reason;
        ASSERT_TRUE(view.CreateChildWindow(host().window(), {10, 20, 610, 220}, reason)) << reason;
        EXPECT_EQ(view.GetClientRect(), (Rect{0, 0, 600, 200}));
        auto geometry = host().geometryOf(static_cast<xcb_window_t>(view.GetSafeHwnd()));
        ASSERT_TRUE(geometry);
        EXPECT_EQ(*geometry, (Host::Geometry{host().window(), 10, 20, 600, 200}));

        view.ShowWindow();
        ASSERT_TRUE(view.waitFor(WM_ERASEBKGND, 1)) << "mapping exposes the window";
        auto window = static_cast<xcb_window_t>(view.GetSafeHwnd());
        Raster erased(600, 200, 0xFF0000);
        EXPECT_TRUE(waitUntil([&] { return host().readBack(window, 600, 200) == erased; }))
            << "the erase handler's red background";

        {
            Window::ClientDC client(view);
            drawScene(client.dc(), view.GetClientRect());
        }
        Raster picture;
        ASSERT_TRUE(view.CopyPicture(picture));
        EXPECT_TRUE(waitUntil([&] { return host().readBack(window, 600, 200) == picture; }));
        // Twice, so that the second picture goes through the segment again.
        {
            Window::ClientDC client(view);
            client.dc().fillRect({100, 50, 300, 150}, 0xFFFFFF);
        }
        ASSERT_TRUE(view.CopyPicture(picture));
        EXPECT_EQ(picture.pixel(100, 50), 0xFFFFFFu);
        EXPECT_TRUE(waitUntil([&] { return host().readBack(window, 600, 200) == picture; }));
    }
}

TEST_F(X11WindowTest, AWindowOfSizeZeroIsOnePixelOnTheServer)
{
    WindowProbe view;
    std::string reason;
    ASSERT_TRUE(view.CreateChildWindow(host().window(), {5, 6, 5, 6}, reason)) << reason;
    EXPECT_EQ(view.GetClientRect(), (Rect{0, 0, 0, 0}));
    auto geometry = host().geometryOf(static_cast<xcb_window_t>(view.GetSafeHwnd()));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(*geometry, (Host::Geometry{host().window(), 5, 6, 1, 1}));
    view.ShowWindow();
    ASSERT_TRUE(view.waitFor(WM_ERASEBKGND, 1));
    {
        Window::ClientDC client(view);
        client.dc().fillRect({0, 0, 10, 10}, 0xFFFFFF);
    }
    Raster picture;
    ASSERT_TRUE(view.CopyPicture(picture));
    EXPECT_EQ(picture.width() * picture.height(), 0);
}

TEST_F(X11WindowTest, ExposingOrInvalidatingErasesOnTheWindowsThread)
{
    WindowProbe view;
    std::string reason;
    ASSERT_TRUE(view.CreateChildWindow(host().window(), {0, 0, 100, 50}, reason)) << reason;
    view.ShowWindow();
    ASSERT_TRUE(view.waitFor(WM_ERASEBKGND, 1));
    auto child = static_cast<xcb_window_t>(view.GetSafeHwnd());

    xcb_unmap_window(host().connection(), child);
    xcb_map_window(host().connection(), child);
    xcb_flush(host().connection());
    ASSERT_TRUE(view.waitFor(WM_ERASEBKGND, 2)) << "the child mapped again";

    xcb_unmap_window(host().connection(), host().window());
    xcb_map_window(host().connection(), host().window());
    xcb_flush(host().connection());
    ASSERT_TRUE(view.waitFor(WM_ERASEBKGND, 3)) << "the host mapped again";

    view.InvalidateRect();
    ASSERT_TRUE(view.waitFor(WM_ERASEBKGND, 4)) << "InvalidateRect";

    std::vector<WindowProbe::Received> received = view.received();
    for (const WindowProbe::Received& event : received) {
        EXPECT_NE(event.thread, std::this_thread::get_id());
        EXPECT_EQ(event.thread, received.front().thread);
        EXPECT_EQ(event.wParam, 0u);
    }
}

TEST_F(X11WindowTest, MessagesPostedToTheChildReachItsMap)
{
    WindowProbe view;
    std::string reason;
    ASSERT_TRUE(view.CreateChildWindow(host().window(), {0, 0, 100, 50}, reason)) << reason;
    const std::pair<uint64_t, int64_t> params[] = {{0, 0}, {0x1122334455667788, -2}, {~0ull, INT64_MIN}};
    for (const auto& [wParam, lParam] : params)
        EXPECT_TRUE(postWindowMessage(view.GetSafeHwnd(), kProbeMessage, wParam, lParam));
    ASSERT_TRUE(view.waitFor(kProbeMessage, 3));
    std::vector<WindowProbe::Received> received = view.received();
    ASSERT_EQ(received.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(received[i].wParam, params[i].first) << i;
        EXPECT_EQ(received[i].lParam, params[i].second) << i;
        EXPECT_NE(received[i].thread, std::this_thread::get_id());
    }
}

TEST_F(X11WindowTest, MessagesPostedToTheHostArriveAsClientMessages)
{
    ASSERT_TRUE(postWindowMessage(host().window(), 0x0CC2, 0x1122334455667788, -2));
    auto message = host().nextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->window, host().window());
    EXPECT_EQ(message->type, host().messageAtom());
    EXPECT_EQ(message->format, 32);
    const uint32_t expected[] = {0x0CC2, 0x55667788, 0x11223344, 0xFFFFFFFE, 0xFFFFFFFF};
    EXPECT_EQ(std::memcmp(message->data.data32, expected, sizeof expected), 0);
}

TEST_F(X11WindowTest, PostsToNoWindowOrAVanishedOneAreDroppedQuietly)
{
    xcb_window_t vanished = host().makeWindow();
    xcb_destroy_window(host().connection(), vanished);
    host().sync();
    for (WindowId target : {WindowId{0}, kOffscreenParent, WindowId{0x20000000}, WindowId{vanished}})
        postWindowMessage(target, 0x0CC2, 1, 1);
    // The connection survived the errors: the next post arrives, and it is
    // the first message the host gets.
    ASSERT_TRUE(postWindowMessage(host().window(), 0x0CC2, 2, 3));
    auto message = host().nextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->data.data32[1], 2u);
    EXPECT_EQ(message->data.data32[3], 3u);

    WindowProbe view;
    std::string reason;
    ASSERT_TRUE(view.CreateChildWindow(host().window(), {0, 0, 10, 10}, reason)) << reason;
}

TEST_F(X11WindowTest, ABadParentFailsWithAReason)
{
    xcb_pixmap_t pixmap = xcb_generate_id(host().connection());
    xcb_create_pixmap(host().connection(), 24, pixmap, host().window(), 4, 4);
    host().sync();
    const std::pair<WindowId, std::string> cases[] = {
        {0x1FFFFF00, "parent 0x1fffff00 is not a window"},
        {0, "parent 0x0 is not a window"},
        {0x123456789, "parent 0x123456789 is not a window"},
        {kOffscreenParent - 1, "parent 0xfffffffffffffffe is not a window"},
    };
    for (const auto& [parent, expected] : cases) {
        WindowProbe view;
        std::string reason;
        EXPECT_FALSE(view.CreateChildWindow(parent, {0, 0, 10, 10}, reason));
        EXPECT_EQ(reason, expected);
        EXPECT_FALSE(view.HasWindow());
    }
    WindowProbe view;
    std::string reason;
    EXPECT_FALSE(view.CreateChildWindow(pixmap, {0, 0, 10, 10}, reason)) << "a pixmap";
    EXPECT_NE(reason.find("parent 0x"), std::string::npos) << reason;
}

TEST_F(X11WindowTest, AViewWhoseHostWindowWentAwayIsHarmless)
{
    xcb_window_t doomed = host().makeWindow();
    WindowProbe view;
    std::string reason;
    ASSERT_TRUE(view.CreateChildWindow(doomed, {0, 0, 100, 50}, reason)) << reason;
    view.ShowWindow();
    ASSERT_TRUE(view.waitFor(WM_ERASEBKGND, 1));
    xcb_destroy_window(host().connection(), doomed);
    xcb_flush(host().connection());
    EXPECT_TRUE(waitUntil([&] { return !postWindowMessage(view.GetSafeHwnd(), kProbeMessage, 0, 0); }))
        << "posting fails once the window is gone";
    {
        Window::ClientDC client(view);
        client.dc().fillRect({0, 0, 100, 50}, 0xFFFFFF);
    }
    view.InvalidateRect();
    ASSERT_TRUE(view.waitFor(WM_ERASEBKGND, 2));
    view.DestroyWindow();

    WindowProbe next;
    ASSERT_TRUE(next.CreateChildWindow(host().window(), {0, 0, 10, 10}, reason)) << reason;
    ASSERT_TRUE(postWindowMessage(next.GetSafeHwnd(), kProbeMessage, 5, 6));
    EXPECT_TRUE(next.waitFor(kProbeMessage, 1));
}
