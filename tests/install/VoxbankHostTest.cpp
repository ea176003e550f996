// The voxbank host on an installed system: its per-user application folder,
// the second lines of the messages that leave a new user stuck, and check
// --json.
#include "InstalledPrefix.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;
using namespace install_testing;
namespace fs = std::filesystem;

namespace {

struct PerUserCase {
    const char* name;
    const char* environment; // shell set-up; {home} and {xdg} stand for folders of the test
    const char* folder;      // where the application folder must be
};

std::string Replace(std::string text, const std::string& key, const std::string& value)
{
    for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

} // namespace

TEST(VoxbankHost, InstalledHostBuildsInAPerUserFolderSeededFromTheInstall)
{
    const PerUserCase cases[] = {
        {"xdg", "export XDG_DATA_HOME={xdg} HOME={home}", "{xdg}/voxbank"},
        {"home", "unset XDG_DATA_HOME; export HOME={home}", "{home}/.local/share/voxbank"},
        {"relative xdg", "export XDG_DATA_HOME=relative HOME={home}", "{home}/.local/share/voxbank"},
    };
    std::string folder = ScratchFolder();
    std::string prefix = InstallInto(folder);
    ASSERT_FALSE(prefix.empty());
    std::string list = MakeExampleKit(folder);
    for (const PerUserCase& c : cases) {
        std::string run = folder + "run-" + std::to_string(&c - cases) + "/";
        fs::create_directories(run);
        auto place = [&](const std::string& text) {
            return Replace(Replace(text, "{home}", run + "home"), "{xdg}", run + "xdg");
        };
        std::string output;
        ASSERT_EQ(Shell("cd " + run + " && " +
                            WithoutAppFolderVariable(place(c.environment) + "; " + prefix + "/bin/voxbank build " +
                                                     run + "kit.dat " + list),
                        &output),
                  0)
            << c.name << "\n"
            << output;
        std::string app = place(c.folder);
        EXPECT_EQ(ReadFile(app + "/Flash/database.dat"), ReadFile(prefix + "/share/voxbank/Flash/database.dat"))
            << c.name;
        EXPECT_TRUE(FileExists(app + "/Flash/Chip256.ini")) << c.name;
        EXPECT_TRUE(FileExists(run + "kit.dat")) << c.name;
    }
}

TEST(VoxbankHost, PerUserFolderKeepsItsOwnDatabaseAndOptionsStillWin)
{
    std::string folder = ScratchFolder();
    std::string prefix = InstallInto(folder);
    ASSERT_FALSE(prefix.empty());
    std::string list = MakeExampleKit(folder);
    std::string host = "XDG_DATA_HOME=" + folder + "xdg " + prefix + "/bin/voxbank";

    // A user's own database, naming no configure file for the chip, is not
    // replaced by the installed one.
    fs::create_directories(folder + "xdg/voxbank/Flash");
    WriteTextFile(folder + "xdg/voxbank/Flash/database.dat", "[0x01]\n");
    std::string output;
    EXPECT_EQ(Shell(WithoutAppFolderVariable(host + " build " + folder + "a.dat " + list), &output), 1) << output;
    EXPECT_TRUE(Contains(output, "You must connect your device")) << output;
    EXPECT_FALSE(FileExists(folder + "xdg/voxbank/Flash/Chip256.ini"));

    // --app-folder and VOXBANK_APP_FOLDER name a folder of their own.
    fs::copy(prefix + "/share/voxbank", folder + "app", fs::copy_options::recursive);
    EXPECT_EQ(
        Shell(WithoutAppFolderVariable(host + " --app-folder " + folder + "app build " + folder + "b.dat " + list),
              &output),
        0)
        << output;
    EXPECT_EQ(Shell("VOXBANK_APP_FOLDER=" + folder + "app " + host + " build " + folder + "c.dat " + list, &output), 0)
        << output;
}

TEST(VoxbankHost, StuckMessagesSayWhatWasLookedForWhereAndWhichOptionChangesIt)
{
    struct Case {
        const char* name;
        std::string command;
        std::vector<std::string> shows;
    };
    std::string folder = ScratchFolder();
    std::string prefix = InstallInto(folder);
    ASSERT_FALSE(prefix.empty());
    std::string list = MakeExampleKit(folder);
    fs::create_directories(folder + "empty");
    std::string host = prefix + "/bin/voxbank";
    const Case cases[] = {
        {"no database",
         host + " --app-folder " + folder + "empty build " + folder + "a.dat " + list,
         {"You must connect your device at least once",
          "\n  looked for Flash/database.dat and the configure file it names for the flash chip in " + folder +
              "empty/ (from --app-folder); --app-folder DIR or VOXBANK_APP_FOLDER"}},
        {"no database in the per-user folder",
         "XDG_DATA_HOME=" + folder + "xdg " + host + " build " + folder + "a.dat " + list + " && echo [0x01] > " +
             folder + "xdg/voxbank/Flash/database.dat && XDG_DATA_HOME=" + folder + "xdg " + host + " build " + folder +
             "b.dat " + list,
         {"in " + folder + "xdg/voxbank/ (the per-user folder, seeded from " + prefix + "/share/voxbank/)"}},
        {"no list",
         "cd " + folder + " && " + host + " --app-folder " + folder + "empty build a.dat missing.lst",
         {"error: Can't find the LST file\n  looked for the voice list " + folder +
          "missing.lst; name an existing LIST.lst as the last argument of build"}},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_NE(Shell(WithoutAppFolderVariable(c.command), &output), 0) << c.name;
        for (const std::string& text : c.shows)
            EXPECT_TRUE(Contains(output, text)) << c.name << ": " << text << "\n" << output;
    }
}

TEST(VoxbankHost, CheckAsJsonGivesTheResultAndTheMessages)
{
    std::string folder = ScratchFolder();
    std::string list = MakeExampleKit(folder);
    std::string app = std::string(VOXBANK_SOURCE_DIR) + "/examples/app";
    fs::copy(app, folder + "app", fs::copy_options::recursive);
    std::string host = std::string(VOXBANK_CLI_PATH) + " --app-folder " + folder + "app";
    std::string output;
    ASSERT_EQ(Shell(host + " build " + folder + "kit.dat " + list, &output), 0) << output;

    ASSERT_EQ(Shell(host + " check --json " + folder + "kit.dat 2>/dev/null", &output), 0) << output;
    EXPECT_EQ(output, "{\n  \"file\": \"" + folder + "kit.dat\",\n  \"valid\": true,\n  \"messages\": []\n}\n");

    EXPECT_EQ(Shell(host + " check " + folder + "missing.dat --json 2>/dev/null", &output), 1) << output;
    EXPECT_EQ(output, "{\n  \"file\": \"" + folder +
                          "missing.dat\",\n  \"valid\": false,\n  \"messages\": [\n"
                          "    {\"boxType\": 16, \"text\": \"The file is not exist: " +
                          folder + "missing.dat\"}\n  ]\n}\n");
}
