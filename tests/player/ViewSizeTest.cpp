// The view's size through the C API: the library keeps the command-line
// host's limit of 8192 pixels a side, and a view that memory cannot hold is
// refused with a message; either way the host goes on, without a view, and
// nothing is thrown out of the library. A view that is made shows its
// background at once.
#include "PlayerTestSupport.h"

#include "samplescope.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace player_test;
using namespace testing_support;

namespace {

TEST(ViewSize, SidesAboveTheHostsLimitAreRefusedAndThePlayerGoesOnWithoutAView)
{
    const struct {
        int32_t width, height;
        bool accepted;
    } cases[] = {
        {30000, 30000, false}, {8193, 10, false}, {10, 8193, false}, {8192, 1, true}, {1, 8192, true},
    };
    const std::string path = WriteWav("a.wav", 8, 1, 22050, PatternBytes(5000));
    ASSERT_EQ(samplescopeSetOutput("null:0"), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ClearMessages();
        const SamplescopeRect rect{0, 0, c.width, c.height};
        waveplayInit(SAMPLESCOPE_OFFSCREEN_PARENT, &rect, 4096);
        int width = 0, height = 0;
        EXPECT_EQ(samplescopeGetViewSize(&width, &height), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            EXPECT_TRUE(Messages().empty()) << MessageLog();
            // Before the first block: the frame of the background, not black.
            std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
            ASSERT_EQ(samplescopeCopyView(pixels.data(), width, height), 1);
            EXPECT_EQ(pixels[0], 0x626C68u) << "the frame's colour in the corner";
        } else {
            ASSERT_EQ(Messages().size(), 1u) << MessageLog();
            EXPECT_EQ(Messages()[0].text, "Create window failed\nthe view may be at most 8192x8192 pixels, not " +
                                              std::to_string(c.width) + "x" + std::to_string(c.height));
        }
        wavePlay(path.c_str());
        EXPECT_TRUE(WaitUntil([] { return waveplayIsPlaying() == 0; }));
        waveplayStop();
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(ViewSize, AViewThatMemoryCannotHoldIsAMessageNotAnAbort)
{
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address space limit";
    // In a child whose address space leaves no room for the picture of the
    // largest view (256 MB and its copies): the allocation fails inside the
    // library.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        const std::vector<uint8_t> bytes = ReadFile("/proc/self/status");
        const std::string status(bytes.begin(), bytes.end());
        const size_t at = status.find("VmSize:");
        const long usedKb = at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 7, nullptr, 10);
        limit.rlim_cur = static_cast<rlim_t>(usedKb + 96 * 1024) * 1024;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        ClearMessages();
        const SamplescopeRect rect{0, 0, 8192, 8192};
        waveplayInit(SAMPLESCOPE_OFFSCREEN_PARENT, &rect, 4096);
        int width = 0, height = 0;
        if (samplescopeGetViewSize(&width, &height) != 0)
            _exit(4);
        if (Messages().size() != 1 ||
            Messages()[0].text != "Create window failed\nnot enough memory for a view of 8192x8192 pixels")
            _exit(5);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit, 4: a view was made, 5: not the expected message";
}

} // namespace
