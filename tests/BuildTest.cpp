// Whole builds through the command-line host: voice list and WAV files in,
// data file out, checked, laid out as the instrument reads it, and opened
// again into the same samples.
#include "TestSupport.h"

#include "voxbank/common/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace testing_support;

namespace {

// The body of the first "data" chunk of a WAV file.
std::vector<uint8_t> DataOf(const std::vector<uint8_t>& wav)
{
    for (size_t at = 12; at + 8 <= wav.size();) {
        uint32_t size = LoadU32(&wav[at + 4]);
        if (std::memcmp(&wav[at], "data", 4) == 0)
            return std::vector<uint8_t>(wav.begin() + static_cast<long>(at + 8),
                                        wav.begin() + static_cast<long>(std::min<size_t>(at + 8 + size, wav.size())));
        at += 8 + size + (size & 1);
    }
    return {};
}

class Build : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ScratchFolder();
        app = root + "app";
        kit = root + "kit/";
        ASSERT_EQ(RunCommand("cp -r " + Quote(std::string(VOXBANK_SOURCE_DIR) + "/examples/app") + " " + Quote(app) +
                             " && mkdir -p " + Quote(kit)),
                  0);
        out = root + "out.dat";
    }

    std::string Sample(const std::string& name, uint16_t bits, std::vector<uint8_t> data, uint16_t channels = 1)
    {
        WavSpec wavShape;
        wavShape.bits = bits;
        wavShape.channels = channels;
        wavShape.sampleRate = 22050;
        wavShape.data = std::move(data);
        WriteFile(kit + name, MakeWav(wavShape));
        return kit + name;
    }

    static std::string Line(int key, const std::string& path, int channels = 1, int velLow = 0, int velHi = 127)
    {
        return std::to_string(key) + "=16,44100," + std::to_string(channels) + ",100," + std::to_string(velLow) + "," +
               std::to_string(velHi) + ",60,0,0,0," + path + "\n";
    }

    int Run(const std::string& command, const std::string& args, std::string* output = nullptr)
    {
        std::string text;
        int status = RunCommand(
            std::string(VOXBANK_CLI_PATH) + " --app-folder " + Quote(app) + " " + command + " " + args, &text);
        if (output)
            *output = text;
        log += text;
        return status;
    }

    // Builds the list and checks the result; returns the sound bank.
    std::vector<uint8_t> BuildAndCheck(const std::string& list)
    {
        WriteTextFile(root + "kit.lst", list);
        EXPECT_EQ(Run("build", Quote(out) + " " + Quote(root + "kit.lst")), 0) << log;
        EXPECT_EQ(Run("check", Quote(out)), 0) << log;
        EXPECT_FALSE(FileExists(app + "/TempFolder"));
        EXPECT_FALSE(FileExists(app + "/TempFolder.lock"));
        std::vector<uint8_t> file = ReadFile(out);
        if (file.size() < 256 + 66)
            return {};
        uint32_t bankOffset = LoadU32(&file[256 + 58]);
        uint32_t configureOffset = LoadU32(&file[256 + 62]);
        EXPECT_EQ(bankOffset, 131072u);
        if (configureOffset < bankOffset || 256 + configureOffset > file.size())
            return {};
        return std::vector<uint8_t>(file.begin() + 256 + bankOffset, file.begin() + 256 + configureOffset);
    }

    // Opens the data file and compares each extracted sample with its source.
    void ExpectOpenGivesBack(const std::map<std::string, std::string>& sources)
    {
        ASSERT_EQ(Run("open", Quote(out)), 0) << log;
        for (const auto& [name, path] : sources)
            EXPECT_EQ(DataOf(ReadFile(app + "/Samples/" + name)), DataOf(ReadFile(path))) << name;
    }

    std::string root, app, kit, out, log;
};

uint32_t Address(const std::vector<uint8_t>& bank, size_t at)
{
    return static_cast<uint32_t>(LoadU16(&bank[at])) << 16 | LoadU16(&bank[at + 2]);
}

// Instrument data of instrument i of a bank with one group: its address
// stands in the drum-set block.
size_t InstrumentOf(const std::vector<uint8_t>& bank, size_t i)
{
    size_t block = 2 * (LoadU32(&bank[286]) - 0x810000u);
    return 2 * (LoadU32(&bank[block + 2 + 4 * i]) - 0x810000u);
}

