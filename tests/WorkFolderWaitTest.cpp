// A build or an open that finds the application folder in use: it waits for
// it when asked, says once for what, and names the other one when it gives up.
#include "TestSupport.h"

#include "platform/FileLock.h"
#include "voxbank/common/WorkFolder.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace testing_support;

namespace {

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class WorkFolderWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ScratchFolder();
        const std::string source = VOXBANK_SOURCE_DIR;
        ASSERT_EQ(RunCommand("cp -r " + Quote(source + "/examples/app") + " " + Quote(root + "app") + " && mkdir -p " +
                             Quote(root + "kit") + " && " + Quote(source + "/examples/make-kit.sh") + " " +
                             Quote(root + "kit")),
                  0);
        std::string output;
        ASSERT_EQ(Cli("build " + Quote(root + "kit.dat") + " " + Quote(root + "kit/kit.lst"), &output), 0) << output;
    }

    int Cli(const std::string& args, std::string* output)
    {
        return RunCommand(std::string(VOXBANK_CLI_PATH) + " --app-folder " + Quote(root + "app") + " " + args, output);
    }
    // Holds the application folder's lock for a while from another process.
    std::string Holding(double seconds) const
    {
        return "flock " + Quote(root + "app/TempFolder.lock") + " sleep " + std::to_string(seconds) +
               " >/dev/null 2>&1 & sleep 0.2; ";
    }

    std::string root;
};

} // namespace

TEST_F(WorkFolderWait, AnOpenWaitsForTheFolderAndSaysSoOnce)
{
    std::string output;
    ASSERT_EQ(RunCommand(Holding(1.0) + VOXBANK_CLI_PATH + " --app-folder " + Quote(root + "app") + " --wait 20 open " +
                             Quote(root + "kit.dat"),
                         &output),
              0)
        << output;
    EXPECT_EQ(Count(output, "Waiting for another build or open to finish with the application folder " + root +
                                "app/ (up to 20 s)\n"),
              1u)
        << output;
    EXPECT_NE(output.find("5 voices, 7 samples"), std::string::npos) << output;
}

TEST_F(WorkFolderWait, WithoutAWaitItStopsAtOnceAndSaysWhatToDo)
{
    std::string output;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunCommand(Holding(3.0) + VOXBANK_CLI_PATH + " --app-folder " + Quote(root + "app") + " --wait 0 open " +
                             Quote(root + "kit.dat"),
                         &output),
              1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_NE(output.find("error: Another open or build is using the application folder: " + root +
                          "app/\n  try again when the other one is done, or let this one wait for it: --wait SECONDS "
                          "(now 0)\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("Waiting"), std::string::npos) << output;
}

// The holder notes what it is; the one that gives up names it, and so does
// the one that waits.
TEST(WorkFolderLock, TheOneThatFindsItBusyNamesTheHolder)
{
    platform::FileLock held;
    ASSERT_EQ(held.tryLock(soundbank::LockFile()), platform::FileLock::Result::Locked);
    held.note("a build (process 42)");
    struct Case {
        int wait;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {0, {"Busy here\nIt is used by a build (process 42)."}},
        {1,
         {"Waiting for a build (process 42) to finish with the application folder " + AppFolder() + " (up to 1 s)",
          "Busy here\nIt is used by a build (process 42). Waited 1 s."}},
    };
    for (const Case& c : cases) {
        ClearMessages();
        soundbank::SetLockWait(c.wait);
        platform::FileLock second;
        EXPECT_EQ(soundbank::LockApplicationFolder(second, "Busy here", nullptr, "an open"), 0);
        EXPECT_EQ(MessageTexts(), c.messages) << c.wait;
    }
    soundbank::SetLockWait(0);
    held.unlock();
    platform::FileLock free;
    EXPECT_EQ(soundbank::LockApplicationFolder(free, "Busy here", nullptr, "an open"), 1) << MessageLog();
    EXPECT_EQ(platform::FileLock::noteOf(soundbank::LockFile()), "an open (process " + std::to_string(getpid()) + ")");
}

TEST(WorkFolderLock, AMissingApplicationFolderIsNamedAsSuch)
{
    ASSERT_EQ(RunCommand("rm -rf " + Quote(AppFolder())), 0);
    platform::FileLock lock;
    EXPECT_EQ(soundbank::LockApplicationFolder(lock, "Busy here"), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The application folder does not exist: " + AppFolder()});
}
