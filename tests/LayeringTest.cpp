// The folders of the libraries depend on each other one way only, so a
// format, a stage or the player can be changed without reaching into the
// folders above or beside it.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

// The platform layer at the bottom; above it voxbank and the player side by
// side, neither reaching into the other; the hosts and samplescope's module
// on top. A file may use the files of its own folder and of folders with a
// lower rank in its own column or in the shared one (""); folders that share
// a rank may not use each other.
struct Level {
    int rank;
    std::string column;
};
const std::map<std::string, Level> kLevels = {
    {"platform", {0, ""}},
    {"voxbank/common", {1, "voxbank"}},
    {"voxbank/format", {2, "voxbank"}},
    {"voxbank/kits", {3, "voxbank"}},
    {"voxbank/reader", {4, "voxbank"}},
    {"voxbank/soundbank", {4, "voxbank"}},
    {"voxbank/tools", {4, "voxbank"}},
    {"voxbank/builder", {5, "voxbank"}},
    {"player", {1, "player"}},
    {"samplescope", {6, "player"}},
    {"cli", {7, ""}},
};

// The layered folder that holds a path inside the source tree, or "" when
// none does.
std::string FolderOf(const std::string& path)
{
    std::string folder;
    for (const auto& entry : kLevels)
        if (path.rfind(entry.first + "/", 0) == 0 && entry.first.size() > folder.size())
            folder = entry.first;
    return folder;
}

bool MayUse(const std::string& file, const std::string& used)
{
    const std::string from = FolderOf(file);
    const std::string to = FolderOf(used);
    if (to.empty() || to == from)
        return true;
    const Level& lower = kLevels.at(to);
    const Level& upper = kLevels.at(from);
    const bool sameColumn = lower.column.empty() || upper.column.empty() || lower.column == upper.column;
    return sameColumn && lower.rank < upper.rank;
}

bool MayInclude(const std::string& file, const std::string& included) { return MayUse(file, included); }

// Every source file of the layered folders, relative to the tree's root.
std::vector<std::string> LayeredFiles()
{
    const fs::path root = VOXBANK_SOURCE_DIR;
    std::vector<std::string> files;
    for (const char* top : {"platform", "voxbank", "player", "samplescope", "cli"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            std::string file = fs::relative(entry.path(), root).generic_string();
            if (!FolderOf(file).empty())
                files.push_back(file);
        }
    }
    return files;
}