TEST_F(Build, OneVoice)
{
    std::vector<uint8_t> data = PatternBytes(10000);
    std::string kick = Sample("kick.wav", 16, data);
    std::vector<uint8_t> bank = BuildAndCheck("[Kick]\n" + Line(1, kick, 1, 1, 126));
    ASSERT_EQ(bank.size(), 10654u) << log;
    EXPECT_EQ(LoadU32(&bank[0]), 278u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bank[4])), "SoundBank");
    EXPECT_EQ(std::vector<uint8_t>(bank.begin() + 284, bank.begin() + 292),
              (std::vector<uint8_t>{0x5E, 0, 0x12, 0x01, 0x81, 0, 0x88, 0x88}));
    EXPECT_EQ(
        std::vector<uint8_t>(bank.begin() + 548, bank.begin() + 562),
        (std::vector<uint8_t>{0x16, 0x15, 0x16, 0x01, 0x81, 0, 0x88, 0x88, 0x80, 1, 0xFF, 126 | 0x80, 0x19, 0x01}));
    EXPECT_EQ(Address(bank, 562 + 4), 0x08101470u);
    EXPECT_EQ(Address(bank, 562 + 8), 0x08114CE0u);
    EXPECT_EQ(Address(bank, 562 + 12), 0x08114CE0u);
    EXPECT_EQ(LoadU16(&bank[562 + 42]), 0xF802) << "tuning of the WAV file's 22050, not the list's 44100";
    EXPECT_EQ(std::vector<uint8_t>(bank.begin() + 654, bank.end()), data);
    ExpectOpenGivesBack({{"kick.wav", kick}});
}

TEST_F(Build, EightyNineVoicesMakeTwoGroups)
{
    std::string list;
    std::vector<uint8_t> pool;
    for (int i = 0; i < 89; ++i) {
        std::vector<uint8_t> data = PatternBytes(40, static_cast<uint32_t>(i + 1));
        list += "[v" + std::to_string(i) + "]\n" + Line(1, Sample("s" + std::to_string(i) + ".wav", 16, data));
        pool.insert(pool.end(), data.begin(), data.end());
    }
    std::vector<uint8_t> bank = BuildAndCheck(list);
    size_t table = 542 + 10 * 2 + 4 * 89;
    ASSERT_EQ(bank.size(), table + 89 * 98 + pool.size()) << log;
    EXPECT_EQ(LoadU32(&bank[0]) * 2, table);
    EXPECT_EQ(LoadU16(&bank[284]), 94);
    EXPECT_EQ(LoadU16(&bank[290]), 95);
    size_t first = 2 * (LoadU32(&bank[286]) - 0x810000u), second = 2 * (LoadU32(&bank[292]) - 0x810000u);
    EXPECT_EQ(LoadU16(&bank[first]), 0x156D) << "notes 21 to 108";
    EXPECT_EQ(LoadU16(&bank[second]), 0x1516) << "note 21 alone";
    EXPECT_EQ(LoadU16(&bank[second - 2]), 0x8888);
    EXPECT_EQ(std::vector<uint8_t>(bank.end() - static_cast<long>(pool.size()), bank.end()), pool);
    // The only voice of group 2 plays the last sample.
    size_t instrument = 2 * (LoadU32(&bank[second + 2]) - 0x810000u);
    EXPECT_EQ(Address(bank, instrument + 6 + 4) / 16 - 0x810000u, (bank.size() - 40) / 2);
}

