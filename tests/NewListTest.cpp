// Voice lists written for a folder of WAV files: what each file becomes, and
// that the list builds.
#include "TestSupport.h"

#include "platform/MessageSink.h"
#include "voxbank.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/tools/NewList.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testing_support;

namespace {

void Collect(void* user, const char* text) { *static_cast<std::string*>(user) += text; }

std::vector<uint8_t> Wav(uint16_t channels, uint32_t rate, uint16_t bits, size_t bytes)
{
    WavSpec shape;
    shape.channels = channels;
    shape.sampleRate = rate;
    shape.bits = bits;
    shape.data = PatternBytes(bytes);
    return MakeWav(shape);
}

// The list's lines without its comments and blank lines.
std::vector<std::string> ListLines(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadFile(path);
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t byte : bytes) {
        if (byte != '\n') {
            line += static_cast<char>(byte);
            continue;
        }
        if (!line.empty() && line[0] != ';')
            lines.push_back(line);
        line.clear();
    }
    return lines;
}

// A copy of the bundled application folder, so that the command-line host can
// build.
std::string BundledAppFolder(const std::string& root)
{
    const std::string app = root + "app";
    const std::string source = VOXBANK_SOURCE_DIR;
    EXPECT_EQ(RunCommand("cp -r " + Quote(source + "/examples/app") + " " + Quote(app)), 0);
    return app;
}

// A folder with a short path, removed again.
struct ShortFolder {
    ShortFolder()
    {
        char pattern[] = "/tmp/nl-XXXXXX";
        if (mkdtemp(pattern))
            path = std::string(pattern) + "/";
    }
    ~ShortFolder()
    {
        if (!path.empty())
            RunCommand("rm -rf " + Quote(path));
    }
    ShortFolder(const ShortFolder&) = delete;
    ShortFolder& operator=(const ShortFolder&) = delete;
    std::string path;
};

std::string VoxbankCli(const std::string& app)
{
    return std::string(VOXBANK_CLI_PATH) + " --app-folder " + Quote(app) + " ";
}

} // namespace

TEST(NewList, NamesAndRootKeysFromFileNames)
{
    struct Case {
        const char* title;
        const char* name;
        int rootKey;
    };
    const Case cases[] = {
        {"tom-C3", "tom-C3", 48},
        {"pad_F#2 long", "pad_F#2 long", 42},
        {"bell-Bb4-loud", "bell-Bb4-loud", 70},
        {"kick", "kick", 60},
        {"hat_2", "hat_2", 60},
        {"[odd]=name;x", "_odd__name_x", 60},
        {"a-very-long-sample-name-beyond-the-width", "a-very-long-sample-name-beyond-t", 60},
        {"\xe9t\xe9", "_t_", 60},
        {"   ", "voice", 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VoiceListMaker::SafeName(c.title), c.name) << c.title;
        EXPECT_EQ(VoiceListMaker::RootKeyOf(c.title), c.rootKey) << c.title;
    }
}

TEST(NewList, LayersStereoUniqueNamesAndRefusedFiles)
{
    const std::string folder = ScratchFolder() + "samples/";
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(folder)), 0);
    WriteFile(folder + "snare_1.wav", Wav(1, 22050, 16, 400));
    WriteFile(folder + "snare_2.wav", Wav(1, 22050, 16, 600));
    WriteFile(folder + "Pad-Soft.wav", Wav(1, 48000, 8, 300));
    WriteFile(folder + "pad-hard.wav", Wav(1, 48000, 8, 300));
    WriteFile(folder + "Tom-C3.wav", Wav(1, 44100, 16, 200));
    WriteFile(folder + "tom-c3 .wav", Wav(1, 44100, 16, 200)); // the same voice name but for case and a blank
    WriteFile(folder + "wide.wav", Wav(2, 32000, 16, 800));
    WriteFile(folder + "broken.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'J', 'U', 'N', 'K'});
    WriteFile(folder + "notes.txt", {'x'});

    ClearMessages();
    std::string report;
    ASSERT_EQ(voxbankNewVoiceList(folder.c_str(), nullptr, 0, Collect, &report), 1) << MessageLog();
    const std::string list = folder.substr(0, folder.size() - 1) + "/samples.lst";
    const std::string& p = folder;
    const std::vector<std::string> expected = {
        "[Pad]",
        "1=8,48000,1,100,0,63,60,0,20833,300," + p + "Pad-Soft.wav",
        "2=8,48000,1,100,64,127,60,0,20833,300," + p + "pad-hard.wav",
        "[Tom-C3]",
        "1=16,44100,1,100,0,127,48,0,22675,200," + p + "Tom-C3.wav",
        "[snare]",
        "1=16,22050,1,100,0,63,60,0,45351,400," + p + "snare_1.wav",
        "2=16,22050,1,100,64,127,60,0,45351,600," + p + "snare_2.wav",
        "[tom-c3-2]",
        "1=16,44100,1,100,0,127,48,0,22675,200," + p + "tom-c3 .wav",
        "[wide]",
        "1=16,32000,2,100,0,127,60,0,31250,800," + p + "wide.wav",
    };
    EXPECT_EQ(ListLines(list), expected);
    // The refused file is named with the reader's own message, and counted.
    EXPECT_NE(MessageLog().find("broken.wav"), std::string::npos) << MessageLog();
    EXPECT_NE(report.find("5 voices, 8 samples from 7 WAV files; skipped 1"), std::string::npos) << report;
    EXPECT_NE(report.find("broken.wav"), std::string::npos) << report;
}

