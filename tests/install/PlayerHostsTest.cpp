// The player's hosts as their developers build them against an install:
// the class header on its own, a C++ host deriving from CWavePlay that plays
// through the capture output, the Qt and GTK hosts on an X server of their
// own, and the host guide's code, which is theirs.
#include "InstalledPrefix.h"
#include "../player/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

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
    EXPECT_EQ(
        Shell("PKG_CONFIG_PATH=" + Quoted(prefix + "/lib/pkgconfig") + " pkg-config --cflags samplescope", &output), 0)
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
    ASSERT_EQ(Shell(folder + "build/cpp_player " + Quoted(wav) + " " + Quoted("wav:" + capture), &output), 0) << output;
    EXPECT_TRUE(Contains(output, "played " + wav + ": 6 blocks, 1 channel(s), ")) << output;
    EXPECT_FALSE(Contains(output, ", 0 wave pixels") || Contains(output, ", -1 wave pixels")) << output;
    EXPECT_EQ(DataChunkOf(capture), data);
}

// ---- The Qt and GTK hosts ------------------------------------------------

namespace {

// A PNG file's pixels as 0x00RRGGBB words; empty when it cannot be read.
std::vector<uint32_t> PngPixels(const std::string& path, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    std::vector<uint32_t> pixels;
    for (size_t at = 0; at + 2 < rgb.size(); at += 3)
        pixels.push_back(uint32_t(rgb[at]) << 16 | uint32_t(rgb[at + 1]) << 8 | rgb[at + 2]);
    return pixels;
}

// Builds examples/NAME against the install, plays a file in it on an X
// server of this test's own with the capture output, and compares what it
// heard and showed with the file and the offscreen view of the same block.
void RunToolkitHost(const std::string& name)
{
    if (Contains(VOXBANK_HOST_FLAGS, "thread"))
        GTEST_SKIP() << "the toolkits' own libraries are not built for ThreadSanitizer";
    testing_support::XvfbDisplay& display = testing_support::XvfbDisplay::instance();
    ASSERT_TRUE(display.running()) << display.failure();
    const std::string folder = ScratchFolder();
    const std::string prefix = InstallInto(folder);
    ASSERT_FALSE(prefix.empty());
    std::string output;
    ASSERT_EQ(Shell(std::string(VOXBANK_CMAKE) + " -S " VOXBANK_SOURCE_DIR "/examples/" + name + " -B " + folder +
                        "build -DCMAKE_PREFIX_PATH=" + prefix + " -DCMAKE_CXX_COMPILER=" + VOXBANK_CXX_COMPILER +
                        " '-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror " + VOXBANK_HOST_FLAGS + "' && " + VOXBANK_CMAKE +
                        " --build " + folder + "build",
                    &output),
              0)
        << output;
    std::vector<uint8_t> data;
    const std::string wav = EightBitFile(folder, data);
    const std::string capture = folder + "heard.wav";
    const std::string screenshot = folder + "screen.png";
    // The toolkits' own allocations are not this test's to judge. The
    // capture keeps time, so that the view's first exposure, which shows
    // the background alone, comes before the last block however loaded the
    // machine is.
    ASSERT_EQ(Shell("ASAN_OPTIONS=detect_leaks=0 SAMPLESCOPE_OUTPUT=" + Quoted("wav:" + capture + "@1") +
                        " timeout 60 " + folder + "build/" + name + "_player --play " + Quoted(wav) + " --screenshot " +
                        Quoted(screenshot),
                    &output),
              0)
        << output;
    EXPECT_TRUE(Contains(output, "end of play\n")) << "the end notice did not arrive:\n" << output;
    EXPECT_EQ(DataChunkOf(capture), data);

    // The same block in the offscreen view, as the command-line host saves it.
    const std::string reference = folder + "offscreen.png";
    ASSERT_EQ(
        Shell(prefix + "/bin/samplescope play " + Quoted(wav) + " --output null:0 -q --snapshot " + Quoted(reference),
              &output),
        0)
        << output;
    int width = 0, height = 0, referenceWidth = 0, referenceHeight = 0;
    const std::vector<uint32_t> shown = PngPixels(screenshot, width, height);
    const std::vector<uint32_t> drawn = PngPixels(reference, referenceWidth, referenceHeight);
    ASSERT_FALSE(drawn.empty());
    ASSERT_EQ(width, referenceWidth);
    ASSERT_EQ(height, referenceHeight);
    size_t differing = 0;
    for (size_t at = 0; at < drawn.size(); ++at)
        differing += shown[at] != drawn[at];
    EXPECT_EQ(differing, 0u) << "of " << drawn.size() << " pixels; the screenshot is " << screenshot;
}

} // namespace

TEST(PlayerHosts, TheQtHostPlaysAFileShowsItsLastBlockAndHearsTheEnd) { RunToolkitHost("qt"); }

TEST(PlayerHosts, TheGtkHostPlaysAFileShowsItsLastBlockAndHearsTheEnd) { RunToolkitHost("gtk"); }

// The host guide shows the examples' own code: each of its C and C++ blocks
// is a piece of a file under examples/, which the tests above build and run.
TEST(PlayerHosts, EveryCodeBlockOfTheHostGuideIsPartOfAnExample)
{
    std::string examples;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VOXBANK_SOURCE_DIR "/examples")) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".c" || extension == ".cpp" || extension == ".py")) {
            const std::vector<uint8_t> bytes = ReadFile(entry.path().string());
            examples.append(bytes.begin(), bytes.end()).append("\n\x01\n");
        }
    }
    const std::vector<uint8_t> bytes = ReadFile(VOXBANK_SOURCE_DIR "/docs/host-guide.md");
    const std::string guide(bytes.begin(), bytes.end());
    int blocks = 0;
    for (size_t at = guide.find("\n```"); at != std::string::npos; at = guide.find("\n```", at + 1)) {
        const size_t lineEnd = guide.find('\n', at + 1);
        const std::string language = guide.substr(at + 4, lineEnd - at - 4);
        const size_t close = guide.find("\n```", lineEnd);
        ASSERT_NE(close, std::string::npos) << "an unclosed block";
        const std::string code = guide.substr(lineEnd + 1, close - lineEnd);
        at = close + 1;
        if (language != "c" && language != "cpp")
            continue;
        ++blocks;
        EXPECT_TRUE(Contains(examples, code)) << "not in any example:\n" << code;
    }
    EXPECT_GT(blocks, 0);
}