TEST_F(Build, StereoSharedAndPairedSamples)
{
    std::vector<uint8_t> stereo;
    for (int frame = 0; frame < 500; ++frame)
        for (uint8_t byte : {uint8_t(frame), uint8_t(1), uint8_t(frame * 3), uint8_t(2)})
            stereo.push_back(byte);
    std::string snare = Sample("snare.wav", 16, stereo, 2);
    std::string kick = Sample("kick.wav", 16, PatternBytes(3000, 5));
    std::string hat = Sample("hat.wav", 8, PatternBytes(1000, 6));
    std::string rim = Sample("rim.wav", 8, PatternBytes(800, 7));
    std::vector<uint8_t> bank = BuildAndCheck("[Snare]\n" + Line(1, snare, 2) + "[Kick]\n" + Line(1, kick) + "[Hat]\n" +
                                              Line(1, hat) + "[Rim]\n" + Line(1, rim) + "[Kick2]\n" +
                                              Line(1, kick, 1, 0, 60) + Line(2, hat, 1, 61, 127));
    ASSERT_FALSE(bank.empty()) << log;
    size_t table = 542 + 10 + 4 * 5;
    size_t instruments = 7 * 98; // one split and one block per sample: snare 2, kick, hat, rim, kick2 2
    // Pool: both snare halves, the kick once, the hat with the rim in its low bytes.
    size_t pool = table + instruments;
    ASSERT_EQ(bank.size(), pool + 1000 + 1000 + 3000 + 2000);

    size_t snareData = InstrumentOf(bank, 0);
    EXPECT_EQ(LoadU16(&bank[snareData + 12 + 62]), 0x7F00) << "left half";
    EXPECT_EQ(LoadU16(&bank[snareData + 12 + 92 + 62]), 0x007F) << "right half";
    uint32_t kickStart = Address(bank, InstrumentOf(bank, 1) + 6 + 4);
    EXPECT_EQ(Address(bank, InstrumentOf(bank, 4) + 12 + 4), kickStart) << "the kick is stored once";
    uint32_t hatStart = Address(bank, InstrumentOf(bank, 2) + 6 + 4);
    uint32_t rimStart = Address(bank, InstrumentOf(bank, 3) + 6 + 4);
    EXPECT_EQ(hatStart & 0xF, 8u);
    EXPECT_EQ(rimStart & 0xF, 4u);
    EXPECT_EQ(hatStart >> 4, rimStart >> 4);
    EXPECT_EQ(Address(bank, InstrumentOf(bank, 4) + 12 + 92 + 4), hatStart);
    EXPECT_EQ(2 * ((hatStart >> 4) - 0x810000u), pool + 5000);

    ExpectOpenGivesBack({{"snare_l.wav", kit + "snare_l.wav"},
                         {"snare_r.wav", kit + "snare_r.wav"},
                         {"kick.wav", kick},
                         {"hat.wav", hat},
                         {"rim.wav", rim}});
}

TEST_F(Build, FailuresLeaveNoWorkFolderAndNoDataFile)
{
    std::string a = Sample("a.wav", 16, PatternBytes(100));
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(kit + "other")), 0);
    std::string b = Sample("other/b.wav", 16, PatternBytes(100));
    // Two files whose names differ only in case are two samples, and the
    // sample list keeps one record per name without regard to case.
    std::string upper = Sample("Kick.wav", 16, PatternBytes(100));
    std::string lower = Sample("kick.wav", 16, PatternBytes(300));
    std::string many;
    for (int i = 0; i < 529; ++i)
        many += "[v" + std::to_string(i) + "]\n" + Line(1, a);
    struct Case {
        const char* what;
        std::string list;
        std::string message;
    };
    std::vector<Case> cases{
        {"missing sample", "[Kick]\n" + Line(1, kit + "missing.wav"),
         "The sample file is not exist: " + kit + "missing.wav"},
        {"samples in two folders", "[Kick]\n" + Line(1, a) + Line(2, b), "The samples must be together: Kick"},
        {"empty voice", "[Kick]\n" + Line(1, a) + "[Empty]\n", "Not find samples in this instrument: Empty"},
        {"529 voices", many, "The number of user voice is out of range."},
        {"names that differ only in case", "[Kick]\n" + Line(1, upper) + "[Soft]\n" + Line(1, lower),
         "Two sample files have names that differ only in case: " + upper + " and " + lower},
    };
    for (const Case& c : cases) {
        WriteTextFile(root + "kit.lst", c.list);
        std::string output;
        EXPECT_NE(Run("build", Quote(out) + " " + Quote(root + "kit.lst"), &output), 0) << c.what;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.what << ":\n" << output;
        EXPECT_FALSE(FileExists(out)) << c.what;
        EXPECT_FALSE(FileExists(app + "/TempFolder")) << c.what;
        EXPECT_FALSE(FileExists(app + "/TempFolder.lock")) << c.what;
        std::string listing;
        RunCommand("ls -A " + Quote(root), &listing);
        EXPECT_EQ(listing, "app\nkit\nkit.lst\n") << c.what << ": no partial file beside the target";
    }
}

} // namespace

