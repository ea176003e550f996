// Test entry point: every test process gets its own application folder and
// captures the library's message boxes instead of printing them.
#include "TestSupport.h"

#include "platform/AppFolder.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testing_support {
namespace {

std::string& folderStorage()
{
    static std::string folder;
    return folder;
}

void Capture(void*, const char* caption, const char* text, unsigned type)
{
    std::lock_guard lock(MessagesMutex());
    Messages().push_back({caption, text, type});
}

class ClearMessagesListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ClearMessages(); }
};

} // namespace

const std::string& AppFolder() { return folderStorage(); }

} // namespace testing_support

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/voxbank-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return 2;
    testing_support::folderStorage() = pattern + "/";
    setenv("VOXBANK_APP_FOLDER", pattern.c_str(), 1);
    platform::setApplicationFolder(pattern);
    platform::setMessageHandler(testing_support::Capture, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testing_support::ClearMessagesListener);
    int result = RUN_ALL_TESTS();
    if (!std::getenv("VOXBANK_KEEP_TEST_FOLDER"))
        platform::deleteFolderRecursive(pattern);
    return result;
}
