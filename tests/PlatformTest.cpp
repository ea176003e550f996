#include "TestSupport.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using namespace testing_support;

TEST(TextReader, ToleratesCrLfAndMissingLastLineEnd)
{
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
        {"only\r", {"only"}},
        {std::string(100000, 'x') + "\nshort", {std::string(100000, 'x'), "short"}},
    };
    std::string path = ScratchFolder() + "lines.txt";
    for (const auto& [text, expected] : cases) {
        WriteTextFile(path, text);
        platform::TextReader reader;
        ASSERT_TRUE(reader.open(path));
        std::vector<std::string> lines;
        std::string line;
        while (reader.readLine(line))
            lines.push_back(line);
        EXPECT_EQ(lines, expected) << text.substr(0, 20);
    }
}

// A file no buffer can hold is a failure to report, not an exception out
// of the library.
TEST(ReadWholeFile, AFileTooLargeForMemoryIsRefusedWithoutThrowing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators stop the process on a request this large";
#else
    std::string mode;
    RunCommand("cat /proc/sys/vm/overcommit_memory", &mode);
    if (mode != "0\n" && mode != "2\n")
        GTEST_SKIP() << "with overcommit always on, the allocation would succeed";
    const std::string path = ScratchFolder() + "huge";
    platform::BinaryFile file;
    ASSERT_TRUE(file.open(path, platform::BinaryFile::Mode::CreateReadWrite));
    // Sparse: no disk space is used.
    if (!file.truncate(uint64_t{1} << 43))
        GTEST_SKIP() << "the file system holds no file of 8 TiB";
    file.close();
    std::vector<uint8_t> bytes;
    EXPECT_EQ(platform::readWholeFileChecked(path, bytes), platform::ReadWholeResult::NoMemory);
    EXPECT_FALSE(platform::readWholeFile(path, bytes));
#endif
}

// A sysfs attribute file announces a whole page and holds a few bytes: a
// real file that ends before its stated length. Reading it whole must
// report the short read instead of a page of zeros.
TEST(ReadWholeFile, AFileEndingBeforeItsStatedLengthIsAFailedRead)
{
    std::string path;
    uint64_t stated = 0;
    for (const char* candidate :
         {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state"}) {
        platform::BinaryFile file;
        if (!file.open(candidate, platform::BinaryFile::Mode::Read) || file.length() == 0)
            continue;
        stated = file.length();
        std::vector<uint8_t> buffer(static_cast<size_t>(stated) + 1);
        uint64_t held = 0;
        for (size_t got; (got = file.read(buffer.data(), buffer.size())) > 0;)
            held += got;
        if (held < stated) {
            path = candidate;
            break;
        }
    }
    if (path.empty())
        GTEST_SKIP() << "no sysfs attribute file shorter than its stated length is readable here";
    std::vector<uint8_t> bytes;
    EXPECT_EQ(platform::readWholeFileChecked(path, bytes), platform::ReadWholeResult::ReadFailed) << path;
    EXPECT_FALSE(platform::readWholeFile(path, bytes)) << path << " states " << stated << " bytes";
}

TEST(BinaryFile, ModesAndPositions)
{
    std::string path = ScratchFolder() + "data.bin";
    platform::BinaryFile file;
    EXPECT_FALSE(file.open(path, platform::BinaryFile::Mode::Read)) << "missing file";
    EXPECT_FALSE(file.open(path, platform::BinaryFile::Mode::ReadWrite)) << "missing file";
    ASSERT_TRUE(file.open(path, platform::BinaryFile::Mode::CreateReadWrite));
    ASSERT_TRUE(file.write("abcdef", 6));
    ASSERT_TRUE(file.writeZeros(70000));
    EXPECT_EQ(file.length(), 70006u);
    EXPECT_EQ(file.position(), 70006u);
    ASSERT_TRUE(file.seek(2));
    char two[2];
    EXPECT_EQ(file.read(two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "cd");
    file.close();
    EXPECT_FALSE(file.open(ScratchFolder(), platform::BinaryFile::Mode::Read)) << "a folder is no file";
    // A pipe in the place of a file is refused at once instead of waiting
    // for a writer that never comes.
    const std::string pipe = ScratchFolder() + "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    for (auto mode : {platform::BinaryFile::Mode::Read, platform::BinaryFile::Mode::ReadWrite,
                      platform::BinaryFile::Mode::CreateReadWrite})
        EXPECT_FALSE(file.open(pipe, mode));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(platform::readWholeFile(pipe, bytes));

    ASSERT_TRUE(file.open(path, platform::BinaryFile::Mode::CreateReadWrite));
    EXPECT_EQ(file.length(), 0u) << "create truncates";
}

// A capture keeps what its own thread shows, nests, and leaves the host's
// handler in place and receiving every message.
TEST(MessageCapture, KeepsThisThreadsMessagesAndPassesThemOn)
{
    ClearMessages();
    std::string outerText;
    {
        platform::MessageCapture outer;
        platform::showMessageBox("t", "first", platform::kBoxError);
        {
            platform::MessageCapture inner;
            platform::showMessageBox("t", "second", platform::kBoxInformation);
            std::thread([] { platform::showMessageBox("t", "elsewhere", platform::kBoxError); }).join();
            platform::showMessageBox("t", "third", platform::kBoxError);
            EXPECT_EQ(inner.text(), "second\nthird");
        }
        platform::showMessageBox("t", "fourth", platform::kBoxError);
        outerText = outer.text();
    }
    EXPECT_EQ(outerText, "first\nfourth");
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"first", "second", "elsewhere", "third", "fourth"}));
}