TEST_F(Build, RelativeSamplePathsNameFilesBesideTheList)
{
    ASSERT_EQ(RunCommand("cd " + Quote(root) + " && mkdir -p kit/sub other elsewhere here relative absolute"), 0);
    Sample("kick.wav", 16, PatternBytes(3000, 1));
    Sample("sub/snare.wav", 16, PatternBytes(2000, 2));
    WavSpec hat;
    hat.bits = 8;
    hat.data = PatternBytes(900, 3);
    WriteFile(root + "other/hat.wav", MakeWav(hat));
    WriteTextFile(kit + "kit.lst", "[Kick]\n" + Line(1, "kick.wav") + "[Snare]\n" + Line(1, " ./sub/snare.wav ") +
                                       "[Hat]\n" + Line(1, "../other/hat.wav"));
    auto buildFrom = [&](const std::string& folder, const std::string& list, const std::string& target) {
        std::string output;
        int status = RunCommand("cd " + Quote(folder) + " && " + VOXBANK_CLI_PATH + " --app-folder " + Quote(app) +
                                    " build " + Quote(target) + " " + Quote(list),
                                &output);
        log += output;
        return status;
    };
    // From the list's own folder the paths are read as they always were.
    // The data file carries its own name, so each build has a folder.
    ASSERT_EQ(buildFrom(kit, "kit.lst", root + "here/kit.dat"), 0) << log;
    ASSERT_EQ(buildFrom(root + "elsewhere", "../kit/kit.lst", root + "relative/kit.dat"), 0) << log;
    ASSERT_EQ(buildFrom("/", kit + "kit.lst", root + "absolute/kit.dat"), 0) << log;
    const std::vector<uint8_t> here = ReadFile(root + "here/kit.dat");
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(ReadFile(root + "relative/kit.dat"), here);
    EXPECT_EQ(ReadFile(root + "absolute/kit.dat"), here);
    out = root + "relative/kit.dat";
    ExpectOpenGivesBack(
        {{"kick.wav", kit + "kick.wav"}, {"snare.wav", kit + "sub/snare.wav"}, {"hat.wav", root + "other/hat.wav"}});

    // A missing sample is named where it was looked for.
    WriteTextFile(kit + "kit.lst", "[Kick]\n" + Line(1, "gone.wav"));
    log.clear();
    EXPECT_NE(buildFrom(root + "elsewhere", "../kit/kit.lst", root + "missing.dat"), 0);
    EXPECT_NE(log.find("The sample file is not exist: ../kit/gone.wav\nLooked for " + kit +
                       "gone.wav (beside the voice list)"),
              std::string::npos)
        << log;
    log.clear();
    EXPECT_NE(buildFrom("/", kit + "kit.lst", root + "missing.dat"), 0);
    EXPECT_NE(log.find("The sample file is not exist: " + kit + "gone.wav\n"), std::string::npos) << log;
}

namespace {

// Runs script with a private mount table when the system allows one (root
// ignores permission bits, so a read-only folder needs a read-only mount);
// the mounts end with the script. 77: no private mount table here.
int RunInOwnMounts(const std::string& scratch, const std::string& script, std::string* output)
{
    if (RunCommand("unshare --mount true") != 0)
        return 77;
    WriteTextFile(scratch + "script.sh", "set -e\n" + script);
    return RunCommand("unshare --mount sh " + Quote(scratch + "script.sh"), output);
}

std::string ReadOnlyMount(const std::string& folder)
{
    return "mount --bind " + Quote(folder) + " " + Quote(folder) + "\nmount -o remount,bind,ro " + Quote(folder) + " " +
           Quote(folder) + "\n";
}

} // namespace

