// Memory on outside input: a build takes memory in proportion to the bytes
// it is given, never to the sizes those bytes claim.
#include "ContainerFixture.h"
#include "TestSupport.h"

#include "platform/MessageSink.h"
#include "voxbank.h"
#include "voxbank/builder/VoiceList.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace {

enum ChildResult { kPassed = 0, kWrongResult = 1, kWrongMessage = 2, kTooMuchMemory = 3 };

// Runs body in a child process with its address space bounded, so a reader
// that believes a claimed size fails there instead of taking the machine.
// body returns the build's result; the child checks it, the one message
// and the growth of its peak memory against the limits.
template <typename Body>
int InChild(Body body, int result, const std::string& message, long allowedKilobytes)
{
    pid_t child = fork();
    if (child == 0) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A sanitizer maps its shadow memory beyond any such bound, and its
        // own bookkeeping grows with every allocation.
        allowedKilobytes *= 4;
#else
        rlimit space{static_cast<rlim_t>(2) << 30, static_cast<rlim_t>(2) << 30};
        setrlimit(RLIMIT_AS, &space);
#endif
        const long before = PeakKilobytes();
        ClearMessages();
        if (body() != result)
            _exit(kWrongResult);
        if (message.empty() ? !Messages().empty() : Messages().size() != 1 || Messages()[0].text != message)
            _exit(kWrongMessage);
        _exit(PeakKilobytes() - before > allowedKilobytes ? kTooMuchMemory : kPassed);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(MemoryBounds, ASampleTooLargeForTheSampleMemoryIsRefusedBeforeItIsRead)
{
    container_fixture::InstallExampleFlash();
    const struct {
        const char* name;
        uint16_t bits;
        uint32_t dataSize;
    } cases[] = {
        {"16 bits near 4 GB", 16, 0xFFFFFF00u},
        {"16 bits one frame over", 16, (1u << 29) + 2},
        {"8 bits one frame over", 8, (1u << 28) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = ScratchFolder();
        const std::string wav = folder + "Huge.wav";
        ASSERT_TRUE(WriteSparseWav(wav, 1, c.bits, c.dataSize));
        const std::string list = folder + "kit.lst";
        WriteTextFile(list, "[Huge]\n1=16,44100,1,100,0,127,36,0,22676,4000," + wav + "\n");
        const std::string dat = folder + "kit.dat";
        EXPECT_EQ(InChild([&] { return makeuservoice(dat.c_str(), list.c_str()); }, 0,
                          "The sound bank is too large for the sample memory.", 32 * 1024),
                  kPassed);
        EXPECT_FALSE(FileExists(dat));
        platform::removeFile(wav);
    }
}

TEST(MemoryBounds, OnlyTheSampleDataIsReadOfALargeFile)
{
    container_fixture::InstallExampleFlash();
    const std::string folder = ScratchFolder();
    const std::string wav = folder + "Kick.wav";
    WavSpec shape;
    shape.data = PatternBytes(4000, 3);
    std::vector<uint8_t> bytes = MakeWav(shape);
    // A trailing chunk of 1 GB that holds no blocks on disk.
    const uint32_t junk = 1u << 30;
    const uint8_t header[8] = {'j', 'u', 'n', 'k', 0, 0, 0, 0x40};
    bytes.insert(bytes.end(), header, header + 8);
    const uint32_t riffSize = static_cast<uint32_t>(bytes.size() - 8) + junk;
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riffSize >> (8 * i));
    WriteFile(wav, bytes);
    ASSERT_EQ(truncate(wav.c_str(), static_cast<off_t>(bytes.size() + junk)), 0);
    const std::string list = folder + "kit.lst";
    WriteTextFile(list, "[Kick]\n1=16,44100,1,100,0,127,36,0,22676,4000," + wav + "\n");
    const std::string dat = folder + "kit.dat";
    EXPECT_EQ(InChild([&] { return makeuservoice(dat.c_str(), list.c_str()); }, 1, "", 32 * 1024), kPassed);
    EXPECT_TRUE(FileExists(dat));
    platform::removeFile(wav);
}

TEST(MemoryBounds, TheVoiceListTakesASmallMultipleOfItsSize)
{
    const size_t size = 10 << 20;
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"one line of commas", "[v]\n1=" + std::string(size, ',') + "\n"},
        {"a line of commas without a key", "[v]\n" + std::string(size, ',') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = ScratchFolder() + "commas.lst";
        WriteTextFile(list, c.text);
        EXPECT_EQ(InChild(
                      [&] {
                          int32_t voices = 0, samples = 0;
                          auto table = std::make_unique<Voices>();
                          return ReadVoiceList(list, *table, voices, samples);
                      },
                      0, "Invalid temp list file format.", static_cast<long>(4 * size / 1024)),
                  kPassed);
    }
}
