// The example hosts of examples/, built and run against an install: the C
// host through the CMake package, the Python host through ctypes.
#include "InstalledPrefix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace testing_support;
using namespace install_testing;
namespace fs = std::filesystem;

namespace {

// The application folder of a host: the install's data folder, copied so
// that the open's Samples/ stays in the test's folder.
std::string AppFolderFrom(const std::string& prefix, const std::string& folder)
{
    std::string app = folder + "app";
    fs::copy(prefix + "/share/voxbank", app, fs::copy_options::recursive);
    return app;
}

// The voice table of the example kit as both hosts print it.
void ExpectExampleVoiceTable(const std::string& output, const std::string& app)
{
    const char* lines[] = {
        "5 voices, 7 samples",
        "  1 Kick\n",
        "/Samples/kick.wav  volume 100  velocity 64-127\n",
        "/Samples/kick-soft.wav  volume 90  velocity 0-63\n",
        "  2 Snare\n",
        "/Samples/snare_l.wav  volume 110  velocity 0-127\n",
        "  5 Tom\n",
        "/Samples/tom.wav  volume 100  velocity 0-127\n",
    };
    for (const char* line : lines)
        EXPECT_TRUE(Contains(output, line)) << line << "\n" << output;
    EXPECT_TRUE(Contains(output, app + "/Samples/hat.wav")) << output;
}

} // namespace

TEST(ExampleHosts, CHostBuiltWithTheCMakePackagePrintsTheKitsVoiceTable)
{
    std::string folder = ScratchFolder();
    std::string prefix = InstallInto(folder);
    ASSERT_FALSE(prefix.empty());
    std::string list = MakeExampleKit(folder);
    std::string app = AppFolderFrom(prefix, folder);
    std::string output;
    ASSERT_EQ(Shell(std::string(VOXBANK_CMAKE) + " -S " VOXBANK_SOURCE_DIR "/examples -B " + folder +
                        "build -DCMAKE_PREFIX_PATH=" + prefix + " -DCMAKE_C_COMPILER=" + VOXBANK_C_COMPILER +
                        " '-DCMAKE_C_FLAGS=-Wall -Wextra -Wpedantic -Werror " + VOXBANK_HOST_FLAGS + "' && " +
                        VOXBANK_CMAKE + " --build " + folder + "build",
                    &output),
              0)
        << output;
    ASSERT_EQ(Shell(folder + "build/voice_table " + app + " " + list + " " + folder + "kit.dat", &output), 0) << output;
    ExpectExampleVoiceTable(output, app);
}

TEST(ExampleHosts, PythonHostPrintsTheVoiceTableAndPlaysASampleThroughTheCapture)
{
    if (std::string(VOXBANK_PYTHON).empty())
        GTEST_SKIP() << "no Python interpreter";
    if (!std::string(VOXBANK_HOST_FLAGS).empty())
        GTEST_SKIP() << "an interpreter cannot load libraries built with a sanitizer";
    std::string folder = ScratchFolder();
    std::string prefix = InstallInto(folder);
    ASSERT_FALSE(prefix.empty());
    std::string list = MakeExampleKit(folder);
    std::string app = AppFolderFrom(prefix, folder);
    std::string capture = folder + "heard.wav";
    std::string output;
    ASSERT_EQ(Shell(std::string(VOXBANK_PYTHON) + " " VOXBANK_SOURCE_DIR "/examples/voice_table.py --lib-dir " +
                        prefix + "/lib " + app + " " + list + " " + folder + "kit.dat " + capture,
                    &output),
              0)
        << output;
    ExpectExampleVoiceTable(output, app);
    EXPECT_TRUE(Contains(output, "played " + app + "/Samples/kick.wav into " + capture)) << output;

    // What was heard is the opened sample at the player's default volume,
    // which scales 16-bit words by 127/128.
    std::vector<uint8_t> heard, sample;
    for (const ChunkBytes& chunk : SplitChunks(ReadFile(capture)))
        if (chunk.id == "data")
            heard = chunk.body;
    for (const ChunkBytes& chunk : SplitChunks(ReadFile(app + "/Samples/kick.wav")))
        if (chunk.id == "data")
            sample = chunk.body;
    ASSERT_FALSE(sample.empty());
    ASSERT_EQ(heard.size(), sample.size());
    for (size_t at = 0; at + 1 < sample.size(); at += 2) {
        const int recorded = int16_t(uint16_t(sample[at] | sample[at + 1] << 8));
        const int played = int16_t(uint16_t(heard[at] | heard[at + 1] << 8));
        ASSERT_LE(std::abs(played - recorded), std::abs(recorded) / 64 + 1) << "word " << at / 2;
    }
}
