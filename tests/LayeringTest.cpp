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

// Higher numbers may include lower ones and their own level.
const std::map<std::string, int> kLevels = {
    {"platform", 0},         {"voxbank/common", 1}, {"voxbank/format", 2},  {"player", 3},
    {"voxbank/reader", 4},   {"voxbank/soundbank", 4}, {"voxbank/tools", 4}, {"voxbank/builder", 5},
};

// The level of a path inside the source tree, or -1 outside the layered folders.
int LevelOf(const std::string& path)
{
    int level = -1;
    size_t matched = 0;
    for (const auto& [folder, value] : kLevels)
        if (path.rfind(folder + "/", 0) == 0 && folder.size() > matched) {
            level = value;
            matched = folder.size();
        }
    return level;
}

TEST(Layering, IncludesPointOnlyDownward)
{
    const fs::path root = VOXBANK_SOURCE_DIR;
    const std::regex include("^#include \"([^\"]+)\"");
    std::vector<std::string> upward;
    size_t files = 0;
    for (const char* top : {"platform", "voxbank", "player"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            std::string file = fs::relative(entry.path(), root).generic_string();
            int level = LevelOf(file);
            if (level < 0)
                continue;
            ++files;
            std::ifstream in(entry.path());
            std::smatch match;
            for (std::string line; std::getline(in, line);)
                if (std::regex_search(line, match, include) && LevelOf(match[1].str()) > level)
                    upward.push_back(file + " includes " + match[1].str());
        }
    }
    EXPECT_GT(files, 50u) << "the source folders were not found under " << root;
    EXPECT_EQ(upward, std::vector<std::string>{});
}

} // namespace
