// Pictures and captures that the player writes for the user: on a disk that
// fills up, in the place of a link, a device, a pipe or a folder, and over
// the file being played. Whatever stood at the path stays as it was unless
// a complete new file takes its place.
#include "PlayerTestSupport.h"
#include "SmallFileSystem.h"
#include "TestSupport.h"

#include "platform/draw/Draw.h"
#include "platform/WaveOut.h"
#include "player/WavePlay.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace testing_support;
using player_test::SmallFileSystem;

namespace {

// Noise compresses badly: a picture of some hundred kilobytes.
platform::Raster NoisyPicture(int width, int height)
{
    platform::Raster raster(width, height);
    const std::vector<uint8_t> noise = PatternBytes(raster.pixels().size() * 3, 5);
    for (size_t i = 0; i < raster.pixels().size(); ++i)
        raster.pixels()[i] = uint32_t(noise[3 * i]) << 16 | uint32_t(noise[3 * i + 1]) << 8 | noise[3 * i + 2];
    return raster;
}

bool IsPng(const std::vector<uint8_t>& bytes) { return bytes.size() > 8 && bytes[1] == 'P' && bytes[2] == 'N'; }

std::vector<std::string> StagingFilesIn(const std::string& folder)
{
    std::vector<std::string> staging;
    for (const std::string& name : ListFolder(folder))
        if (name.rfind(".samplescope-", 0) == 0)
            staging.push_back(name);
    return staging;
}

std::string Sample(const std::string& path, double seconds)
{
    WavSpec shape;
    shape.channels = 2;
    shape.bits = 16;
    shape.sampleRate = 44100;
    shape.data = PatternBytes(size_t(seconds * 44100) * 4, 9);
    WriteFile(path, MakeWav(shape));
    return path;
}

int Samplescope(const std::string& args, std::string& output)
{
    return RunCommand(std::string(SAMPLESCOPE_CLI_PATH) + " " + args + " < /dev/null", &output);
}

} // namespace

TEST(OutputFiles, APictureThatDoesNotFitLeavesThePreviousOneWhole)
{
    SmallFileSystem disk(256);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const std::string path = disk.folder() + "view.png";
    std::string error;
    ASSERT_TRUE(platform::savePng(NoisyPicture(40, 30), path, error)) << error;
    const std::vector<uint8_t> previous = ReadFile(path);
    disk.fillLeaving(16 * 1024);

    EXPECT_FALSE(platform::savePng(NoisyPicture(300, 200), path, error));
    EXPECT_NE(error.find("cannot write " + path + ": No space left on device"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), previous);
    EXPECT_TRUE(StagingFilesIn(disk.folder()).empty());
}

