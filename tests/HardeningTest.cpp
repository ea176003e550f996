// Files the libraries write against what a careless user or another user of
// the folder may leave in their way: folders too deep for a recursive
// removal, links and foreign files under the names we write, data files
// with their own mode, outputs that are inputs, leftovers of killed builds.
#include "ContainerFixture.h"
#include "TestSupport.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/StagedFile.h"
#include "voxbank.h"
#include "voxbank/tools/SplitStereo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

// A chain of sub-folders "d/d/d/..." below top, made through descriptors
// since its path is longer than any path the system takes; a file at the
// bottom.
void MakeDeepFolder(const std::string& top, int depth)
{
    ASSERT_TRUE(platform::createFolder(top));
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << level;
        int child = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(child, 0) << level;
        fd = child;
    }
    int file = openat(fd, "bottom.wav", O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(file, 0);
    close(file);
    close(fd);
}

// Runs body in a child process and returns its exit status (or 128 + the
// signal that ended it), so a crash or a lowered limit stays in the child.
template <typename Body>
int InChild(Body body)
{
    pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Hidden(const std::string& folder)
{
    std::string names;
    for (const std::string& name : ListFolder(folder))
        if (name[0] == '.')
            names += name + " ";
    return names;
}

// A kit of one voice, Kick.wav listed in folder + "kit.lst".
void WriteOneKickKit(const std::string& folder)
{
    WavSpec kick;
    kick.data = PatternBytes(2000, 1);
    WriteFile(folder + "Kick.wav", MakeWav(kick));
    WriteTextFile(folder + "kit.lst", "[Kick]\n1=16,44100,1,100,0,127,36,0,22676,2000," + folder + "Kick.wav\n");
}

} // namespace

TEST(DeepFolders, AreRemovedOnASmallStackAndWithFewDescriptors)
{
    const std::string root = ScratchFolder();

    // Far deeper than a small stack holds frames of a recursive walk.
    MakeDeepFolder(root + "deep", 20000);
    EXPECT_EQ(InChild([&] {
                  pthread_attr_t attributes;
                  pthread_attr_init(&attributes);
                  pthread_attr_setstacksize(&attributes, 128 * 1024);
                  pthread_t thread;
                  static bool removed = false;
                  static std::string top;
                  top = root + "deep";
                  pthread_create(
                      &thread, &attributes,
                      [](void*) -> void* {
                          removed = platform::deleteFolderRecursive(top);
                          return nullptr;
                      },
                      nullptr);
                  pthread_join(thread, nullptr);
                  return removed ? 0 : 1;
              }),
              0);
    EXPECT_FALSE(platform::pathExists(root + "deep"));

    // Deeper than the descriptors a process may hold.
    MakeDeepFolder(root + "wide", 1000);
    EXPECT_EQ(InChild([&] {
                  rlimit limit{64, 64};
                  setrlimit(RLIMIT_NOFILE, &limit);
                  return platform::deleteFolderRecursive(root + "wide") ? 0 : 1;
              }),
              0);
    EXPECT_FALSE(platform::pathExists(root + "wide"));
}

TEST(DeepFolders, WhatCannotBeRemovedStaysAndTheRestGoes)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    const std::string root = ScratchFolder() + "top/";
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(root + "a/locked/inner") + " " + Quote(root + "b/c") + " && touch " +
                         Quote(root + "a/locked/x") + " " + Quote(root + "b/c/y") + " && chmod 555 " +
                         Quote(root + "a/locked")),
              0);
    EXPECT_FALSE(platform::deleteFolderRecursive(root));
    RunCommand("chmod 755 " + Quote(root + "a/locked"));
    EXPECT_TRUE(platform::pathExists(root + "a/locked/x"));
    EXPECT_TRUE(platform::pathExists(root + "a/locked/inner"));
    EXPECT_FALSE(platform::pathExists(root + "b"));
}

