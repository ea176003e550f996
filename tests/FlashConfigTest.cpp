#include "ContainerFixture.h"

#include "voxbank/builder/FlashConfig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace container_fixture;
using namespace testing_support;

namespace {

std::string LookUp(const std::string& database, int vid = 0xC2, int pid1 = 0x227E, int pid2 = 0x2222, int pid3 = 0x2201)
{
    platform::createFolder(FlashFolder());
    WriteTextFile(FlashFolder() + "database.dat", database);
    return FindConfigureFile(vid, pid1, pid2, pid3);
}

} // namespace

TEST(FlashConfig, LookupMatchesSectionAndKeyWithoutRegardToCase)
{
    const struct {
        const char* name;
        std::string database;
        const char* expected; // base name, or null for no entry
    } cases[] = {
        {"exact", "[0xC2]\n0x227E,0x2222,0x2201=Chip256\n", "Chip256"},
        {"lower case", "[0xc2]\r\n0x227e,0x2222,0x2201=Chip256\r\n", "Chip256"},
        {"blanks around the key", "[0xC2]\n  0x227E,0x2222,0x2201  =Chip256\n", "Chip256"},
        {"blanks after the commas", "[0xC2]\n0x227E, 0x2222, 0x2201=Chip256\n", nullptr},
        {"other words", "[0xC2]\n0x227E,0x2222,0x2202=Chip256\n", nullptr},
        {"other vendor", "[0xC3]\n0x227E,0x2222,0x2201=Chip256\n", nullptr},
        {"first matching section wins",
         "[0xC3]\n0x227E,0x2222,0x2201=Wrong\n[0xC2]\n0x1111,0x2222,0x3333=Other\n0x227E,0x2222,0x2201=Right\n",
         "Right"},
        {"empty value", "[0xC2]\n0x227E,0x2222,0x2201=\n", ""},
        {"empty database", "", nullptr},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected ? FlashFolder() + c.expected + ".ini" : "";
        EXPECT_EQ(LookUp(c.database), expected) << c.name;
    }
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

TEST(FlashConfig, IdentityIsFormattedAsTwoAndFourHexDigits)
{
    EXPECT_EQ(LookUp("[0x05]\n0x0001,0x0022,0x0ABC=Small\n", 5, 1, 0x22, 0xABC), FlashFolder() + "Small.ini");
    EXPECT_EQ(LookUp("[0x5]\n0x1,0x22,0xABC=Small\n", 5, 1, 0x22, 0xABC), "");
}

TEST(FlashConfig, ValueThatWouldLeaveTheFlashFolderIsNoEntry)
{
    for (const char* value : {"../../etc/passwd", "sub/Chip", "sub\\Chip", "..", "/abs/Chip", "Chip..x"})
        EXPECT_EQ(LookUp(std::string("[0xC2]\n0x227E,0x2222,0x2201=") + value + "\n"), "") << value;
}

TEST(FlashConfig, MissingDatabaseIsNoEntry)
{
    EXPECT_EQ(FindConfigureFile(0xC2, 0x227E, 0x2222, 0x2201), "");
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

TEST(FlashConfig, ExampleApplicationFolderServesTheFixedIdentity)
{
    InstallExampleFlash();
    std::string path = FindConfigureFile(0xC2, 0x227E, 0x2222, 0x2201);
    ASSERT_EQ(path, FlashFolder() + "Chip256.ini");
    EXPECT_TRUE(platform::isRegularFile(path));
}

TEST(FlashConfig, ConfigureSectionIsTheLinesEachEndedByOneLineFeed)
{
    const struct {
        const char* name;
        std::string text;
        std::string section;
    } cases[] = {
        {"CRLF", "a=1\r\nb=2\r\n", "a=1\nb=2\n"},
        {"last line without LF", "a=1\nb=2", "a=1\nb=2\n"},
        {"last line CRLF-less", "a=1\r\nb=2", "a=1\nb=2\n"},
        {"empty lines kept", "a\r\n\r\n\nb\n", "a\n\n\nb\n"},
        {"lone CR stays", "x\ry\n", "x\ry\n"},
        {"only LF", "\n", "\n"},
        {"empty file", "", ""},
    };
    const std::vector<uint8_t> before = {1, 2, 3, 4, 5};
    for (const auto& c : cases) {
        std::string configure = ScratchFolder() + "flash.ini";
        WriteTextFile(configure, c.text);
        std::string out = ScratchFolder() + "out.bin";
        platform::BinaryFile file;
        ASSERT_TRUE(file.open(out, platform::BinaryFile::Mode::CreateReadWrite));
        ASSERT_TRUE(file.write(before));
        ASSERT_EQ(WriteConfigureSection(file, configure), 1) << c.name << MessageLog();
        EXPECT_EQ(file.position(), before.size() + c.section.size()) << c.name;
        file.close();
        std::vector<uint8_t> expected = before;
        expected.insert(expected.end(), c.section.begin(), c.section.end());
        EXPECT_EQ(ReadFile(out), expected) << c.name;
    }
}

TEST(FlashConfig, UnopenableConfigureFileIsReportedWithItsPath)
{
    const std::string folder = ScratchFolder();
    platform::createFolder(folder + "a-folder.ini");
    ASSERT_EQ(mkfifo((folder + "pipe.ini").c_str(), 0644), 0); // opening it for reading would block
    for (const std::string& configure : {folder + "missing.ini", folder + "a-folder.ini", folder + "pipe.ini"}) {
        ClearMessages();
        platform::BinaryFile file;
        ASSERT_TRUE(file.open(folder + "out.bin", platform::BinaryFile::Mode::CreateReadWrite));
        EXPECT_EQ(WriteConfigureSection(file, configure), 0);
        EXPECT_EQ(file.length(), 0u);
        ASSERT_EQ(Messages().size(), 1u) << MessageLog();
        EXPECT_EQ(Messages()[0].text, "Open configure file failed: " + configure);
        EXPECT_EQ(Messages()[0].type, 0x10u);
    }
}

// Installed configure files are often not writable by the user; only
// reading is needed.
TEST(FlashConfig, ReadOnlyConfigureFileIsRead)
{
    std::string configure = ScratchFolder() + "ro.ini";
    WriteTextFile(configure, "k=v\r\n");
    ASSERT_EQ(chmod(configure.c_str(), 0444), 0);
    platform::BinaryFile file;
    ASSERT_TRUE(file.open(ScratchFolder() + "out.bin", platform::BinaryFile::Mode::CreateReadWrite));
    EXPECT_EQ(WriteConfigureSection(file, configure), 1) << MessageLog();
    file.close();
    EXPECT_EQ(ReadFile(ScratchFolder() + "out.bin"), (std::vector<uint8_t>{'k', '=', 'v', '\n'}));
}
