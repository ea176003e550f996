#include "WindowProbe.h"

#include "platform/window/OffscreenWindow.h"
#include "platform/window/WindowSystem.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::kProbeMessage;
using testing_support::WindowProbe;

namespace {

class OffscreenWindowTest : public ::testing::Test {
protected:
    void SetUp() override { installWindowSystem(); }
};

} // namespace

TEST_F(OffscreenWindowTest, IdsOutsideTheX11RangeAndTheRectSize)
{
    WindowProbe first;
    WindowProbe second;
    WindowProbe empty;
    std::string reason;
    ASSERT_TRUE(first.CreateChildWindow(kOffscreenParent, {30, 40, 630, 240}, reason)) << reason;
    ASSERT_TRUE(second.CreateChildWindow(kOffscreenParent, {0, 0, 10, 10}, reason)) << reason;
    ASSERT_TRUE(empty.CreateChildWindow(kOffscreenParent, {5, 5, 5, 5}, reason)) << reason;
    for (const WindowProbe* window : {&first, &second, &empty}) {
        EXPECT_GE(window->GetSafeHwnd(), WindowId{0x20000000}) << "X ids use 29 bits";
        EXPECT_LT(window->GetSafeHwnd(), kOffscreenParent);
    }
    EXPECT_NE(first.GetSafeHwnd(), second.GetSafeHwnd());
    EXPECT_EQ(first.GetClientRect(), (Rect{0, 0, 600, 200}));
    EXPECT_EQ(empty.GetClientRect(), (Rect{0, 0, 0, 0}));
    Raster picture;
    ASSERT_TRUE(empty.CopyPicture(picture));
    EXPECT_EQ(picture.width(), 0);
}

TEST_F(OffscreenWindowTest, PostedMessagesReachTheMapInOrderOnTheWindowsThread)
{
    WindowProbe window;
    std::string reason;
    ASSERT_TRUE(window.CreateChildWindow(kOffscreenParent, {0, 0, 16, 16}, reason)) << reason;
    const std::pair<uint64_t, int64_t> params[] = {{0, 0}, {0xFFFFFFFF00000001, -1}, {7, INT64_MIN}};
    for (const auto& [wParam, lParam] : params)
        EXPECT_TRUE(postWindowMessage(window.GetSafeHwnd(), kProbeMessage, wParam, lParam));
    // Not in the map: goes to the default handling, and nowhere else.
    EXPECT_TRUE(postWindowMessage(window.GetSafeHwnd(), 0x3BC0, 1, 2));
    ASSERT_TRUE(window.waitFor(kProbeMessage, 3));
    std::vector<WindowProbe::Received> received = window.received();
    ASSERT_EQ(received.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(received[i].wParam, params[i].first) << i;
        EXPECT_EQ(received[i].lParam, params[i].second) << i;
        EXPECT_NE(received[i].thread, std::this_thread::get_id());
        EXPECT_EQ(received[i].thread, received[0].thread);
    }
}

TEST_F(OffscreenWindowTest, InvalidateErasesAndCopyPictureShowsTheDrawing)
{
    WindowProbe window(0x0000FF);
    Raster picture;
    EXPECT_FALSE(window.CopyPicture(picture)) << "no window yet";
    std::string reason;
    ASSERT_TRUE(window.CreateChildWindow(kOffscreenParent, {0, 0, 4, 3}, reason)) << reason;
    window.ShowWindow();
    window.InvalidateRect();
    ASSERT_TRUE(window.waitFor(WM_ERASEBKGND, 1));
    ASSERT_TRUE(window.CopyPicture(picture));
    EXPECT_EQ(picture, Raster(4, 3, 0xFF0000));
    {
        Window::ClientDC client(window);
        Pen pen;
        pen.create(0x00FF00);
        client.dc().selectPen(&pen);
        client.dc().moveTo(0, 1);
        client.dc().lineTo(4, 1);
    }
    ASSERT_TRUE(window.CopyPicture(picture));
    Raster expected(4, 3, 0xFF0000);
    for (int x = 0; x < 4; ++x)
        expected.setPixel(x, 1, 0x00FF00);
    EXPECT_EQ(picture, expected);
}

TEST_F(OffscreenWindowTest, DestroyingFromItsOwnHandlerDoesNotHang)
{
    class SelfDestroying : public WindowProbe {
    public:
        std::atomic<bool> done{false};

    protected:
        static const MessageMap* GetThisMessageMap()
        {
            static const MessageMapEntry entries[] = {
                {kProbeMessage, static_cast<intptr_t (Window::*)(uint64_t, int64_t)>(&SelfDestroying::onProbe)},
                {0, nullptr},
            };
            static const MessageMap map = {WindowProbe::GetThisMessageMap(), entries};
            return &map;
        }
        const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    private:
        intptr_t onProbe(uint64_t, int64_t)
        {
            DestroyWindow();
            done = true;
            return 0;
        }
    };
    SelfDestroying window;
    std::string reason;
    ASSERT_TRUE(window.CreateChildWindow(kOffscreenParent, {0, 0, 4, 4}, reason)) << reason;
    ASSERT_TRUE(postWindowMessage(window.GetSafeHwnd(), kProbeMessage, 0, 0));
    for (int i = 0; i < 1000 && !window.done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(window.done);
}
