// The seven plain functions called from four host threads at once, as the
// host guide allows: they take turns on the module's lock, so nothing races
// (run it under ThreadSanitizer), nothing crashes, and the player ends idle
// and plays the whole file next.
#include "PlayerTestSupport.h"

#include "samplescope.h"

#include <gtest/gtest.h>

using namespace player_test;
using namespace testing_support;

namespace {

TEST(PlainFunctionsFromThreads, FourThreadsPlayStopAndCheckAtOnce)
{
    std::vector<uint8_t> data = PatternBytes(4096 * 12 + 33);
    const std::string path = WriteWav("threads.wav", 8, 1, 22050, data);
    const std::string other = WriteWav("other.wav", 16, 2, 44100, PatternBytes(4096 * 3));
    ASSERT_EQ(samplescopeSetOutput("null:40"), 1);
    const SamplescopeRect view{0, 0, 160, 60};
    waveplayInit(SAMPLESCOPE_OFFSCREEN_PARENT, &view, 4096);

    std::atomic<int> accepted{0};
    auto host = [&](uint32_t seed) {
        uint32_t state = seed;
        for (int call = 0; call < 400; ++call) {
            state = state * 1664525u + 1013904223u;
            const uint32_t pick = (state >> 8) % 16;
            WAVEFORMATEX format{};
            switch (pick) {
            case 0:
            case 1:
            case 2:
            case 3: wavePlay(pick == 3 ? other.c_str() : path.c_str()); break;
            case 4:
            case 5: waveplayStop(); break;
            case 6:
            case 7: (void)waveplayIsPlaying(); break;
            case 8:
            case 9: accepted += waveplayCheckValidity(path.c_str(), &format, pick == 8 ? 1 : 0); break;
            case 10: waveplaySetRepeat(static_cast<int>(state >> 30) & 1); break;
            case 11: waveplaySetOutputVolume(static_cast<int>((state >> 12) % 256)); break;
            case 12:
                if (seed == 1)
                    waveplayInit(SAMPLESCOPE_OFFSCREEN_PARENT, &view, 4096);
                break;
            default: std::this_thread::sleep_for(std::chrono::microseconds((state >> 10) % 300)); break;
            }
        }
    };
    std::vector<std::thread> hosts;
    for (uint32_t seed = 1; seed <= 4; ++seed)
        hosts.emplace_back(host, seed);
    for (std::thread& thread : hosts)
        thread.join();

    waveplayStop();
    EXPECT_EQ(waveplayIsPlaying(), 0);
    EXPECT_GT(accepted.load(), 0);
    EXPECT_TRUE(Messages().empty()) << MessageLog();

    // Still a working player: the next pass is the whole file.
    const std::string capture = ScratchFolder() + "heard.wav";
    ASSERT_EQ(samplescopeSetOutput(("wav:" + capture).c_str()), 1);
    waveplaySetRepeat(0);
    waveplaySetOutputVolume(127);
    wavePlay(path.c_str());
    ASSERT_TRUE(WaitUntil([] { return waveplayIsPlaying() == 0; }));
    waveplayStop();
    EXPECT_EQ(DataChunkOf(capture), data);
    samplescopeSetOutput("null:0");
}

} // namespace
