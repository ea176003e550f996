// The player's hosts as their developers build them against an install:
// the class header on its own, and a C++ host deriving from CWavePlay that
// plays through the capture output.
#include "InstalledPrefix.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace install_testing;

namespace {

// An 8-bit file: the player's default volume leaves its bytes as they are,
// so what the capture heard must be the data chunk itself.
std::string EightBitFile(const std::string& folder, std::vector<uint8_t>& data)
{
    WavSpec shape;
    shape.bits = 8;
    shape.channels = 1;
    shape.sampleRate = 22050;
    shape.data = PatternBytes(4096 * 5 + 100, 7);
    data = shape.data;
    const std::string path = folder + "tone.wav";
    WriteFile(path, MakeWav(shape));
    return path;
}

std::vector<uint8_t> DataChunkOf(const std::string& path)
{
    for (const ChunkBytes& chunk : SplitChunks(ReadFile(path)))
        if (chunk.id == "data")
            return chunk.body;
    return {};
}

std::string PkgConfigCflags(const std::string& prefix)
{
    std::string output;
    EXPECT_EQ(Shell("PKG_CONFIG_PATH=" + Quoted(prefix + "/lib/pkgconfig") + " pkg-config --cflags samplescope",
                    &output),
              0)
        << output;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

} // namespace

TEST(PlayerHosts, TheClassHeaderCompilesWithTheInstalledHeadersAlone)
{
    const std::string folder = ScratchFolder();
    const std::string prefix = InstallInto(folder);
    ASSERT_FALSE(prefix.empty());
    // Nothing of the source tree on the path: only what pkg-config names.
    WriteTextFile(folder + "derived.cpp", "#include <samplescope/CWavePlay.h>\n"
                                          "class Derived : public CWavePlay {\n"
                                          "public:\n"
                                          "    bool fileOpen() const { return m_hmmio.isOpen(); }\n"
                                          "};\n"
                                          "int main() { Derived d; return d.fileOpen() || d.IsPlaying(); }\n");
    std::string output;
    EXPECT_EQ(Shell(std::string(VOXBANK_CXX_COMPILER) + " -std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Werror " +
                        PkgConfigCflags(prefix) + " -c -o " + folder + "derived.o " + folder + "derived.cpp",
                    &output),
              0)
        << output;
}

TEST(PlayerHosts, ACppHostDerivedFromThePlayerPlaysThroughTheCapture)
{
    const std::string folder = ScratchFolder();
    const std::string prefix = InstallInto(folder);
    ASSERT_FALSE(prefix.empty());
    std::string output;
    ASSERT_EQ(Shell(std::string(VOXBANK_CMAKE) + " -S " VOXBANK_SOURCE_DIR "/examples/cpp -B " + folder +
                        "build -DCMAKE_PREFIX_PATH=" + prefix + " -DCMAKE_CXX_COMPILER=" + VOXBANK_CXX_COMPILER +
                        " '-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror " + VOXBANK_HOST_FLAGS + "' && " +
                        VOXBANK_CMAKE + " --build " + folder + "build",
                    &output),
              0)
        << output;
    std::vector<uint8_t> data;
    const std::string wav = EightBitFile(folder, data);
    const std::string capture = folder + "heard.wav";
    ASSERT_EQ(Shell(folder + "build/cpp_player " + Quoted(wav) + " " + Quoted("wav:" + capture), &output), 0)
        << output;
    EXPECT_TRUE(Contains(output, "played " + wav + ": 6 blocks, 1 channel(s), ")) << output;
    EXPECT_FALSE(Contains(output, ", 0 wave pixels") || Contains(output, ", -1 wave pixels")) << output;
    EXPECT_EQ(DataChunkOf(capture), data);
}