TEST(NewList, FolderWithoutUsableFilesWritesNothing)
{
    const std::string empty = ScratchFolder() + "empty";
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(empty)), 0);
    for (const std::string& folder : {empty, ScratchFolder() + "missing"}) {
        ClearMessages();
        std::string report;
        EXPECT_EQ(voxbankNewVoiceList(folder.c_str(), (folder + ".lst").c_str(), 1, Collect, &report), 0) << folder;
        EXPECT_FALSE(FileExists(folder + ".lst")) << folder;
        EXPECT_NE(report.find("\"written\": false"), std::string::npos) << report;
        EXPECT_FALSE(Messages().empty()) << folder;
    }
}

// The bundled kit, listed by new-list, builds and checks; listed again after
// the build, the halves the build split from its stereo file are left out.
TEST(NewList, BundledKitBuildsFromItsNewList)
{
    const std::string root = ScratchFolder();
    const std::string kit = root + "kit";
    const std::string app = root + "app";
    const std::string source = VOXBANK_SOURCE_DIR;
    ASSERT_EQ(RunCommand("cp -r " + Quote(source + "/examples/app") + " " + Quote(app) + " && mkdir -p " + Quote(kit) +
                         " && " + Quote(source + "/examples/make-kit.sh") + " " + Quote(kit)),
              0);
    const std::string cli = std::string(VOXBANK_CLI_PATH) + " --app-folder " + Quote(app) + " ";
    const std::string list = root + "new.lst";
    std::string output;
    ASSERT_EQ(RunCommand(cli + "new-list " + Quote(kit) + " --out " + Quote(list), &output), 0) << output;
    EXPECT_NE(output.find("5 voices, 7 samples from 6 WAV files; skipped 0"), std::string::npos) << output;
    ASSERT_EQ(RunCommand(cli + "build " + Quote(root + "kit.dat") + " " + Quote(list), &output), 0) << output;
    EXPECT_NE(output.find("5 voices, 7 samples"), std::string::npos) << output;
    EXPECT_EQ(RunCommand(cli + "check " + Quote(root + "kit.dat"), &output), 0) << output;

    const std::string json = root + "again.json";
    ASSERT_EQ(
        RunCommand(cli + "new-list --json " + Quote(kit) + " --out " + Quote(root + "again.lst") + " > " + Quote(json)),
        0);
    const std::string check =
        "import json; d = json.load(open(\"" + json +
        "\")); assert d[\"written\"] and d[\"voiceCount\"] == 5 and d[\"stereoHalvesLeftOut\"] == 2, d; "
        "kick = [v for v in d[\"voices\"] if v[\"name\"] == \"kick\"][0]; "
        "assert [(s[\"velLow\"], s[\"velHigh\"]) for s in kick[\"samples\"]] == [(0, 63), (64, 127)]";
    EXPECT_EQ(RunCommand("python3 -c " + Quote(check), &output), 0) << output;
    EXPECT_EQ(ReadFile(root + "again.lst"), ReadFile(list));
}

