#include "TestSupport.h"

#include "FixedDate.h"
#include "platform/FileSystem.h"
#include "voxbank/common/Utilities.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

TEST(NoteNames, NameToNumber)
{
    const std::pair<const char*, int> cases[] = {
        {"C4", 60},   {"c#4", 61}, {"Db4", 61}, {"A4", 69},   {"C-1", 0},  {"G9", 127},   {"G#9", -1},
        {"Cb-1", -1}, {"H4", -1},  {"C#", -1},  {"C#4x", -1}, {"C", -1},   {"C#-10", -1}, {"E4", 64},
        {"DB4", 14},  {"Bb3", 58}, {"", -1},    {"C2", 36},   {"C#2", 37},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(NoteNameToNumber(name), number) << name;
}

TEST(NoteNames, NumberToNameRoundTrips)
{
    const std::pair<int, const char*> cases[] = {{60, "C4"},  {61, "C#4"}, {0, "C-1"},  {127, "G9"}, {255, "Eb20"},
                                                 {63, "Eb4"}, {68, "Ab4"}, {70, "Bb4"}, {36, "C2"}};
    for (const auto& [number, name] : cases)
        EXPECT_EQ(NoteNumberToName(static_cast<uint8_t>(number)), name) << number;
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ(NoteNameToNumber(NoteNumberToName(static_cast<uint8_t>(note)).c_str()), note) << note;
}

TEST(Strings, SplitByComma)
{
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"a,,b", {"a", "", "b"}}, {"a,", {"a"}},     {"", {""}},           {",", {""}},
        {"abc", {"abc"}},         {",a", {"", "a"}}, {"a,b,", {"a", "b"}}, {"a,,", {"a", ""}},
    };
    for (const auto& [text, fields] : cases) {
        std::vector<std::string> out = {"stale"};
        SplitByComma(text, out);
        EXPECT_EQ(out, fields) << '"' << text << '"';
        std::vector<std::string_view> views = {"stale"};
        SplitByComma(std::string_view(text), views);
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), fields) << '"' << text << '"';
    }
}

TEST(Strings, IntegerTextAndUnsignedConversion)
{
    const std::pair<const char*, int> integers[] = {{"12", 1}, {"-12", 1}, {"", 1}, {"-", 1}, {"1a", 0}, {"+1", 0}};
    for (const auto& [text, expected] : integers)
        EXPECT_EQ(IsIntegerString(text), expected) << text;

    const std::pair<const char*, uint32_t> numbers[] = {
        {"100", 100},
        {"100abc", 100},
        {"abc", 0},
        {"  42", 42},
        {"-1", 0xFFFFFFFFu},
        {"4294967295", 4294967295u},
        {"4294967296", 0xFFFFFFFFu},
        {"99999999999999999999", 0xFFFFFFFFu},
        {"+7", 7},
        {"", 0},
    };
    for (const auto& [text, expected] : numbers)
        EXPECT_EQ(StrToUInt(text), expected) << text;
}

TEST(Paths, FileNameTitleAndFolder)
{
    // A path without a separator is a file name in an empty folder, the same
    // for all three.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"D:\\kits\\Rock.dat", "Rock.dat", "Rock", "D:\\kits\\"},
        {"Rock.dat", "Rock.dat", "Rock", ""},
        {"/a.b/file", "file", "file", "/a.b/"},
        {"/k/Kick.Hard.wav", "Kick.Hard.wav", "Kick.Hard", "/k/"},
        {"mixed/sep\\name.ext", "name.ext", "name", "mixed/sep\\"},
        {"/k/", "", "", "/k/"},
        {"", "", "", ""},
    };
    for (const auto& [path, name, title, folder] : cases) {
        EXPECT_EQ(FileNameOf(path), name) << path;
        EXPECT_EQ(FileTitleOf(path), title) << path;
        EXPECT_EQ(FolderOf(path), folder) << path;
    }
}

TEST(Paths, ModuleFolderIsTheTestApplicationFolder)
{
    EXPECT_EQ(GetModuleFolder(), AppFolder());
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(GetModulePath(), exe);
    EXPECT_EQ(GetModuleBaseName(), "UtilitiesTest");
}

TEST(Date, MonthDayYear)
{
    const platform::LocalDate days[] = {{2014, 1, 15}, {2014, 1, 9}, {2026, 12, 24}};
    const char* expected[] = {"01-15-2014", "01-09-2014", "12-24-2026"};
    for (size_t i = 0; i < 3; ++i) {
        testing_support::FixLocalDate(&days[i]);
        std::string month, day, year;
        EXPECT_EQ(GetDateString(month, day, year), expected[i]);
        EXPECT_EQ(month + "-" + day + "-" + year, expected[i]);
    }
    testing_support::FixLocalDate(nullptr);
    std::string month, day, year;
    EXPECT_EQ(GetDateString(month, day, year).size(), 10u);
}

