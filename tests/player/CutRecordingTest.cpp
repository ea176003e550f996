// A recording cut short (its data chunk runs past the end of the file)
// plays what it holds, with a warning that says how much is missing; the
// command-line check reports the same. Cut anywhere else, the file stays
// refused as before.
#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace player_test;
using namespace testing_support;

namespace {

// An 8-bit file whose last `missing` bytes of sample data are cut off.
std::string CutFile(size_t dataBytes, size_t missing, std::vector<uint8_t>& present)
{
    WavSpec shape;
    shape.bits = 8;
    shape.sampleRate = 22050;
    shape.data = PatternBytes(dataBytes, 3);
    std::vector<uint8_t> bytes = MakeWav(shape);
    bytes.resize(bytes.size() - missing);
    present.assign(shape.data.begin(), shape.data.end() - static_cast<long>(missing));
    const std::string path = ScratchFolder() + "cut.wav";
    WriteFile(path, bytes);
    return path;
}

std::string CutWarning(const std::string& path, size_t present, size_t stated)
{
    return "The wave file is cut short: " + path + "\nit holds " + std::to_string(present) + " of the " +
           std::to_string(stated) + " bytes of sample data that its header gives; only those are played";
}

TEST(CutRecording, PlaysTheBytesThatAreThereAfterAWarning)
{
    const struct {
        size_t data, missing;
    } cases[] = {{4096 * 3 + 10, 5000}, {4096 * 3, 1}, {100, 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.data) + " bytes, " + std::to_string(c.missing) + " cut");
        ClearMessages();
        std::vector<uint8_t> present;
        const std::string path = CutFile(c.data, c.missing, present);
        RecordingOutput output;
        PlayerProbe player;
        player.Play(path);
        ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
        EXPECT_EQ(output.writtenBytes(), present);
        EXPECT_EQ(player.GetDataSize(), static_cast<int>(present.size()));
        EXPECT_EQ(player.GetRangeMax(), static_cast<int>((present.size() + 4095) / 4096));
        player.Stop();
        ASSERT_EQ(Messages().size(), 1u) << MessageLog();
        EXPECT_EQ(Messages()[0].text, CutWarning(path, present.size(), c.data));
        EXPECT_EQ(Messages()[0].type, 0x30u) << "a warning";
    }
}

TEST(CutRecording, NothingLeftOfTheDataOrAChunkHeaderCutIsStillRefused)
{
    const struct {
        size_t cutAfterData; // bytes of the data chunk left
        const char* message;
    } cases[] = {{0, "Not find audio data in this file: "}, {8 - 3, "Cannot find data chunk: "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ClearMessages();
        WavSpec shape;
        shape.bits = 8;
        shape.data = PatternBytes(300);
        std::vector<uint8_t> bytes = MakeWav(shape);
        // The data chunk is last: its header starts 8 bytes before its body.
        const size_t body = bytes.size() - shape.data.size();
        bytes.resize(c.cutAfterData == 0 ? body : body - 8 + c.cutAfterData);
        const std::string path = ScratchFolder() + "cut.wav";
        WriteFile(path, bytes);
        CWavePlay reader;
        WAVEFORMATEX format{};
        EXPECT_EQ(reader.CheckValidity(path, format, 1), 0);
        ASSERT_EQ(Messages().size(), 1u) << MessageLog();
        EXPECT_EQ(Messages()[0].text, c.message + path);
    }
}

TEST(CutRecording, TheCheckCommandReportsTheShortfall)
{
    std::vector<uint8_t> present;
    const std::string path = CutFile(4096 * 2, 1000, present);
    std::string output;
    ASSERT_EQ(RunCommand(std::string(SAMPLESCOPE_CLI_PATH) + " check '" + path + "' 2>&1", &output), 0) << output;
    EXPECT_NE(output.find("it holds 7192 of the 8192 bytes of sample data that its header gives"), std::string::npos)
        << output;
    EXPECT_NE(output.find("data:       7192 bytes in 2 blocks"), std::string::npos) << output;
}

TEST(CutRecording, ThePlayCommandWarnsOnce)
{
    std::vector<uint8_t> present;
    const std::string path = CutFile(4096 * 2, 1000, present);
    std::string output;
    ASSERT_EQ(RunCommand(std::string(SAMPLESCOPE_CLI_PATH) + " play '" + path + "' --output null:0 2>&1", &output), 0)
        << output;
    const std::string warning = "The wave file is cut short: ";
    const size_t first = output.find(warning);
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find(warning, first + 1), std::string::npos) << output;
}

} // namespace