TEST_F(Build, StereoHalvesOfAReadOnlyFolderGoToTheApplicationFolder)
{
    std::vector<uint8_t> stereo;
    for (int frame = 0; frame < 700; ++frame)
        for (uint8_t byte : {uint8_t(frame), uint8_t(9), uint8_t(frame * 5), uint8_t(3)})
            stereo.push_back(byte);
    Sample("snare.wav", 16, stereo, 2);
    Sample("kick.wav", 16, PatternBytes(2000, 4));
    WriteTextFile(kit + "kit.lst", "[Snare]\n" + Line(1, "snare.wav", 2) + "[Kick]\n" + Line(1, "kick.wav"));
    ASSERT_EQ(RunCommand("cd " + Quote(root) + " && mkdir ro rw && cp -r kit copy"), 0);
    // The halves' paths must fit the build's sample list, so the
    // application folder has a short one here.
    app = AppFolder() + "app";
    ASSERT_EQ(RunCommand("cp -r " + Quote(root + "app") + " " + Quote(app)), 0);
    const std::string cli = std::string(VOXBANK_CLI_PATH) + " --app-folder " + Quote(app);

    ASSERT_EQ(Run("build", Quote(root + "rw/kit.dat") + " " + Quote(root + "copy/kit.lst")), 0) << log;
    std::string output;
    const std::vector<std::string> before = ListFolder(kit);
    int status = RunInOwnMounts(root,
                                ReadOnlyMount(kit) + "touch " + Quote(kit + "probe") + " && exit 3 || true\n" + cli +
                                    " build " + Quote(root + "ro/kit.dat") + " " + Quote(kit + "kit.lst"),
                                &output);
    if (status == 77)
        GTEST_SKIP() << "no private mount table for a read-only folder";
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(ListFolder(kit), before) << "nothing written into the read-only folder";
    EXPECT_EQ(ReadFile(root + "ro/kit.dat"), ReadFile(root + "rw/kit.dat"));

    std::vector<std::string> halvesFolders = ListFolder(app + "/StereoHalves");
    ASSERT_EQ(halvesFolders.size(), 1u);
    EXPECT_TRUE(halvesFolders[0].starts_with("kit-")) << halvesFolders[0];
    const std::string halves = app + "/StereoHalves/" + halvesFolders[0] + "/";
    EXPECT_EQ(ListFolder(halves), (std::vector<std::string>{"snare_l.wav", "snare_r.wav"}));
    EXPECT_EQ(ReadFile(halves + "snare_l.wav"), ReadFile(root + "copy/snare_l.wav"));
    EXPECT_EQ(ReadFile(halves + "snare_r.wav"), ReadFile(root + "copy/snare_r.wav"));
    out = root + "ro/kit.dat";
    ExpectOpenGivesBack({{"snare_l.wav", root + "copy/snare_l.wav"}, {"snare_r.wav", root + "copy/snare_r.wav"}});
}

TEST_F(Build, AStereoHalfThatCannotBeWrittenIsNamedWithTheReason)
{
    // A folder with room for the stereo file but not for its halves.
    std::vector<uint8_t> stereo = PatternBytes(200 * 1024, 8);
    Sample("big.wav", 16, stereo, 2);
    const std::string full = root + "full/";
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(full)), 0);
    WriteTextFile(root + "kit.lst", "[Big]\n" + Line(1, full + "big.wav", 2));
    std::string output;
    int status = RunInOwnMounts(root,
                                "mount -t tmpfs -o size=256k tmpfs " + Quote(full) + "\ncp " + Quote(kit + "big.wav") +
                                    " " + Quote(full) + "\n" + std::string(VOXBANK_CLI_PATH) + " --app-folder " +
                                    Quote(app) + " build " + Quote(out) + " " + Quote(root + "kit.lst") +
                                    " || echo \"status $?\"; ls -A " + Quote(full) + "\n",
                                &output);
    if (status == 77)
        GTEST_SKIP() << "no private mount table for a small file system";
    ASSERT_EQ(status, 0) << output;
    // Which half runs out of room depends on how the file system counts.
    const bool left = output.find("Create left channel file failed: " + full + "big.wav\n" + full +
                                  "big_l.wav: No space left on device") != std::string::npos;
    const bool right = output.find("Create right channel file failed: " + full + "big.wav\n" + full +
                                   "big_r.wav: No space left on device") != std::string::npos;
    EXPECT_TRUE(left || right) << output;
    EXPECT_NE(output.find("Split stereo sample file failed: " + full + "big.wav"), std::string::npos) << output;
    EXPECT_NE(output.find("status 1"), std::string::npos) << output;
    EXPECT_TRUE(output.ends_with("big.wav\n")) << "no half and no staging file left: " << output;
    EXPECT_FALSE(FileExists(out));
}