// What a build would refuse is left out with a reason, and what is written
// builds: names too long for the sample list, paths too long for it, names that
// differ only in case (the first in byte order is kept), and files the WAV
// reader refuses, whose reason is the reader's own message.
TEST(NewList, SkipsWhatABuildWouldRefuse)
{
    struct File {
        std::string name;
        uint16_t channels;      // 0: not a WAV file
        std::string skippedFor; // empty: listed
    };
    struct Case {
        const char* label;
        size_t pathWidth; // pad the folder so that "a.wav" has this many characters in its path; 0: no padding
        std::vector<File> files;
    };
    const std::string m59(59, 'm'), m60(60, 'm'), s57(57, 's'), s58(58, 's');
    const std::string kClash = "its name differs only in case from ";
    const Case cases[] = {
        {"case",
         0,
         {{"kick.wav", 1, kClash},
          {"Kick.wav", 1, kClash},
          {"KICK.wav", 1, ""},
          {"snare.wav", 1, kClash},
          {"Snare.wav", 2, ""}}},
        {"names",
         0,
         {{m59 + ".wav", 1, ""},
          {m60 + ".wav", 1, "its file name is longer than a build takes (63 characters with .wav)"},
          {s57 + ".wav", 2, ""},
          {s58 + ".wav", 2, "its file name is longer than a build takes (61 characters with .wav)"}}},
        {"paths",
         127,
         {{"a.wav", 1, ""},
          {"ab.wav", 1, "its path is longer than a build takes (127 characters)"},
          {"s.wav", 2, "its path is longer than a build takes (125 characters)"}}},
        {"reader", 0, {{"good.wav", 1, ""}, {"broken.wav", 0, "(the reader's message)"}}},
    };
    const std::string root = ScratchFolder();
    const std::string cli = VoxbankCli(BundledAppFolder(root));
    // The scratch folder's path alone would be too long for the name cases.
    ShortFolder shortRoot;
    ASSERT_FALSE(shortRoot.path.empty());
    for (const Case& c : cases) {
        std::string folder = shortRoot.path + c.label;
        if (c.pathWidth) {
            const size_t fixed = folder.size() + std::string("/a.wav").size();
            ASSERT_LT(fixed, c.pathWidth) << c.label;
            folder += std::string(c.pathWidth - fixed, 'p');
        }
        folder += "/";
        ASSERT_EQ(RunCommand("mkdir -p " + Quote(folder)), 0) << c.label;
        const std::vector<uint8_t> notWav = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'J', 'U', 'N', 'K'};
        for (const File& file : c.files)
            WriteFile(folder + file.name, file.channels ? Wav(file.channels, 22050, 16, 400) : notWav);
        ClearMessages();
        std::string report;
        const std::string list = root + c.label + ".lst";
        ASSERT_EQ(voxbankNewVoiceList(folder.c_str(), list.c_str(), 1, Collect, &report), 1) << c.label << MessageLog();
        const std::vector<std::string> messages = MessageTexts();
        // The sink in place before the call has it again.
        platform::showMessageBox("test", "after new-list", platform::kBoxPlain);
        EXPECT_EQ(MessageTexts().size(), messages.size() + 1) << c.label;

        std::string lines;
        for (const std::string& line : ListLines(list))
            lines += line + "\n";
        size_t skipped = 0;
        for (const File& file : c.files) {
            const std::string path = folder + file.name;
            const bool listed = lines.find("," + path + "\n") != std::string::npos;
            EXPECT_EQ(listed, file.skippedFor.empty()) << c.label << ": " << file.name << "\n" << lines;
            if (file.skippedFor.empty())
                continue;
            ++skipped;
            std::string reason = file.skippedFor;
            if (reason == kClash) {
                std::string kept;
                for (const File& other : c.files)
                    if (other.skippedFor.empty() && EqualsNoCase(other.name, file.name))
                        kept = other.name;
                reason += folder + kept + ", which is kept";
            } else if (!file.channels) {
                // Exactly what went to the message sink for that file.
                reason.clear();
                for (const std::string& text : messages)
                    if (text.find(path) != std::string::npos)
                        reason = text;
                ASSERT_FALSE(reason.empty()) << MessageLog();
            }
            EXPECT_NE(report.find("{\"path\": \"" + path + "\", \"reason\": \"" + reason + "\"}"), std::string::npos)
                << c.label << ": " << file.name << "\n"
                << report;
            // The warning on the message sink names the file too.
            bool named = false;
            for (const std::string& text : messages)
                named = named || text.find(path) != std::string::npos;
            EXPECT_TRUE(named) << c.label << ": " << file.name << "\n" << MessageLog();
        }
        EXPECT_NE(report.find("\"skippedCount\": " + std::to_string(skipped) + ","), std::string::npos) << report;

        std::string output;
        EXPECT_EQ(RunCommand(cli + "build " + Quote(root + c.label + ".dat") + " " + Quote(list), &output), 0)
            << c.label << ": " << output;
    }
}

// From the command line: a folder with a name too long for a build and a
// case clash gives a list that builds, and stderr says what was left out.
TEST(NewList, CommandLineListOfAnAwkwardFolderBuilds)
{
    const std::string root = ScratchFolder();
    const std::string cli = VoxbankCli(BundledAppFolder(root));
    const std::string folder = root + "awkward/";
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(folder)), 0);
    WriteFile(folder + "Tom-C3.wav", Wav(1, 44100, 16, 200));
    WriteFile(folder + "tom-c3.wav", Wav(1, 44100, 16, 200));
    WriteFile(folder + std::string(60, 'x') + ".wav", Wav(1, 44100, 16, 200));
    WriteFile(folder + "hat.wav", Wav(1, 22050, 8, 100));
    const std::string list = root + "awkward.lst";
    std::string output;
    ASSERT_EQ(RunCommand(cli + "new-list " + Quote(folder) + " --out " + Quote(list) + " 2>&1", &output), 0) << output;
    EXPECT_NE(output.find("2 voices, 2 samples from 2 WAV files; skipped 2"), std::string::npos) << output;
    EXPECT_NE(output.find("Left out of the voice list, its name differs only in case from " + folder +
                          "Tom-C3.wav, which is kept: " + folder + "tom-c3.wav"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Left out of the voice list, its file name is longer than a build takes"), std::string::npos)
        << output;
    ASSERT_EQ(RunCommand(cli + "build " + Quote(root + "awkward.dat") + " " + Quote(list), &output), 0) << output;
    EXPECT_NE(output.find("2 voices, 2 samples"), std::string::npos) << output;
}
