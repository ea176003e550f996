// The folders of the libraries depend on each other one way only, so a
// format or a stage can be changed without reaching into the folders above.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file may include the files of its own folder and of folders with lower
// numbers; folders that share a number may not include each other.
const std::map<std::string, int> kLevels = {
    {"platform", 0},       {"voxbank/common", 1},    {"voxbank/format", 2}, {"player", 3}, {"voxbank/kits", 3},
    {"samplescope", 4},    {"voxbank/reader", 4},    {"voxbank/soundbank", 4}, {"voxbank/tools", 4},
    {"voxbank/builder", 5}, {"cli", 6},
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

bool MayInclude(const std::string& file, const std::string& included)
{
    const std::string from = FolderOf(file);
    const std::string to = FolderOf(included);
    return to.empty() || to == from || kLevels.at(to) < kLevels.at(from);
}

TEST(Layering, IncludesPointOnlyDownwardOrWithinTheirFolder)
{
    const fs::path root = VOXBANK_SOURCE_DIR;
    const std::regex include("^#include \"([^\"]+)\"");
    std::vector<std::string> crossing;
    size_t files = 0;
    for (const char* top : {"platform", "voxbank", "player", "samplescope", "cli"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            std::string file = fs::relative(entry.path(), root).generic_string();
            if (FolderOf(file).empty())
                continue;
            ++files;
            std::ifstream in(entry.path());
            std::smatch match;
            for (std::string line; std::getline(in, line);)
                if (std::regex_search(line, match, include) && !MayInclude(file, match[1].str()))
                    crossing.push_back(file + " includes " + match[1].str());
        }
    }
    EXPECT_GT(files, 50u) << "the source folders were not found under " << root;
    EXPECT_EQ(crossing, std::vector<std::string>{});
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