std::vector<std::string> LinesOf(const std::string& file)
{
    std::ifstream in(fs::path(VOXBANK_SOURCE_DIR) / file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Layering, IncludesPointOnlyDownwardOrWithinTheirFolder)
{
    const std::regex include("^#include \"([^\"]+)\"");
    std::vector<std::string> crossing;
    const std::vector<std::string> files = LayeredFiles();
    for (const std::string& file : files) {
        std::smatch match;
        for (const std::string& line : LinesOf(file))
            if (std::regex_search(line, match, include) && !MayInclude(file, match[1].str()))
                crossing.push_back(file + " includes " + match[1].str());
    }
    EXPECT_GT(files.size(), 50u) << "the source folders were not found under " << VOXBANK_SOURCE_DIR;
    EXPECT_EQ(crossing, std::vector<std::string>{});
}

// An extern declaration is a use of the file that defines the object: a
// lower folder must not declare what only a folder above it defines.
TEST(Layering, ExternDeclarationsPointOnlyDownwardOrWithinTheirFolder)
{
    const std::regex declaration("^\\s*extern\\s+(?!\"C)[^;(]*?\\b([A-Za-z_]\\w*)\\s*(\\[[^\\]]*\\])?\\s*;");
    const std::vector<std::string> files = LayeredFiles();
    std::map<std::string, std::vector<std::string>> declaredIn;
    for (const std::string& file : files) {
        std::smatch match;
        for (const std::string& line : LinesOf(file))
            if (std::regex_search(line, match, declaration))
                declaredIn[match[1].str()].push_back(file);
    }
    std::vector<std::string> crossing;
    size_t defined = 0;
    for (const auto& [name, declarers] : declaredIn) {
        // A definition stands at namespace scope: a type, the name, then
        // its initialiser or the end of the statement.
        const std::regex definition("^(?!extern\\b)(?:constinit\\s+|static\\s+|const\\s+)*[A-Za-z_][\\w:]*(?:<[^;]*>)?"
                                    "[\\s*&]+" +
                                    name + "\\s*(\\[[^\\]]*\\])?\\s*(\\{[^;]*\\}|=[^;]*)?;");
        for (const std::string& file : files) {
            for (const std::string& line : LinesOf(file)) {
                if (!std::regex_search(line, definition))
                    continue;
                ++defined;
                for (const std::string& declarer : declarers)
                    if (!MayUse(declarer, file))
                        crossing.push_back(declarer + " declares " + name + ", defined in " + file);
            }
        }
    }
    EXPECT_GE(declaredIn.count("g_csWavePlay"), 1u) << "the module lock's declaration was not found";
    EXPECT_GE(defined, declaredIn.size()) << "a declared object's definition was not found";
    EXPECT_EQ(crossing, std::vector<std::string>{});
}

// The rule above in examples, so that a change of the table shows what it allows.
TEST(Layering, TheOrderOfTheFolders)
{
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"player/WavePlay.cpp", "platform/wav/WavReader.h", true},
        {"voxbank/builder/VoiceList.cpp", "platform/wav/WavReader.h", true},
        {"voxbank/builder/MakeUserVoice.h", "player/WavePlay.h", false},
        {"player/WavePlay.cpp", "voxbank/common/LittleEndian.h", false},
        {"samplescope/Module.cpp", "player/WavePlay.h", true},
        {"samplescope/Module.cpp", "voxbank/common/Utilities.h", false},
        {"player/engine/ModuleLock.h", "samplescope/Module.cpp", false},
        {"platform/Riff.h", "player/WavePlay.h", false},
        {"cli/voxbank/KitPicture.cpp", "platform/draw/Draw.h", true},
        {"cli/samplescope/Player.cpp", "player/WavePlay.h", true},
        {"cli/voxbank_main.cpp", "voxbank/builder/MakeUserVoice.h", true},
        {"voxbank/format/DataFileFormat.h", "voxbank/builder/VoiceList.h", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MayUse(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

// libvoxbank draws nothing and plays nothing: no drawing, font, window or
// player code is linked into it, while libsamplescope has them.
TEST(Layering, LibvoxbankHoldsNoDrawingWindowOrPlayerCode)
{
    const char* kinds[] = {"platform::DrawContext", "platform::glyphRows", "kGlyphs",
                           "platform::Window",      "platform::Raster",    "CWavePlay"};
    auto symbols = [](const std::string& library) {
        std::string out;
        EXPECT_EQ(RunCommand("nm -C " + library, &out), 0) << out;
        return out;
    };
    const std::string voxbank = symbols(VOXBANK_SHARED_LIBRARY_PATH);
    const std::string samplescope = symbols(SAMPLESCOPE_SHARED_LIBRARY_PATH);
    ASSERT_NE(voxbank.find("CMakeUserVoice"), std::string::npos) << "the library was read";
    for (const char* kind : kinds) {
        EXPECT_EQ(voxbank.find(kind), std::string::npos) << kind << " in libvoxbank";
        EXPECT_NE(samplescope.find(kind), std::string::npos) << kind << " not in libsamplescope";
    }
}

// The codec and resampler seam serves the tools that convert other people's
// audio; a build's stages, the reader and the player keep to their WAV rules.
TEST(Layering, OnlyTheToolsDecodeAudio)
{
    const fs::path root = VOXBANK_SOURCE_DIR;
    std::vector<std::string> users;
    for (const char* top : {"platform", "voxbank", "player", "samplescope", "cli"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string file = fs::relative(entry.path(), root).generic_string();
            if (!entry.is_regular_file() || file.rfind("platform/decode/", 0) == 0)
                continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
                if (line.find("#include \"platform/decode/") == 0 || line.find("#include <sndfile") == 0 ||
                    line.find("#include <soxr") == 0)
                    users.push_back(file);
        }
    }
    for (const std::string& file : users)
        EXPECT_TRUE(file.rfind("voxbank/tools/", 0) == 0 || file.rfind("voxbank/kits/", 0) == 0) << file;
    EXPECT_FALSE(users.empty());
}

} // namespace
