// Each public header compiles alone, with nothing but include/ on the path,
// as C99 and as C++, without a warning; and the player's header meets the
// library's own definition of the format record in either order.
#include "InstalledPrefix.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace install_testing;

namespace {

struct Compilation {
    const char* name;
    const char* source;
    bool cplusplus;
    const char* standard;
};

const char kFormatRecordSize[] = "typedef char format_record_is_18_bytes[sizeof(WAVEFORMATEX) == 18 ? 1 : -1];\n";

std::string Compile(const Compilation& c, const std::string& folder, std::string* output)
{
    std::string file = folder + c.name + (c.cplusplus ? ".cpp" : ".c");
    WriteTextFile(file, c.source);
    std::string compiler = c.cplusplus ? VOXBANK_CXX_COMPILER : VOXBANK_C_COMPILER;
    std::string command = compiler + " -std=" + c.standard +
                          " -Wall -Wextra -Wpedantic -Wshadow -Werror -fsyntax-only -I " VOXBANK_SOURCE_DIR
                          "/include " +
                          file;
    return Shell(command, output) == 0 ? "" : command;
}

} // namespace

TEST(Headers, EachCompilesAloneAsC99AndAsCpp)
{
    const std::string voxbank = "#include <voxbank.h>\nint (*check)(const char*) = makeUserVoiceCheckDatFile;\n";
    const std::string samplescope = std::string("#include <samplescope.h>\n") + kFormatRecordSize +
                                    "void (*play)(const char*) = wavePlay;\n";
    const Compilation cases[] = {
        {"voxbank_c99", voxbank.c_str(), false, "c99"},
        {"voxbank_cpp98", voxbank.c_str(), true, "c++98"},
        {"voxbank_cpp20", voxbank.c_str(), true, "c++20"},
        {"samplescope_c99", samplescope.c_str(), false, "c99"},
        {"samplescope_cpp98", samplescope.c_str(), true, "c++98"},
        {"samplescope_cpp20", samplescope.c_str(), true, "c++20"},
    };
    const std::string folder = ScratchFolder();
    for (const Compilation& c : cases) {
        std::string output;
        std::string failed = Compile(c, folder, &output);
        EXPECT_TRUE(failed.empty()) << c.name << ": " << failed << "\n" << output;
    }
}

TEST(Headers, PlayerHeaderAndTheLibraryFormatRecordGoTogetherInEitherOrder)
{
    // The library's sources have the project folder on the include path.
    const std::string headerFirst = std::string("#include <samplescope.h>\n#include \"platform/WaveFormat.h\"\n") +
                                    kFormatRecordSize;
    const std::string recordFirst = std::string("#include \"platform/WaveFormat.h\"\n#include <samplescope.h>\n") +
                                    kFormatRecordSize + "WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 0, 0, 0, 0, 0};\n";
    const Compilation cases[] = {
        {"header_first", headerFirst.c_str(), true, "c++20"},
        {"record_first", recordFirst.c_str(), true, "c++20"},
    };
    const std::string folder = ScratchFolder();
    for (const Compilation& c : cases) {
        WriteTextFile(folder + c.name + ".cpp", c.source);
        std::string output;
        std::string command = std::string(VOXBANK_CXX_COMPILER) +
                              " -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I " VOXBANK_SOURCE_DIR
                              " -I " VOXBANK_SOURCE_DIR "/include " +
                              folder + c.name + ".cpp";
        EXPECT_EQ(Shell(command, &output), 0) << c.name << ": " << command << "\n" << output;
    }
}
