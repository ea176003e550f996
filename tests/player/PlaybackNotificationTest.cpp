// The window messages a playing player posts: the progress range, one
// position per block read, the end of the pass to the main window from the
// output's thread, and position 0 and close to the parent when the device
// is closed.
#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace player_test;
using namespace testing_support;

namespace {

template <typename Info>
std::string NameOfCase(const Info& caseInfo)
{
    return caseInfo.param.name;
}

constexpr platform::WindowId kParent = platform::kOffscreenParent;

std::vector<Notification> Expected(int blocks)
{
    std::vector<Notification> expected;
    expected.push_back({kParent, WM_WAVEPLAY_PROGRESS, static_cast<uint64_t>(blocks), -1, {}, {}});
    for (int k = 1; k <= blocks; ++k)
        expected.push_back({kParent, WM_WAVEPLAY_PROGRESS, static_cast<uint64_t>(k), blocks, {}, {}});
    return expected;
}

void ExpectSame(const std::vector<Notification>& actual, const std::vector<Notification>& expected)
{
    ASSERT_EQ(actual.size(), expected.size()) << "got " << Describe(actual) << "\nwanted " << Describe(expected);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(actual[i].is(expected[i].window, expected[i].message, expected[i].wParam, expected[i].lParam))
            << "at " << i << ": got " << Describe(actual) << "\nwanted " << Describe(expected);
}

struct MainWindowCase {
    const char* name;
    platform::WindowId mainWindow;
};

class EndOfPass : public ::testing::TestWithParam<MainWindowCase> {
protected:
    void TearDown() override { platform::setMainWindow(0); }
};

TEST_P(EndOfPass, RangeThenEachBlockThenCloseToTheMainWindowFromTheOutputThread)
{
    const platform::WindowId mainWindow = GetParam().mainWindow;
    platform::setMainWindow(mainWindow);
    // Five blocks through a ring of four: the last one is read by a refill.
    const std::string path = WriteWav("five.wav", 16, 1, 11025, PatternBytes(4096 * 4 + 100));
    RecordingOutput output;
    NotificationRecorder notifications;
    PlayerProbe player;
    player.Init(kParent, nullptr, 4096, platform::WAVE_MAPPER);
    ASSERT_TRUE(Messages().empty()) << MessageLog();

    player.Play(path);
    ASSERT_TRUE(notifications.waitFor([](const Notification& n) { return n.message == WM_WAVEPLAY_CLOSE; }));
    std::this_thread::sleep_for(20ms);

    std::vector<Notification> expected = Expected(5);
    expected.push_back({mainWindow, WM_WAVEPLAY_CLOSE, 0, 0, {}, {}});
    const std::vector<Notification> atEnd = notifications.received();
    ExpectSame(atEnd, expected);
    ASSERT_FALSE(atEnd.empty());
    EXPECT_FALSE(player.IsPlaying());
    const std::thread::id outputThread = output.eventsNamed("done").back().thread;
    EXPECT_NE(atEnd.back().thread, std::this_thread::get_id());
    EXPECT_EQ(atEnd.back().thread, outputThread) << "the end is posted by the completion callback";
    EXPECT_EQ(atEnd[5].thread, outputThread) << "the fifth block is read by a refill";
    EXPECT_EQ(atEnd[1].thread, std::this_thread::get_id()) << "the initial queueing runs in Play";

    notifications.clear();
    player.Stop();
    ExpectSame(notifications.received(),
               {{kParent, WM_WAVEPLAY_PROGRESS, 0, 5, {}, {}}, {kParent, WM_WAVEPLAY_CLOSE, 0, 0, {}, {}}});
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

INSTANTIATE_TEST_SUITE_P(MainWindow, EndOfPass,
                         ::testing::Values(MainWindowCase{"none", 0}, MainWindowCase{"set", 0x5A5A01}),
                         NameOfCase<::testing::TestParamInfo<MainWindowCase>>);

TEST(Notifications, AParentWhoseViewCannotBeMadeStillGetsThem)
{
    // An X11 id with no display to make the child on: the view is refused,
    // but the parent is kept for notifications.
    const platform::WindowId parent = 0x2A00007;
    const std::string path = WriteWav("two.wav", 8, 1, 11025, PatternBytes(5000));
    RecordingOutput output;
    NotificationRecorder notifications;
    PlayerProbe player;
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    player.Init(parent, nullptr, 4096, platform::WAVE_MAPPER);
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    ASSERT_FALSE(player.HasWindow());
    const std::vector<std::string> texts = MessageTexts();
    ASSERT_EQ(texts.size(), 1u) << MessageLog();
    EXPECT_EQ(texts[0].substr(0, 20), "Create window failed");
    player.Play(path);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    player.Stop();
    std::vector<Notification> expected;
    for (const Notification& n : Expected(2))
        expected.push_back({parent, n.message, n.wParam, n.lParam, {}, {}});
    expected.push_back({0, WM_WAVEPLAY_CLOSE, 0, 0, {}, {}});
    expected.push_back({parent, WM_WAVEPLAY_PROGRESS, 0, 2, {}, {}});
    expected.push_back({parent, WM_WAVEPLAY_CLOSE, 0, 0, {}, {}});
    ExpectSame(notifications.received(), expected);
}

TEST(Notifications, WithoutAParentOnlyTheEndOfThePassIsPosted)
{
    const std::string path = WriteWav("three.wav", 16, 2, 44100, PatternBytes(4096 * 3));
    RecordingOutput output;
    NotificationRecorder notifications;
    PlayerProbe player;
    player.Play(path);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    std::this_thread::sleep_for(20ms);
    player.Stop();
    ExpectSame(notifications.received(), {{0, WM_WAVEPLAY_CLOSE, 0, 0, {}, {}}});
}

TEST(Notifications, ARepeatTellsPositionZeroAndCountsAgainFromOne)
{
    const std::string path = WriteWav("two.wav", 16, 1, 11025, PatternBytes(4096 + 10));
    RecordingOutput output;
    NotificationRecorder notifications;
    PlayerProbe player;
    player.Init(kParent, nullptr, 4096, platform::WAVE_MAPPER);
    output.holdBuffers(2);
    player.SetRepeat(1);
    player.Play(path);
    ASSERT_TRUE(output.waitForCount("write", 4));
    player.SetRepeat(0);
    output.releaseBuffers();
    ASSERT_TRUE(notifications.waitFor([](const Notification& n) { return n.message == WM_WAVEPLAY_CLOSE; }));
    std::vector<Notification> expected = Expected(2);
    expected.push_back({kParent, WM_WAVEPLAY_PROGRESS, 0, 2, {}, {}});
    expected.push_back({kParent, WM_WAVEPLAY_PROGRESS, 1, 2, {}, {}});
    expected.push_back({kParent, WM_WAVEPLAY_PROGRESS, 2, 2, {}, {}});
    expected.push_back({0, WM_WAVEPLAY_CLOSE, 0, 0, {}, {}});
    ExpectSame(notifications.received(), expected);
    player.Stop();
}

TEST(Notifications, TheViewWindowClosesTheDeviceOnWmWaveplayClose)
{
    const std::string path = WriteWav("long.wav", 16, 1, 11025, PatternBytes(4096 * 10));
    RecordingOutput output;
    NotificationRecorder notifications;
    PlayerProbe player;
    player.Init(kParent, nullptr, 4096, platform::WAVE_MAPPER);
    player.Play(path);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    ASSERT_TRUE(player.deviceOpen());
    notifications.clear();

    ASSERT_TRUE(platform::postWindowMessage(player.GetSafeHwnd(), WM_WAVEPLAY_CLOSE, 0, 0));
    // The close to the parent is the handler's last step.
    ASSERT_TRUE(notifications.waitFor([](const Notification& n) { return n.message == WM_WAVEPLAY_CLOSE; }))
        << "the view's handler closes the device";
    EXPECT_FALSE(player.deviceOpen());
    EXPECT_TRUE(player.fileOpen()) << "Close keeps the file";
    EXPECT_EQ(output.calls().back(), "close");
    ExpectSame(notifications.received(),
               {{kParent, WM_WAVEPLAY_PROGRESS, 0, 10, {}, {}}, {kParent, WM_WAVEPLAY_CLOSE, 0, 0, {}, {}}});
    player.Stop();
}

} // namespace
