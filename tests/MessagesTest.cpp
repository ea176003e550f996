// A failure the system reports keeps the step's own first line and names
// the path and the system's reason on a second line.
#include "ContainerFixture.h"
#include "TestSupport.h"

#include "FaultSwitch.h"
#include "platform/FileSystem.h"
#include "voxbank.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace container_fixture;
using namespace testing_support;

namespace {

using Boxes = std::vector<std::pair<std::string, unsigned>>;

Boxes Shown()
{
    Boxes shown;
    for (const Message& m : Messages())
        shown.emplace_back(m.text, m.type);
    return shown;
}

std::string KickList(const std::string& folder)
{
    WavSpec wav;
    wav.data = PatternBytes(2000);
    WriteFile(folder + "kick.wav", MakeWav(wav));
    return "[Kick]\n1=16,44100,1,100,0,127,60,0,22675,0," + folder + "kick.wav\n";
}

// Fails the nth call of kind and builds; the messages the build showed.
Boxes BuildFailingAt(platform::fault::Kind kind, uint64_t nth, const std::string& dat, const std::string& list)
{
    ClearMessages();
    platform::fault::setFailAfter(kind, nth);
    makeuservoice(dat.c_str(), list.c_str());
    platform::fault::stop();
    return Shown();
}

} // namespace

TEST(Messages, BuildFailuresNameThePathAndTheReason)
{
    const std::string folder = ScratchFolder();
    InstallExampleFlash();
    const std::string list = folder + "kit.lst";
    WriteTextFile(list, KickList(folder));
    platform::createFolder(folder + "list-folder.lst");
    platform::createFolder(folder + "folder.dat");
    const std::string dat = folder + "kit.dat";

    const struct {
        const char* name;
        std::string target, list;
        Boxes boxes;
    } cases[] = {
        {"list is a folder",
         dat,
         folder + "list-folder.lst",
         {{"Not find valid instrument in voice list.\n" + folder + "list-folder.lst: Is a directory", 0x40},
          {"ReadLstFile error", 0}}},
        {"target is a folder",
         folder + "folder.dat",
         list,
         {{"Create user voice file failed\n" + folder + "folder.dat: Is a directory", 0x10}}},
        {"target's folder is missing",
         folder + "gone/kit.dat",
         list,
         {{"Create user voice file failed\n" + folder + "gone/kit.dat: No such file or directory", 0x10}}},
    };
    for (const auto& c : cases) {
        ClearMessages();
        EXPECT_EQ(makeuservoice(c.target.c_str(), c.list.c_str()), 0) << c.name;
        EXPECT_EQ(Shown(), c.boxes) << c.name;
    }

    // A list the system refuses to open: the first open of the build is the
    // list's.
    EXPECT_EQ(BuildFailingAt(platform::fault::Open, 1, dat, list),
              (Boxes{{"Not find valid instrument in voice list.\n" + list + ": Input/output error", 0x40},
                     {"ReadLstFile error", 0}}));
}

// A full disk shows the step that could not write and why, at every write
// until the voice parameters are in place.
TEST(Messages, FullDiskNamesTheDataFileAndTheReason)
{
    const std::string folder = ScratchFolder();
    InstallExampleFlash();
    const std::string list = folder + "kit.lst";
    WriteTextFile(list, KickList(folder));
    const std::string dat = folder + "kit.dat";
    const std::string reason = "\n" + dat + ": No space left on device";

    bool reachedSection = false;
    for (uint64_t nth = 1; nth <= 64 && !reachedSection; ++nth) {
        const Boxes shown = BuildFailingAt(platform::fault::Write, nth, dat, list);
        ASSERT_FALSE(shown.empty()) << nth;
        reachedSection = shown[0].first.rfind("WriteVoiceParams error", 0) == 0;
        const Boxes expected = reachedSection ? Boxes{{"WriteVoiceParams error" + reason, 0}}
                                              : Boxes{{"Create user voice file failed" + reason, 0x10}};
        EXPECT_EQ(shown, expected) << nth;
    }
    EXPECT_TRUE(reachedSection);
    EXPECT_FALSE(FileExists(dat));
}

// An open whose wave file cannot be written says which file and why.
TEST(Messages, OpenThatCannotWriteAWaveNamesTheFile)
{
    const std::string folder = ScratchFolder();
    InstallExampleFlash();
    const std::string list = folder + "kit.lst";
    WriteTextFile(list, KickList(folder));
    const std::string dat = folder + "kit.dat";
    ASSERT_EQ(makeuservoice(dat.c_str(), list.c_str()), 1) << MessageLog();

    bool reachedWave = false;
    for (uint64_t nth = 1; nth <= 64 && !reachedWave; ++nth) {
        ClearMessages();
        platform::fault::setFailAfter(platform::fault::Write, nth);
        const int result = makeUserVoiceOpenDatFile(dat.c_str());
        platform::fault::stop();
        if (result != 0)
            break;
        for (const std::string& text : MessageTexts()) {
            if (text.rfind("Generate wave file failed: ", 0) != 0)
                continue;
            reachedWave = true;
            const size_t lineEnd = text.find('\n');
            ASSERT_NE(lineEnd, std::string::npos) << text;
            const std::string second = text.substr(lineEnd + 1);
            EXPECT_NE(second.find(".wav: No space left on device"), std::string::npos) << text;
            EXPECT_EQ(second.find('\n'), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(reachedWave) << MessageLog();
}
