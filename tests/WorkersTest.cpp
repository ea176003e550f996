// Threads inside one call, and the file calls that several of them may use
// at once: positioned writes into one file and a read-only mapping.
#include "TestSupport.h"

#include "platform/File.h"
#include "platform/MappedFile.h"
#include "platform/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

using namespace testing_support;

namespace {

TEST(Workers, TheSettingChoosesHowManyThreadsAndBadValuesFallBackToFour)
{
    const std::pair<const char*, unsigned> cases[] = {
        {"1", 1}, {"3", 3}, {"64", 64}, {"1000", 64}, {"0", 4}, {"-2", 4}, {"two", 4}, {"2x", 4}, {"", 4},
    };
    for (const auto& [value, expected] : cases) {
        ThreadSetting setting(value);
        EXPECT_EQ(platform::workerThreads(), expected) << "VOXBANK_THREADS=" << value;
    }
    ThreadSetting unset(nullptr);
    EXPECT_EQ(platform::workerThreads(), 4u) << "unset";
}

TEST(Workers, EveryTaskRunsOnceAndOneThreadMeansTheCallersThread)
{
    for (const char* threads : {"1", "4"}) {
        ThreadSetting setting(threads);
        std::vector<std::atomic<int>> runs(500);
        std::mutex mutex;
        std::set<std::thread::id> seen;
        EXPECT_TRUE(platform::runTasks(runs.size(), [&](size_t i) {
            ++runs[i];
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(std::this_thread::get_id());
            return true;
        }));
        for (size_t i = 0; i < runs.size(); ++i)
            ASSERT_EQ(runs[i].load(), 1) << "task " << i << " with " << threads << " threads";
        if (std::string(threads) == "1")
            EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()});
        else
            EXPECT_LE(seen.size(), 4u);
    }
    EXPECT_TRUE(platform::runTasks(0, [](size_t) { return false; }));
}

TEST(Workers, AFailedTaskStopsTheRestFromStarting)
{
    for (const char* threads : {"1", "4"}) {
        ThreadSetting setting(threads);
        std::atomic<size_t> started{0};
        EXPECT_FALSE(platform::runTasks(10000, [&](size_t i) {
            ++started;
            return i != 3;
        }));
        EXPECT_LT(started.load(), 100u) << threads << " threads";
    }
}

TEST(Workers, ABackgroundTaskIsJoinedBeforeItsResultIsRead)
{
    for (const char* threads : {"1", "4"}) {
        ThreadSetting setting(threads);
        int value = 0;
        platform::BackgroundTask task([&] {
            value = 42;
            return true;
        });
        EXPECT_TRUE(task.wait());
        EXPECT_EQ(value, 42);
        EXPECT_TRUE(task.wait()) << "a second wait gives the same result";
    }
    bool ran = false;
    {
        platform::BackgroundTask task([&] { return ran = true; });
    }
    EXPECT_TRUE(ran) << "the destructor joins or runs the work";
}

TEST(PositionedFile, ThreadsWriteTheirPiecesBehindTheOriginAndReadThemBack)
{
    const std::string path = ScratchFolder() + "pieces.bin";
    platform::BinaryFile file;
    ASSERT_TRUE(file.open(path, platform::BinaryFile::Mode::CreateReadWrite));
    ASSERT_TRUE(file.writeZeros(16));
    file.setOrigin(16);
    EXPECT_TRUE(file.reserve(64 * 1024));
    EXPECT_EQ(file.length(), 0u) << "reserving keeps the length";
    const std::vector<uint8_t> pattern = PatternBytes(64 * 1024, 5);
    ThreadSetting setting("4");
    EXPECT_TRUE(platform::runTasks(
        64, [&](size_t piece) { return file.writeAt(piece * 1024, pattern.data() + piece * 1024, 1024); }));
    file.startWriteBack(0, pattern.size());
    EXPECT_EQ(file.position(), 0u) << "positioned writes leave the position alone";
    std::vector<uint8_t> back(100);
    EXPECT_EQ(file.readAt(pattern.size() - 50, back.data(), back.size()), 50u) << "short at the end";
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 50, pattern.end() - 50));
    ASSERT_TRUE(file.flush());
    file.close();
    std::vector<uint8_t> whole = ReadFile(path);
    ASSERT_EQ(whole.size(), 16 + pattern.size());
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), whole.begin() + 16));
}

TEST(MappedFile, MapsRegularFilesOnlyAndAnEmptyOneHasNoData)
{
    const std::string path = ScratchFolder() + "mapped.bin";
    const std::vector<uint8_t> bytes = PatternBytes(10000, 9);
    WriteFile(path, bytes);
    platform::MappedFile mapped;
    ASSERT_TRUE(mapped.open(path));
    ASSERT_EQ(mapped.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), mapped.data()));
    platform::MappedFile moved = std::move(mapped);
    EXPECT_FALSE(mapped.isOpen()); // NOLINT(bugprone-use-after-move): what a move leaves behind
    EXPECT_EQ(moved.data()[9999], bytes[9999]);

    WriteFile(path + ".empty", {});
    platform::MappedFile empty;
    ASSERT_TRUE(empty.open(path + ".empty"));
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.data(), nullptr);

    platform::MappedFile folder;
    EXPECT_FALSE(folder.open(ScratchFolder()));
    EXPECT_FALSE(folder.open(path + ".missing"));
}

} // namespace
