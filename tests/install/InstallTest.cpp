// `cmake --install` into a temporary prefix, hosts built against it through
// pkg-config and through find_package.
#include "InstalledPrefix.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;
using namespace install_testing;
namespace fs = std::filesystem;

namespace {

// Uses both libraries: the empty voice table, and the format of a WAV file.
const char kPkgConfigHost[] = R"(#include <samplescope.h>
#include <stdio.h>
#include <voxbank.h>

int main(int argc, char** argv)
{
    WAVEFORMATEX format;
    if (argc != 2 || !waveplayCheckValidity(argv[1], &format, 1))
        return 1;
    printf("voices %d, channels %u, rate %lu, bits %u\n", makeUserVoiceGetTotalVoiceNo(),
           (unsigned)format.nChannels, (unsigned long)format.nSamplesPerSec, (unsigned)format.wBitsPerSample);
    return 0;
}
)";

const char kFindPackageProject[] = R"(cmake_minimum_required(VERSION 3.20)
project(host LANGUAGES C)
find_package(voxbank 1.0 REQUIRED)
add_executable(host host.c)
target_link_libraries(host PRIVATE voxbank::voxbank voxbank::samplescope)
)";

std::string SampleWav(const std::string& folder)
{
    WavSpec shape;
    shape.channels = 2;
    shape.sampleRate = 22050;
    shape.bits = 8;
    shape.data = PatternBytes(400);
    std::string path = folder + "sample.wav";
    WriteFile(path, MakeWav(shape));
    return path;
}

const char kExpectedHostOutput[] = "voices 0, channels 2, rate 22050, bits 8";

} // namespace

TEST(Install, PutsLibrariesWithSonamesHeadersHostsManPagesAndDataIntoThePrefix)
{
    std::string prefix = InstallInto(ScratchFolder());
    ASSERT_FALSE(prefix.empty());
    const char* files[] = {
        "lib/libvoxbank.so.1.0.0",
        "lib/libsamplescope.so.1.0.0",
        "include/voxbank.h",
        "include/samplescope.h",
        "bin/voxbank",
        "bin/samplescope",
        "share/man/man1/voxbank.1",
        "share/man/man1/samplescope.1",
        "lib/pkgconfig/voxbank.pc",
        "lib/pkgconfig/samplescope.pc",
        "lib/cmake/voxbank/voxbankConfig.cmake",
        "lib/cmake/voxbank/voxbankConfigVersion.cmake",
        "lib/cmake/voxbank/voxbankTargets.cmake",
        "share/voxbank/Flash/database.dat",
        "share/voxbank/Flash/Chip256.ini",
    };
    for (const char* file : files)
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file)) << file;

    for (const std::string library : {"voxbank", "samplescope"}) {
        std::string base = prefix + "/lib/lib" + library + ".so";
        EXPECT_EQ(fs::read_symlink(base), "lib" + library + ".so.1");
        EXPECT_EQ(fs::read_symlink(base + ".1"), "lib" + library + ".so.1.0.0");
        std::string output;
        ASSERT_EQ(Shell("readelf -d " + Quoted(base + ".1.0.0"), &output), 0) << output;
        EXPECT_TRUE(Contains(output, "Library soname: [lib" + library + ".so.1]")) << output;
    }
    // The hosts run from the prefix without a library path of their own.
    std::string output;
    EXPECT_EQ(Shell("env -u LD_LIBRARY_PATH " + prefix + "/bin/voxbank --version", &output), 0) << output;
    EXPECT_TRUE(Contains(output, "voxbank 1.0.0")) << output;
    EXPECT_EQ(Shell("env -u LD_LIBRARY_PATH " + prefix + "/bin/samplescope --version", &output), 0) << output;
    EXPECT_TRUE(Contains(output, "samplescope 1.0.0")) << output;
    std::vector<uint8_t> page = ReadFile(prefix + "/share/man/man1/samplescope.1");
    std::string manPage(page.begin(), page.end());
    EXPECT_TRUE(Contains(manPage, ".TH SAMPLESCOPE 1 ")) << manPage;
    EXPECT_TRUE(Contains(manPage, "\\-\\-snapshot")) << manPage;
}

TEST(Install, HostBuiltThroughPkgConfigRuns)
{
    std::string folder = ScratchFolder();
    std::string prefix = InstallInto(folder);
    ASSERT_FALSE(prefix.empty());
    WriteTextFile(folder + "host.c", kPkgConfigHost);
    std::string pkgConfig = "PKG_CONFIG_PATH=" + prefix + "/lib/pkgconfig pkg-config";
    std::string output;
    ASSERT_EQ(Shell(std::string(VOXBANK_C_COMPILER) + " -std=c99 -Wall -Wextra -Wpedantic -Werror " +
                        VOXBANK_HOST_FLAGS + " " + folder + "host.c -o " + folder + "host $(" + pkgConfig +
                        " --cflags --libs voxbank samplescope) -Wl,-rpath,$(" + pkgConfig +
                        " --variable=libdir voxbank)",
                    &output),
              0)
        << output;
    ASSERT_EQ(Shell(folder + "host " + SampleWav(folder), &output), 0) << output;
    EXPECT_TRUE(Contains(output, kExpectedHostOutput)) << output;
}

TEST(Install, HostBuiltThroughFindPackageRuns)
{
    std::string folder = ScratchFolder();
    std::string prefix = InstallInto(folder);
    ASSERT_FALSE(prefix.empty());
    fs::create_directories(folder + "project");
    WriteTextFile(folder + "project/CMakeLists.txt", kFindPackageProject);
    WriteTextFile(folder + "project/host.c", kPkgConfigHost);
    std::string output;
    ASSERT_EQ(Shell(std::string(VOXBANK_CMAKE) + " -S " + folder + "project -B " + folder +
                        "project/build -DCMAKE_PREFIX_PATH=" + prefix + " -DCMAKE_C_COMPILER=" + VOXBANK_C_COMPILER +
                        " '-DCMAKE_C_FLAGS=" + VOXBANK_HOST_FLAGS + "' && " + VOXBANK_CMAKE + " --build " + folder +
                        "project/build",
                    &output),
              0)
        << output;
    ASSERT_EQ(Shell(folder + "project/build/host " + SampleWav(folder), &output), 0) << output;
    EXPECT_TRUE(Contains(output, kExpectedHostOutput)) << output;
}
