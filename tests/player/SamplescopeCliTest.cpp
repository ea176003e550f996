// The samplescope host as a user runs it, with the null and capture outputs.
#include "TestSupport.h"

#include "player/WavePlay.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// stdin from /dev/null: a test started from a terminal must not hand its
// keyboard to the host.
int Samplescope(const std::string& args, std::string* output)
{
    return RunCommand(std::string(SAMPLESCOPE_CLI_PATH) + " " + args + " < /dev/null", output);
}

bool Shows(const std::string& output, const std::string& text) { return output.find(text) != std::string::npos; }

std::string WriteWav(const std::string& name, const WavSpec& shape)
{
    std::string path = ScratchFolder() + name;
    WriteFile(path, MakeWav(shape));
    return path;
}

WavSpec Sample(uint16_t channels, uint16_t bits, uint32_t rate, size_t dataSize)
{
    WavSpec shape;
    shape.channels = channels;
    shape.bits = bits;
    shape.sampleRate = rate;
    shape.data = PatternBytes(dataSize);
    return shape;
}

std::vector<uint8_t> DataChunkOf(const std::string& path)
{
    for (const ChunkBytes& chunk : SplitChunks(ReadFile(path)))
        if (chunk.id == "data")
            return chunk.body;
    return {};
}

uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
           bytes[at + 3];
}

void ExpectPng(const std::string& path, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> png = ReadFile(path);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(png.size(), 33u) << path;
    EXPECT_TRUE(std::equal(signature, signature + 8, png.begin())) << path;
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(BigEndian32(png, 16), width);
    EXPECT_EQ(BigEndian32(png, 20), height);
}

} // namespace