TEST(Folders, FindFilesByExtListsOnlyVisibleFiles)
{
    std::string folder = ScratchFolder() + "list";
    mkdir(folder.c_str(), 0755);
    WriteTextFile(folder + "/b.wav", "x");
    WriteTextFile(folder + "/a.WAV", "x");
    WriteTextFile(folder + "/.hidden.wav", "x");
    WriteTextFile(folder + "/c.txt", "x");
    mkdir((folder + "/dir.wav").c_str(), 0755);
    // Links count by what they lead to: a file is listed, a folder or nothing is not.
    ASSERT_EQ(symlink("b.wav", (folder + "/linked.wav").c_str()), 0);
    ASSERT_EQ(symlink("dir.wav", (folder + "/folder-link.wav").c_str()), 0);
    ASSERT_EQ(symlink("missing.wav", (folder + "/dangling.wav").c_str()), 0);
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);

    for (const std::string& given : {folder, folder + "/", folder + "\\"}) {
        std::vector<std::string> found = {"stale"};
        FindFilesByExt(given.c_str(), "wav", found);
        EXPECT_EQ(found, (std::vector<std::string>{folder + "/a.WAV", folder + "/b.wav", folder + "/linked.wav"}))
            << given;
    }
    WriteTextFile(folder + "/d.flac", "x");
    EXPECT_EQ(platform::listFilesWithExtensions(folder, {"flac", "txt", "wav"}),
              (std::vector<std::string>{folder + "/a.WAV", folder + "/b.wav", folder + "/c.txt", folder + "/d.flac",
                                        folder + "/linked.wav"}));
    std::vector<std::string> none = {"stale"};
    FindFilesByExt((folder + "/missing").c_str(), "wav", none);
    EXPECT_TRUE(none.empty());
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

TEST(Folders, DeleteFolderRemovesTreeButNotLinkTargets)
{
    std::string scratch = ScratchFolder();
    std::string outside = scratch + "outside";
    mkdir(outside.c_str(), 0755);
    WriteTextFile(outside + "/keep.txt", "keep");

    std::string work = scratch + "work";
    mkdir(work.c_str(), 0755);
    mkdir((work + "/sub").c_str(), 0755);
    WriteTextFile(work + "/sub/file.bin", "x");
    ASSERT_EQ(symlink(outside.c_str(), (work + "/link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (work + "/sub/filelink").c_str()), 0);

    EXPECT_EQ(DeleteFolder(work + "/"), 1);
    EXPECT_FALSE(FileExists(work));
    EXPECT_TRUE(FileExists(outside + "/keep.txt"));

    // A trailing backslash is a separator like '/'.
    mkdir(work.c_str(), 0755);
    WriteTextFile(work + "/file.bin", "x");
    EXPECT_EQ(DeleteFolder(work + "\\"), 1);
    EXPECT_FALSE(FileExists(work));

    EXPECT_EQ(DeleteFolder(work), 0) << "a missing folder";
    std::string linkToFolder = scratch + "folderlink";
    ASSERT_EQ(symlink(outside.c_str(), linkToFolder.c_str()), 0);
    EXPECT_EQ(DeleteFolder(linkToFolder), 0) << "a link given as the folder is refused";
    EXPECT_TRUE(FileExists(outside + "/keep.txt"));
}

TEST(Folders, DeleteFolderRefusesDangerousTargets)
{
    for (const std::string& target :
         {std::string(), std::string("/"), std::string("//"), AppFolder(),
          AppFolder().substr(0, AppFolder().size() - 1), AppFolder() + ".", AppFolder() + "\\"}) {
        EXPECT_EQ(DeleteFolder(target), 0) << '"' << target << '"';
    }
    EXPECT_TRUE(FileExists(AppFolder()));
}

TEST(Messages, ShowMessageUsesBaseNameAsCaption)
{
    ShowMessage("The file is not exist: /x", 0x10);
    ShowAppMessage("ReadLstFile error");
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].caption, "UtilitiesTest");
    EXPECT_EQ(Messages()[0].type, 0x10u);
    EXPECT_EQ(Messages()[1].text, "ReadLstFile error");
    EXPECT_EQ(Messages()[1].type, 0u);
}
