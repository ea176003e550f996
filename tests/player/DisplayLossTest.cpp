// The host's window when the X display goes away mid-sample: the host says
// so and fails, rather than ending as if the user had closed the window.
#include "PlayerTestSupport.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using testing_support::XvfbDisplay;

TEST(DisplayLoss, PlayWithAViewFailsWithTheReasonWhenTheDisplayGoesAway)
{
    XvfbDisplay& display = XvfbDisplay::instance();
    if (!display.running())
        GTEST_SKIP() << display.failure();
    const std::string sample = player_test::WriteWav("three-seconds.wav", 16, 2, 44100,
                                                     testing_support::PatternBytes(3 * 44100 * 4, 2));
    std::thread killer([&] {
        std::this_thread::sleep_for(1s);
        display.killNow();
    });
    std::string output;
    const auto started = std::chrono::steady_clock::now();
    const int status = testing_support::RunCommand(
        std::string(SAMPLESCOPE_CLI_PATH) + " play " + sample + " --view 300x100 --output null:1 < /dev/null", &output);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    killer.join();
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("error: lost the X display \"" + display.name() + "\""), std::string::npos) << output;
    EXPECT_LT(seconds, 2.5) << "the host went on playing without its display";
}