TEST(SamplescopeCli, HelpVersionAndUsage)
{
    struct Case {
        const char* args;
        int status;
        const char* shows;
    };
    const Case cases[] = {
        {"--help", 0, "usage: samplescope"},
        {"play x.wav --help", 0, "--snapshot OUT.png"},
        {"render --help", 0, "usage: samplescope render "},
        {"--version", 0, "samplescope 1.0.0"},
        {"", 2, "error: no command given (usage: samplescope "},
        {"frobnicate", 2, "error: unknown command \"frobnicate\" (usage: samplescope "},
        {"play", 2, "error: samplescope play takes FILE.wav [OPTIONS] (samplescope play --help for more)\n"},
        {"check a.wav b.wav", 2, "error: samplescope check takes FILE.wav [--json]"},
        {"render only-one.wav", 2, "error: samplescope render takes FILE.wav OUT.png [OPTIONS]"},
        {"play x.wav --volume 256", 2, "error: --volume needs a number from 0 to 255 (usage: samplescope play "},
        {"play x.wav --volume", 2, "error: --volume needs N"},
        {"render a.wav b.png --size 0x10", 2, "error: --size needs WIDTHxHEIGHT"},
        {"play x.wav --snapshot a.png --device 0", 2, "cannot be combined with --device or --position"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(Samplescope(c.args, &output), c.status) << c.args;
        EXPECT_TRUE(Shows(output, c.shows)) << c.args << "\n" << output;
        if (c.status == 2) {
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << c.args << "\n" << output;
        }
    }
}

// The text report against the reader's own values, the JSON one field by
// field, and the block count at the edges of one block.
TEST(SamplescopeCli, CheckReportsFormatDataBlocksTuningAndLoop)
{
    WavSpec shape = Sample(2, 16, 22050, 10000);
    shape.withSmpl = true;
    shape.unityNote = 48;
    shape.samplePeriod = 45351;
    shape.loops = {{10, 20}, {100, 2000}};
    std::string path = WriteWav("tuned.wav", shape);
    CWavePlay reader;
    ASSERT_EQ(reader.Open(path, 0), 1);
    int coarse = 0, fine = 0;
    reader.GetCTuneFTune(coarse, fine);

    std::string output;
    ASSERT_EQ(Samplescope("check " + path, &output), 0) << output;
    for (const std::string& line :
         {path + ": valid", std::string("PCM (tag 1), 2 channels, 22050 Hz, 16 bits, block align 4, 88200 bytes/s"),
          std::string("10000 bytes in 3 blocks"), "coarse " + std::to_string(coarse) + ", fine " + std::to_string(fine),
          std::string("last loop:  start 100, end 2000")})
        EXPECT_TRUE(Shows(output, line)) << line << "\n" << output;

    ASSERT_EQ(Samplescope("check --json " + path, &output), 0) << output;
    for (const std::string& field :
         {std::string("\"format\": {\"tag\": 1, \"channels\": 2, \"sampleRate\": 22050, \"bitsPerSample\": 16, "
                      "\"blockAlign\": 4, \"bytesPerSecond\": 88200}"),
          std::string("\"dataSize\": 10000"), std::string("\"blocks\": 3"),
          "\"tuning\": {\"coarse\": " + std::to_string(coarse) + ", \"fine\": " + std::to_string(fine) + "}",
          std::string("\"lastLoop\": {\"start\": 100, \"end\": 2000}"),
          "\"path\": \"" + path + "\",\n  \"valid\": true,", std::string("\"messages\": []\n}\n")})
        EXPECT_TRUE(Shows(output, field)) << field << "\n" << output;

    const std::pair<size_t, int> blockCases[] = {{1, 1}, {4096, 1}, {4097, 2}, {8192, 2}, {8193, 3}};
    for (const auto& [size, blocks] : blockCases) {
        std::string file = WriteWav("size" + std::to_string(size) + ".wav", Sample(1, 8, 8000, size));
        ASSERT_EQ(Samplescope("check " + file + " --json", &output), 0) << output;
        EXPECT_TRUE(Shows(output, "\"blocks\": " + std::to_string(blocks) + ",")) << size << "\n" << output;
    }
    // Near 4 GiB (sparse files): the rounding up must not wrap.
    const std::pair<uint32_t, int> largeCases[] = {
        {0xFFFFE000u, 1048574}, {0xFFFFF001u, 1048576}, {0xFFFFFFD0u, 1048576}};
    for (const auto& [size, blocks] : largeCases) {
        std::string file = ScratchFolder() + "large" + std::to_string(size) + ".wav";
        ASSERT_TRUE(WriteSparseWav(file, 1, 16, size));
        ASSERT_EQ(Samplescope("check " + file + " --json", &output), 0) << output;
        EXPECT_TRUE(Shows(output, "\"blocks\": " + std::to_string(blocks) + ",")) << size << "\n" << output;
        ASSERT_EQ(Samplescope("check " + file, &output), 0) << output;
        EXPECT_TRUE(Shows(output, std::to_string(size) + " bytes in " + std::to_string(blocks) + " blocks")) << output;
    }
}

TEST(SamplescopeCli, FilesThatCannotBePlayedGiveTheReasonAndStatusOne)
{
    std::string garbage = ScratchFolder() + "garbage.wav";
    WriteTextFile(garbage, "this is not a RIFF file at all");
    std::string wide = WriteWav("wide.wav", Sample(1, 24, 44100, 300));
    std::string good = WriteWav("good.wav", Sample(1, 8, 8000, 100));
    std::string missing = ScratchFolder() + "missing.wav";
    struct Case {
        std::string args;
        std::string shows;
    };
    const Case cases[] = {
        {"check " + garbage, "It is not a wave format file: " + garbage},
        {"play " + garbage + " --output null:0", "It is not a wave format file: " + garbage},
        {"check " + wide, "The bits per sample must be 8 or 16: " + wide},
        {"render " + wide + " " + ScratchFolder() + "wide.png", "The bits per sample must be 8 or 16: " + wide},
        {"check " + missing, "error: cannot open " + missing},
        {"play " + missing + " --output null:0", "error: cannot open " + missing},
        {"play " + good + " --output nowhere:at-all", "nowhere"},
        {"devices --output null:fast", "null:fast"},
        {"play " + good + " --output alsa:samplescope_no_such_device",
         "error: waveOutOpen failed\n"
         "cannot open ALSA device \"samplescope_no_such_device\": No such file or directory\n"
         "  no output could be opened; `samplescope devices` lists the devices"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(Samplescope(c.args, &output), 1) << c.args << "\n" << output;
        EXPECT_TRUE(Shows(output, c.shows)) << c.args << "\n" << output;
    }
    EXPECT_FALSE(FileExists(ScratchFolder() + "wide.png"));
}

// A refused file still gives one object on stdout: its path, valid false and
// the messages with their box types.
TEST(SamplescopeCli, CheckAsJsonOfARefusedFileGivesThePathAndTheMessages)
{
    std::string garbage = ScratchFolder() + "garbage.wav";
    WriteTextFile(garbage, "this is not a RIFF file at all");
    std::string missing = ScratchFolder() + "missing.wav";
    std::string folder = ScratchFolder() + "folder.wav";
    RunCommand("mkdir -p " + folder);
    const std::pair<std::string, std::string> cases[] = {
        {garbage, "{\"boxType\": 64, \"text\": \"It is not a wave format file: " + garbage + "\"}"},
        {missing, "{\"boxType\": 16, \"text\": \"cannot open " + missing + ": No such file or directory\"}"},
        {folder, "{\"boxType\": 16, \"text\": \"" + folder + " is a folder, not a WAV file\"}"},
    };
    for (const auto& [path, message] : cases) {
        std::string json;
        EXPECT_EQ(RunCommand("{ " + std::string(SAMPLESCOPE_CLI_PATH) + " check --json " + path +
                                 " </dev/null 2>/dev/null; }",
                             &json),
                  1)
            << path;
        EXPECT_EQ(json, "{\n  \"path\": \"" + path + "\",\n  \"valid\": false,\n  \"messages\": [\n    " + message +
                            "\n  ]\n}\n")
            << path;
    }
}

// What reaches the capture is the data as the engine scales it: unchanged
// for 8 bits at the default volume, (s * v + 128) >> 7 for 16 bits; the
// last block of each file is a partial one.
TEST(SamplescopeCli, PlayThroughTheCaptureWritesTheScaledData)
{
    std::string byteFile = WriteWav("bytes.wav", Sample(1, 8, 11025, 10001));
    std::string capture8 = ScratchFolder() + "capture8.wav";
    std::string output;
    ASSERT_EQ(Samplescope("play " + byteFile + " --output wav:" + capture8, &output), 0) << output;
    EXPECT_EQ(DataChunkOf(capture8), PatternBytes(10001));

    std::string wordFile = WriteWav("words.wav", Sample(2, 16, 44100, 9000));
    std::string capture16 = ScratchFolder() + "capture16.wav";
    ASSERT_EQ(Samplescope("play " + wordFile + " --volume 255 --output wav:" + capture16, &output), 0) << output;
    std::vector<uint8_t> expected = PatternBytes(9000);
    for (size_t i = 0; i + 1 < expected.size(); i += 2) {
        int sample = static_cast<int16_t>(expected[i] | (expected[i + 1] << 8));
        int scaled = std::clamp((sample * 255 + 128) >> 7, -32768, 32767);
        expected[i] = static_cast<uint8_t>(scaled);
        expected[i + 1] = static_cast<uint8_t>(scaled >> 8);
    }
    EXPECT_EQ(DataChunkOf(capture16), expected);
}

// Ctrl-C during a play: the host says so, fails, and keeps what was heard
// until then. The signal goes in once the capture is open, so that the
// host's handler is surely in place.
TEST(SamplescopeCli, AnInterruptedPlaySaysSoAndSavesWhatWasHeard)
{
    const std::vector<uint8_t> data = PatternBytes(11025 * 10);
    WavSpec shape = Sample(1, 8, 11025, 0);
    shape.data = data;
    const std::string file = WriteWav("long.wav", shape);
    const std::string folder = ScratchFolder() + "heard/";
    ASSERT_EQ(RunCommand("mkdir -p " + folder), 0);
    const std::string capture = folder + "heard.wav";
    std::string output;
    const int status = RunCommand(
        "(" + std::string(SAMPLESCOPE_CLI_PATH) + " -q play --output wav:" + capture + "@1 " + file +
            " < /dev/null & host=$!; for i in $(seq 1000); do ls -a " + folder +
            " | grep -q part && break; sleep 0.01; done; sleep 0.2; kill -INT $host; wait $host)",
        &output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_TRUE(Shows(output, "interrupted")) << output;
    const std::vector<uint8_t> captured = ReadFile(capture);
    ASSERT_GE(captured.size(), 44u) << "the capture stands under its name";
    const std::vector<uint8_t> heard = DataChunkOf(capture);
    EXPECT_LT(heard.size(), data.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), data.begin())) << "a prefix of the file";
}

TEST(SamplescopeCli, PlayShowsProgressUpToTheLastBlockAndSavesTheView)
{
    // 1 s of 16-bit mono: 88200 bytes, 22 blocks.
    std::string path = WriteWav("second.wav", Sample(1, 16, 44100, 88200));
    std::string snapshot = ScratchFolder() + "view.png";
    std::string output;
    ASSERT_EQ(Samplescope("play " + path + " --output null:50 --snapshot " + snapshot, &output), 0) << output;
    EXPECT_TRUE(Shows(output, "block 22 of 22  0:01.0 / 0:01.0")) << output;
    EXPECT_FALSE(Shows(output, "error:")) << output;
    ExpectPng(snapshot, 600, 200);
}

TEST(SamplescopeCli, RenderWritesAPictureOfTheRequestedSize)
{
    std::string path = WriteWav("render.wav", Sample(2, 16, 44100, 40000));
    struct Case {
        std::string options;
        uint32_t width, height;
    };
    const Case cases[] = {{"", 1200, 300}, {"--size 320x90", 320, 90}};
    for (const Case& c : cases) {
        std::string png = ScratchFolder() + "render" + std::to_string(c.width) + ".png";
        std::string output;
        ASSERT_EQ(Samplescope("render " + path + " " + png + " " + c.options, &output), 0) << output;
        ExpectPng(png, c.width, c.height);
    }
}

// Many files into one folder, made when missing: one picture each, a name
// two files share taken once more with -2; a file that fails does not stop
// the rest, and the status says it failed.
TEST(SamplescopeCli, RenderOfManyFilesWritesOnePictureEachIntoTheFolder)
{
    const std::string first = WriteWav("drum.wav", Sample(1, 16, 8000, 4000));
    RunCommand("mkdir -p " + ScratchFolder() + "other");
    const std::string second = ScratchFolder() + "other/drum.wav";
    WriteFile(second, MakeWav(Sample(2, 8, 8000, 4000)));
    const std::string missing = ScratchFolder() + "missing.wav";
    const std::string folder = ScratchFolder() + "pictures/new";
    std::string output;
    EXPECT_EQ(Samplescope("render " + first + " " + missing + " " + second + " --out-dir " + folder +
                              " --size 300x100 --channels 1 --rms --background '#000000'",
                          &output),
              1)
        << output;
    ExpectPng(folder + "/drum.png", 300, 100);
    ExpectPng(folder + "/drum-2.png", 300, 100);
    EXPECT_FALSE(FileExists(folder + "/missing.png"));
    EXPECT_TRUE(Shows(output, "error: cannot open " + missing)) << output;
    const std::pair<std::string, std::string> misuses[] = {
        {"render " + first + " a.png b.png", "error: samplescope render takes "},
        {"render " + first + " a.png --channels 3", "error: --channels takes 1, 2 or 1,2"},
        {"render " + first + " a.png --start 2 --end 1", "error: --end must come after --start"},
        {"render " + first + " a.png --peak-colour red", "error: --peak-colour needs a colour as six hex digits"},
    };
    for (const auto& [args, shows] : misuses) {
        EXPECT_EQ(Samplescope(args, &output), 2) << args;
        EXPECT_TRUE(Shows(output, shows)) << args << "\n" << output;
    }
}

TEST(SamplescopeCli, DevicesListsTheDefaultOfTheChosenOutput)
{
    for (const std::string& args : {std::string("devices --output null"), std::string("devices")}) {
        std::string output;
        ASSERT_EQ(RunCommand("SAMPLESCOPE_OUTPUT=null " + std::string(SAMPLESCOPE_CLI_PATH) + " " + args, &output), 0)
            << args << "\n"
            << output;
        EXPECT_EQ(output.rfind("default ", 0), 0u) << args << "\n" << output;
    }
    // An unusable choice in the environment is named, not listed as a device.
    const std::string played = WriteWav("env.wav", Sample(1, 8, 8000, 100));
    for (const std::string& args : {std::string("devices"), "play " + played}) {
        std::string output;
        std::string command = "SAMPLESCOPE_OUTPUT=null:abc " + std::string(SAMPLESCOPE_CLI_PATH) + " " + args;
        EXPECT_EQ(RunCommand(command + " < /dev/null", &output), 1) << args << "\n" << output;
        EXPECT_TRUE(Shows(output, "bad speed in output \"null:abc\"")) << args << "\n" << output;
    }
}

// A device of ALSA's own listing with a long name: the whole name, and the
// choice that plays on it, in text and in JSON.
TEST(SamplescopeCli, DevicesGiveTheWholeNameAndTheAlsaChoice)
{
    const std::string home = ScratchFolder() + "home";
    RunCommand("mkdir -p " + home);
    const std::string name = "A test device whose name runs well past thirty-one characters";
    WriteTextFile(home + "/.asoundrc", "pcm.samplescope_test_device {\n    type null\n    hint {\n        show on\n"
                                       "        description \"" +
                                           name + "\"\n    }\n}\n");
    const std::string command = "env -u SAMPLESCOPE_OUTPUT HOME=" + home + " " + SAMPLESCOPE_CLI_PATH + " devices";
    std::string text, json;
    ASSERT_EQ(RunCommand(command, &text), 0) << text;
    EXPECT_TRUE(Shows(text, " " + name + "\n         --output alsa:samplescope_test_device\n         2 channels; "))
        << text;
    ASSERT_EQ(RunCommand(command + " --json", &json), 0) << json;
    EXPECT_TRUE(Shows(json, "\"name\": \"" + name + "\", \"output\": \"alsa:samplescope_test_device\", \"channels\": 2"))
        << json;
}

TEST(SamplescopeCli, ViewWithoutADisplayIsRefused)
{
    std::string path = WriteWav("view.wav", Sample(1, 8, 8000, 100));
    std::string output;
    EXPECT_EQ(RunCommand("env -u DISPLAY " + std::string(SAMPLESCOPE_CLI_PATH) + " play " + path +
                             " --view 300x100 --output null:0 < /dev/null",
                         &output),
              1);
    EXPECT_TRUE(Shows(output, "error: --view needs an X display")) << output;
}

// A file name can hold terminal sequences: every line that names it shows
// C0, DEL and C1 (raw and UTF-8) escaped; other UTF-8 stays as it is.
TEST(SamplescopeCli, FileNamesReachTheTerminalEscaped)
{
    const std::string name = "x\x1b[31m\x9b"
                             "2J\xc2\x85\xc3\xa9";
    const std::string shown = "x\\x1b[31m\\x9b2J\\xc2\\x85\xc3\xa9";
    const std::string good = WriteWav(name + ".wav", Sample(1, 8, 8000, 100));
    const std::string bad = ScratchFolder() + name + "-bad.wav";
    WriteTextFile(bad, "this is not a RIFF file at all");
    struct Case {
        std::string args;
        int status;
        std::string shows;
    };
    const Case cases[] = {
        {"check '" + good + "'", 0, shown + ".wav: valid"},
        {"render '" + good + "' '" + ScratchFolder() + name + ".png'", 0, "wrote " + ScratchFolder() + shown + ".png"},
        {"check '" + bad + "'", 1, "It is not a wave format file: " + ScratchFolder() + shown + "-bad.wav"},
        {"play '" + bad + "' --output null:0", 1,
         "It is not a wave format file: " + ScratchFolder() + shown + "-bad.wav"},
        {"check '" + ScratchFolder() + name + "-missing.wav'", 1,
         "cannot open " + ScratchFolder() + shown + "-missing"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(Samplescope(c.args, &output), c.status) << c.args << "\n" << output;
        EXPECT_TRUE(Shows(output, c.shows)) << c.args << "\n" << output;
        for (const char* raw : {"\x1b", "\x9b", "\xc2\x85"})
            EXPECT_FALSE(Shows(output, raw)) << c.args << "\n" << output;
    }
}