// Whatever stands under a name the libraries rewrite and was not made by
// this user's own hand is refused, and what it points to is left as it was.
TEST(WrittenFiles, ARewriteNeverGoesThroughALinkOrAForeignFile)
{
    const std::string folder = ScratchFolder();
    const std::vector<uint8_t> precious = PatternBytes(100);
    WriteFile(folder + "victim", precious);
    const struct {
        const char* name;
        std::string setUp;
        bool rootOnly;
    } cases[] = {
        {"symbolic link", "ln -s victim " + Quote(folder + "name"), false},
        {"hard link", "ln " + Quote(folder + "victim") + " " + Quote(folder + "name"), false},
        {"named pipe", "mkfifo " + Quote(folder + "name"), false},
        {"file of another user",
         "cp " + Quote(folder + "victim") + " " + Quote(folder + "name") + " && chown 4321 " + Quote(folder + "name"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && geteuid() != 0)
            continue;
        ASSERT_EQ(RunCommand(c.setUp), 0);
        platform::BinaryFile file;
        EXPECT_FALSE(file.open(folder + "name", platform::BinaryFile::Mode::CreateReadWrite));
        EXPECT_EQ(ReadFile(folder + "victim"), precious);
        if (c.rootOnly) {
            EXPECT_EQ(ReadFile(folder + "name"), precious);
        }
        platform::removeFile(folder + "name");
    }
    // A file of our own is emptied and rewritten.
    WriteFile(folder + "own", precious);
    platform::BinaryFile own;
    ASSERT_TRUE(own.open(folder + "own", platform::BinaryFile::Mode::CreateReadWrite));
    EXPECT_EQ(own.length(), 0u);
    EXPECT_TRUE(own.write(precious));
    // A name that exists in any form is never taken by a new file.
    platform::BinaryFile fresh;
    EXPECT_FALSE(fresh.open(folder + "own", platform::BinaryFile::Mode::CreateNew));
}

TEST(WrittenFiles, PlantedStagingNamesAreNotWrittenThrough)
{
    const std::string folder = ScratchFolder();
    const std::vector<uint8_t> precious = PatternBytes(64);
    WriteFile(folder + "victim", precious);
    // Every name this process would try first.
    for (int n = 0; n < 40; ++n)
        ASSERT_EQ(
            symlink((folder + "victim").c_str(),
                    (folder + ".voxbank-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".part").c_str()),
            0);
    platform::StagedFile staged(folder + "out.dat", ".voxbank-");
    ASSERT_TRUE(staged.create());
    ASSERT_TRUE(staged.file.write(PatternBytes(10, 7)));
    ASSERT_TRUE(staged.commit());
    EXPECT_EQ(ReadFile(folder + "victim"), precious);
    EXPECT_EQ(ReadFile(folder + "out.dat"), PatternBytes(10, 7));
}

TEST(WrittenFiles, TheOpenerDoesNotWriteThroughLinksInTheApplicationFolder)
{
    container_fixture::InstallExampleFlash();
    const std::string folder = ScratchFolder();
    WriteOneKickKit(folder);
    const std::string dat = folder + "kit.dat";
    ASSERT_EQ(makeuservoice(dat.c_str(), (folder + "kit.lst").c_str()), 1) << MessageLog();
    const std::vector<uint8_t> precious = PatternBytes(64);
    WriteFile(folder + "victim", precious);
    for (const char* name : {"SoundBank.bin", "Error.txt"}) {
        platform::removeFile(AppFolder() + name);
        ASSERT_EQ(symlink((folder + "victim").c_str(), (AppFolder() + name).c_str()), 0);
    }
    ClearMessages();
    EXPECT_EQ(makeUserVoiceOpenDatFile(dat.c_str()), 0);
    EXPECT_EQ(ReadFile(folder + "victim"), precious) << MessageLog();
    EXPECT_TRUE(platform::isRegularFile(folder + "victim"));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Create temp soundbank file failed.\n" + AppFolder() +
                                                       "SoundBank.bin: Too many levels of symbolic links"});
}

namespace {

// A one-voice kit and its first build, for the rebuild tests.
struct Kit {
    std::string folder = ScratchFolder();
    std::string list = folder + "kit.lst";
    std::string dat = folder + "kit.dat";
    std::string kick = folder + "Kick.wav";

    Kit()
    {
        container_fixture::InstallExampleFlash();
        WavSpec wav;
        wav.data = PatternBytes(4000, 3);
        WriteFile(kick, MakeWav(wav));
        WriteTextFile(list, "[Kick]\n1=16,44100,1,100,0,127,36,0,22676,4000," + kick + "\n");
    }
    int Build() { return makeuservoice(dat.c_str(), list.c_str()); }
};

} // namespace

// A build or an open that finds the application folder in use says so, once:
// no step message follows, and nothing of the other's files is touched. The
// holder is another process, as a second host would be.
TEST(WrittenFiles, ALockRefusalIsTheOneMessage)
{
    container_fixture::InstallExampleFlash();
    const std::string folder = ScratchFolder();
    WriteOneKickKit(folder);
    const std::string dat = folder + "kit.dat";
    ASSERT_EQ(makeuservoice(dat.c_str(), (folder + "kit.lst").c_str()), 1) << MessageLog();
    const std::vector<uint8_t> built = ReadFile(dat);
    const std::string lockFile = AppFolder() + "TempFolder.lock";
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // A group of its own: the sleep under flock goes with it at the end
        // instead of holding the test's output open for its 30 s.
        setpgid(0, 0);
        execl("/usr/bin/flock", "flock", lockFile.c_str(), "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(holder, holder);
    for (int i = 0; i < 200 && !FileExists(lockFile); ++i)
        usleep(10000);
    struct Case {
        const char* what;
        std::function<int()> call;
        std::string message;
    };
    const Case cases[] = {
        {"build", [&] { return makeuservoice(dat.c_str(), (folder + "kit.lst").c_str()); },
         "Another build is using the work folder: " + AppFolder() + "TempFolder"},
        {"open", [&] { return makeUserVoiceOpenDatFile(dat.c_str()); },
         "Another open or build is using the application folder: " + AppFolder()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // flock may not hold the lock yet when the file appears.
        int result = 1;
        for (int i = 0; i < 200; ++i) {
            ClearMessages();
            result = c.call();
            if (result == 0 && !Messages().empty() && Messages()[0].text == c.message)
                break;
            usleep(10000);
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
    }
    EXPECT_EQ(ReadFile(dat), built);
    kill(-holder, SIGTERM);
    waitpid(holder, nullptr, 0);
}

// The host's own lines name the data file through the terminal rule too.
TEST(WrittenFiles, TheHostsLinesShowAHostileDataFileNameEscaped)
{
    container_fixture::InstallExampleFlash();
    const std::string folder = ScratchFolder();
    WriteOneKickKit(folder);
    const std::string dat = folder + "k\x1b[2J\xc2\x9b.dat";
    const std::string host = std::string("'") + VOXBANK_CLI_PATH + "' --app-folder '" + AppFolder() + "' ";
    for (const std::string& command : {"build '" + dat + "' '" + folder + "kit.lst'", "check '" + dat + "'"}) {
        std::string output;
        EXPECT_EQ(RunCommand(host + command, &output), 0) << output;
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
        EXPECT_NE(output.find("k\\x1b[2J\\xc2\\x9b.dat"), std::string::npos) << output;
    }
}

TEST(Rebuild, KeepsTheModeAndOwnerOfThePreviousFile)
{
    Kit kit;
    ASSERT_EQ(kit.Build(), 1) << MessageLog();
    const std::vector<uint8_t> built = ReadFile(kit.dat);
    for (mode_t mode : {0600, 0640, 0664, 0604}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(kit.dat.c_str(), mode), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(kit.dat.c_str(), 4321, 4322), 0);
        }
        ASSERT_EQ(kit.Build(), 1) << MessageLog();
        struct stat info {};
        ASSERT_EQ(stat(kit.dat.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        if (geteuid() == 0) {
            EXPECT_EQ(info.st_uid, 4321u);
            EXPECT_EQ(info.st_gid, 4322u);
        }
        EXPECT_EQ(ReadFile(kit.dat), built);
    }
}

TEST(Rebuild, AnOutputThatIsAnInputIsRefusedAndKept)
{
    Kit kit;
    ASSERT_EQ(kit.Build(), 1) << MessageLog();
    const std::string database = AppFolder() + "Flash/database.dat";
    const std::string configure = AppFolder() + "Flash/Chip256.ini";
    const std::string link = kit.folder + "link.wav";
    ASSERT_EQ(symlink(kit.kick.c_str(), link.c_str()), 0);
    const std::string line = "1=16,44100,1,100,0,127,36,0,22676,4000,";
    // The first input in the build's order that is the target is named:
    // here the link, in the first voice, before the file itself.
    const std::string linkFirst = kit.folder + "link-first.lst";
    WriteTextFile(linkFirst, "[Kick]\n" + line + link + "\n[Snare]\n" + line + kit.kick + "\n");
    // A sample path whose head cannot be read (a folder, even for root) is
    // still looked up.
    const std::string folderSample = kit.folder + "Snares";
    ASSERT_TRUE(platform::createFolder(folderSample));
    const std::string folderFirst = kit.folder + "folder-first.lst";
    WriteTextFile(folderFirst, "[Kick]\n" + line + kit.kick + "\n[Snare]\n" + line + folderSample + "\n");
    const struct {
        const char* name;
        std::string output;
        std::string input;
        std::string list;
    } cases[] = {
        {"a sample", kit.kick, kit.kick, kit.list},
        {"a sample through a link", link, kit.kick, kit.list},
        {"the first of two paths of one sample", kit.kick, link, linkFirst},
        {"a sample path that cannot be read", folderSample, folderSample, folderFirst},
        {"the voice list", kit.list, kit.list, kit.list},
        {"the flash database", database, database, kit.list},
        {"the configure file", configure, configure, kit.list},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool folder = platform::isDirectory(c.input);
        const std::vector<uint8_t> before = folder ? std::vector<uint8_t>{} : ReadFile(c.input);
        ClearMessages();
        EXPECT_EQ(makeuservoice(c.output.c_str(), c.list.c_str()), 0);
        if (!folder) {
            EXPECT_EQ(ReadFile(c.input), before);
        }
        ASSERT_EQ(Messages().size(), 1u) << MessageLog();
        EXPECT_EQ(Messages()[0].text, "The data file would overwrite an input of the build: " + c.output + " is " +
                                          (c.input == kit.list ? c.list : c.input));
        EXPECT_EQ(Messages()[0].type, platform::kBoxError);
        EXPECT_EQ(Hidden(kit.folder), "");
    }
    EXPECT_EQ(kit.Build(), 1) << "the previous data file is no input";
}

TEST(StereoHalves, AreReplacedWholeAndNeverThroughALink)
{
    const std::string folder = ScratchFolder();
    WavSpec stereo;
    stereo.channels = 2;
    stereo.data = PatternBytes(4000, 5);
    const std::string input = folder + "pad.wav";
    WriteFile(input, MakeWav(stereo));
    ASSERT_EQ(SplitStereoWavFile(input.c_str()), 1) << MessageLog();
    const std::vector<uint8_t> left = ReadFile(folder + "pad_l.wav");

    // A reader that holds the previous half keeps reading all of it.
    platform::BinaryFile reader;
    ASSERT_TRUE(reader.open(folder + "pad_l.wav", platform::BinaryFile::Mode::Read));
    const std::vector<uint8_t> precious = PatternBytes(64);
    WriteFile(folder + "victim", precious);
    platform::removeFile(folder + "pad_r.wav");
    ASSERT_EQ(symlink((folder + "victim").c_str(), (folder + "pad_r.wav").c_str()), 0);
    stereo.data = PatternBytes(4000, 6);
    WriteFile(input, MakeWav(stereo));
    ASSERT_EQ(SplitStereoWavFile(input.c_str()), 1) << MessageLog();
    std::vector<uint8_t> held(left.size() + 1);
    ASSERT_EQ(reader.read(held.data(), held.size()), left.size());
    held.pop_back();
    EXPECT_EQ(held, left);
    EXPECT_NE(ReadFile(folder + "pad_l.wav"), left);
    EXPECT_EQ(ReadFile(folder + "victim"), precious);
    EXPECT_TRUE(platform::isRegularFile(folder + "pad_r.wav"));
    struct stat info {};
    ASSERT_EQ(lstat((folder + "pad_r.wav").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(Hidden(folder), "");
}

TEST(Leftovers, AStagingFileOfAnEndedBuildIsRemovedByTheNextBuild)
{
    Kit kit;
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string stale = kit.folder + ".voxbank-" + std::to_string(ended) + "-0.part";
    const std::string running = kit.folder + ".voxbank-" + std::to_string(getppid()) + "-0.part";
    const std::string foreign = kit.folder + ".voxbank-notapid.part";
    for (const std::string& name : {stale, running, foreign})
        WriteFile(name, PatternBytes(1000));
    // Ended, but its file is still locked by someone.
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string held = kit.folder + ".voxbank-" + std::to_string(gone) + "-1.part";
    WriteFile(held, PatternBytes(10));
    platform::BinaryFile holder;
    ASSERT_TRUE(holder.open(held, platform::BinaryFile::Mode::Read));
    ASSERT_TRUE(holder.lockExclusive(false));

    ASSERT_EQ(kit.Build(), 1) << MessageLog();
    EXPECT_FALSE(FileExists(stale));
    EXPECT_TRUE(FileExists(running));
    EXPECT_TRUE(FileExists(foreign));
    EXPECT_TRUE(FileExists(held));
}

namespace {

// A kit large enough that its build takes a while.
std::string LargeKit(const std::string& folder)
{
    std::string list;
    for (int voice = 0; voice < 8; ++voice) {
        WavSpec wav;
        wav.data = PatternBytes(2'000'000, static_cast<uint32_t>(voice + 1));
        const std::string path = folder + "s" + std::to_string(voice) + ".wav";
        WriteFile(path, MakeWav(wav));
        list += "[V" + std::to_string(voice) + "]\n1=16,44100,1,100,0,127,36,0,22676,0," + path + "\n";
    }
    WriteTextFile(folder + "kit.lst", list);
    return folder + "kit.lst";
}

} // namespace

TEST(Leftovers, TheHostRemovesItsStagingFileWhenStoppedBySignal)
{
    const std::string root = ScratchFolder();
    const std::string app = root + "app";
    ASSERT_EQ(RunCommand("cp -r " + Quote(std::string(VOXBANK_SOURCE_DIR) + "/examples/app") + " " + Quote(app) +
                         " && mkdir " + Quote(root + "out")),
              0);
    const std::string list = LargeKit(root);
    int stopped = 0;
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        pid_t child = fork();
        if (child == 0) {
            execl(VOXBANK_CLI_PATH, "voxbank", "--app-folder", app.c_str(), "build", (root + "out/x.dat").c_str(),
                  list.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Hidden(root + "out").empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        kill(child, signalNumber);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            platform::removeFile(root + "out/x.dat");
            continue; // the build was faster than the signal
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        EXPECT_EQ(ListFolder(root + "out"), std::vector<std::string>{});
        ++stopped;
    }
    EXPECT_GT(stopped, 0) << "every build ended before its signal";
}

TEST(Leftovers, AFileSizeLimitGivesAWriteErrorNotADeath)
{
    Kit kit;
    const std::string list = LargeKit(kit.folder);
    // The library on its own, with the signal's default action.
    EXPECT_EQ(InChild([&] {
                  signal(SIGXFSZ, SIG_DFL);
                  rlimit limit{1 << 20, 1 << 20};
                  setrlimit(RLIMIT_FSIZE, &limit);
                  return makeuservoice(kit.dat.c_str(), list.c_str());
              }),
              0);
    EXPECT_FALSE(FileExists(kit.dat));
    EXPECT_EQ(Hidden(kit.folder), "");
    // The host as well, through its exit status.
    std::string output;
    const int status = RunCommand("ulimit -f 1024; " + std::string(VOXBANK_CLI_PATH) + " --app-folder " +
                                      Quote(AppFolder()) + " build " + Quote(kit.dat) + " " + Quote(list),
                                  &output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_EQ(Hidden(kit.folder), "");
}
