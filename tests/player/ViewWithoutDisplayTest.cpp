// A player given a parent where no X server answers: it says that its view
// could not be made and plays all the same, its notifications still going
// to the parent. A process of its own, as the library keeps a display once
// it has one.
#include "PlayerTestSupport.h"

#include "platform/MessageSink.h"
#include "platform/window/WindowSystem.h"

#include <cstdlib>

using namespace platform;
using namespace player_test;

TEST(ViewWithoutDisplay, CreateWindowFailsAndPlaybackGoesOn)
{
    unsetenv("DISPLAY");
    installWindowSystem();
    NotificationRecorder notifications;

    testing_support::WavSpec shape;
    shape.bits = 16;
    shape.data = testing_support::PatternBytes(10000, 5);
    const std::string wav = testing_support::ScratchFolder() + "tone.wav";
    testing_support::WriteFile(wav, testing_support::MakeWav(shape));
    const std::string captured = testing_support::ScratchFolder() + "heard.wav";
    std::string error;
    ASSERT_TRUE(selectWaveOutput("wav:" + captured, error)) << error;

    const WindowId parent = 0x00A00001;
    const Rect place{0, 0, 200, 100};
    CWavePlay player;
    player.Init(parent, &place, 4096, WAVE_MAPPER);
    ASSERT_EQ(testing_support::Messages().size(), 1u) << testing_support::MessageLog();
    const testing_support::Message& refusal = testing_support::Messages().front();
    EXPECT_EQ(refusal.text.substr(0, refusal.text.find('\n')), "Create window failed");
    EXPECT_NE(refusal.text.find("DISPLAY is not set"), std::string::npos) << "the reason on its second line";
    EXPECT_EQ(refusal.type, kBoxError);
    EXPECT_FALSE(player.HasWindow());

    player.Play(wav);
    EXPECT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    player.Stop();
    EXPECT_EQ(testing_support::Messages().size(), 1u) << testing_support::MessageLog();
    EXPECT_TRUE(notifications.waitFor([&](const Notification& n) { return n.is(parent, WM_WAVEPLAY_CLOSE, 0, 0); }))
        << Describe(notifications.received());
    EXPECT_TRUE(notifications.waitFor([&](const Notification& n) { return n.is(parent, WM_WAVEPLAY_PROGRESS, 3, -1); }))
        << "the range reaches the parent: " << Describe(notifications.received());

    const std::vector<uint8_t> heard = testing_support::ReadFile(captured);
    ASSERT_GE(heard.size(), 44u + 10000u);
    const std::vector<uint8_t> expected = ScaledData(shape.data, 16, 127);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.end() - static_cast<ptrdiff_t>(expected.size())))
        << "every sample played";
}