// A link in the picture's place is replaced by the picture: the file it
// pointed to is never written through.
TEST(OutputFiles, APictureReplacesALinkAndLeavesWhatItPointedTo)
{
    const std::string folder = ScratchFolder();
    const std::string victim = folder + "notes.txt";
    WriteTextFile(victim, "keep me\n");
    ASSERT_EQ(symlink(victim.c_str(), (folder + "view.png").c_str()), 0);
    ASSERT_EQ(symlink((folder + "nowhere/else.png").c_str(), (folder + "dangling.png").c_str()), 0);

    std::string error;
    for (const char* name : {"view.png", "dangling.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(platform::savePng(NoisyPicture(4, 3), folder + name, error)) << error;
        struct stat info {};
        ASSERT_EQ(lstat((folder + name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_TRUE(IsPng(ReadFile(folder + name)));
    }
    EXPECT_EQ(ReadFile(victim), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e', '\n'}));
    EXPECT_FALSE(FileExists(folder + "nowhere/else.png"));
}

TEST(OutputFiles, APictureIsRefusedInThePlaceOfADevicePipeOrFolder)
{
    const std::string folder = ScratchFolder();
    struct Case {
        const char* name;
        mode_t kind;
        const char* reason;
    };
    const Case cases[] = {
        {"device.png", S_IFCHR, "it is not a regular file"},
        {"pipe.png", S_IFIFO, "it is not a regular file"},
        {"folder.png", S_IFDIR, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + c.name;
        int made = c.kind == S_IFDIR ? mkdir(path.c_str(), 0755) : mknod(path.c_str(), c.kind | 0666, makedev(1, 3));
        if (made != 0 && c.kind == S_IFCHR)
            continue; // not root: no device node to offer
        ASSERT_EQ(made, 0) << std::strerror(errno);
        std::string error;
        EXPECT_FALSE(platform::savePng(NoisyPicture(4, 3), path, error));
        EXPECT_EQ(error, "cannot write " + path + ": " + c.reason);
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << "it is still there";
        EXPECT_EQ(info.st_mode & S_IFMT, c.kind);
    }
    EXPECT_TRUE(StagingFilesIn(folder).empty());
}

// The capture output on a disk that fills up mid-sample: the pass ends with
// the reason, and no partial capture takes the name of a complete one.
TEST(OutputFiles, ACaptureThatFillsTheDiskEndsThePassAndLeavesNoPartialFile)
{
    SmallFileSystem disk(192);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const std::string sample = Sample(ScratchFolder() + "three-seconds.wav", 3.0);
    const std::string capture = disk.folder() + "capture.wav";
    const std::vector<uint8_t> previous = PatternBytes(1000, 4);
    WriteFile(capture, previous);

    std::string error;
    ASSERT_TRUE(platform::selectWaveOutput("wav:" + capture, error)) << error;
    player_test::NotificationRecorder notices;
    CWavePlay player;
    player.Play(sample);
    EXPECT_TRUE(player_test::WaitUntil([&] { return !player.IsPlaying(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(notices.waitFor([](const player_test::Notification& n) { return n.message == 3266; }));
    player.Stop();
    platform::selectWaveOutput("", error);

    const std::string log = MessageLog();
    EXPECT_NE(log.find("The output device stopped playing\nthe capture was given up: cannot write " + capture +
                       ": No space left on device"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadFile(capture), previous);
    EXPECT_TRUE(StagingFilesIn(disk.folder()).empty());

    // The host says so and fails; with no file there before, none is left.
    unlink(capture.c_str());
    std::string output;
    EXPECT_EQ(Samplescope("play " + sample + " --output wav:" + capture, output), 1) << output;
    EXPECT_NE(output.find("No space left on device"), std::string::npos) << output;
    EXPECT_FALSE(FileExists(capture));
    EXPECT_TRUE(StagingFilesIn(disk.folder()).empty());
}

// The sample is never the host's output, under whatever name it is given.
TEST(OutputFiles, TheHostRefusesToWriteAnOutputOverTheSample)
{
    const std::string folder = ScratchFolder();
    const std::string sample = Sample(folder + "a.wav", 0.2);
    const std::vector<uint8_t> original = ReadFile(sample);
    ASSERT_EQ(symlink(sample.c_str(), (folder + "link.wav").c_str()), 0);
    ASSERT_EQ(link(sample.c_str(), (folder + "hard.wav").c_str()), 0);
    struct Case {
        std::string args;
        const char* output;
    };
    const Case cases[] = {
        {"play " + sample + " --output wav:" + sample, "the capture"},
        {"play " + sample + " --output wav:" + sample + "@2", "the capture"},
        {"play " + sample + " --output wav:" + folder + "link.wav", "the capture"},
        {"play " + folder + "hard.wav --output wav:" + sample, "the capture"},
        {"play " + sample + " --output null --snapshot " + folder + "link.wav", "the snapshot"},
        {"render " + sample + " " + sample, "the picture"},
        {"render " + folder + "link.wav " + folder + "hard.wav", "the picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string output;
        EXPECT_EQ(Samplescope(c.args, output), 1) << output;
        EXPECT_NE(output.find(std::string("error: ") + c.output), std::string::npos) << output;
        EXPECT_NE(output.find("which it is made from"), std::string::npos) << output;
        EXPECT_EQ(ReadFile(sample), original);
    }
    std::string output;
    EXPECT_EQ(
        RunCommand("SAMPLESCOPE_OUTPUT=wav:" + sample + " " + SAMPLESCOPE_CLI_PATH + " play " + sample + " < /dev/null",
                   &output),
        1)
        << output;
    EXPECT_EQ(ReadFile(sample), original);
    EXPECT_EQ(Samplescope("play " + sample + " --output wav:" + folder + "b.wav", output), 0) << output;
    EXPECT_TRUE(FileExists(folder + "b.wav"));
}

// A snapshot that could not be saved is reported before the sample plays:
// nothing reaches the capture.
TEST(OutputFiles, ASnapshotThatCannotBeSavedIsRefusedBeforePlaying)
{
    const std::string folder = ScratchFolder();
    const std::string sample = Sample(folder + "a.wav", 0.5);
    mkdir((folder + "pictures").c_str(), 0755);
    struct Case {
        std::string snapshot;
        const char* reason;
    };
    const Case cases[] = {
        {folder + "missing/view.png", "missing: No such file or directory"},
        {folder + "pictures", "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snapshot);
        std::string output;
        const std::string capture = folder + "capture.wav";
        EXPECT_EQ(Samplescope("play " + sample + " --output wav:" + capture + " --snapshot " + c.snapshot, output), 1)
            << output;
        EXPECT_NE(output.find("error: cannot write the snapshot " + c.snapshot + ": "), std::string::npos) << output;
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
        EXPECT_FALSE(FileExists(capture)) << "the sample was played";
    }
}
