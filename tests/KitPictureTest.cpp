// voxbank inspect --picture: a small built kit drawn as a person reads it,
// a row per voice, a thumbnail per slot and the sample memory bar.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <regex>

using namespace testing_support;

namespace {

// The colours a reader tells apart: the waveform, the velocity range and
// the used part of the memory bar against its empty part.
constexpr uint32_t kWave = 0x1F4E9A;
constexpr uint32_t kVelocity = 0xD9822B;
constexpr uint32_t kMemoryUsed = 0x2F7FC0;
constexpr uint32_t kWell = 0xDCE0E6;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Runs [first, end) of x on row y where the colour is.
    std::vector<std::pair<int, int>> Runs(int y, uint32_t colour) const
    {
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < width; ++x)
            if (at(x, y) == colour && (runs.empty() || runs.back().second != x))
                runs.push_back({x, x + 1});
            else if (at(x, y) == colour)
                runs.back().second = x + 1;
        return runs;
    }
    bool RowHas(int y, uint32_t colour) const { return !Runs(y, colour).empty(); }
};

Picture ReadPng(const std::string& path)
{
    Picture picture;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        picture.pixels.push_back((uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
    return picture;
}

std::string Wav16(const std::string& path, const std::vector<int>& frames)
{
    WavSpec shape;
    for (int value : frames) {
        shape.data.push_back(static_cast<uint8_t>(value & 0xFF));
        shape.data.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }
    WriteFile(path, MakeWav(shape));
    return path;
}

std::string Wav8(const std::string& path, const std::vector<int>& frames)
{
    WavSpec shape;
    shape.bits = 8;
    for (int value : frames)
        shape.data.push_back(static_cast<uint8_t>(value + 128));
    WriteFile(path, MakeWav(shape));
    return path;
}

class KitPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ScratchFolder();
        ASSERT_EQ(
            RunCommand("cp -r " + Quote(std::string(VOXBANK_SOURCE_DIR) + "/examples/app") + " " + Quote(root + "app")),
            0);
        // 64 KiB above the bank base, so that the kit fills a good part of it.
        WriteTextFile(root + "app/Flash/Chip256.ini",
                      "[Flash]\nVendor=0xC2\nDevice=0x227E,0x2222,0x2201\nSizeKB=16576\nSectorKB=128\n\n"
                      "[Bank]\nBase=0x810000\n");
        // Loud: full scale for its first half, then silence; its soft slot
        // a quieter tone. Rim and Hat are 8-bit and share words: Rim silent
        // in one byte of each, Hat loud in the other.
        std::vector<int> halfLoud(8000, 0), tone(8000), silent8(8000, 0), noise8(8000);
        for (size_t i = 0; i < 8000; ++i) {
            halfLoud[i] = i < 4000 ? (i % 40 < 20 ? 30000 : -30000) : 0;
            tone[i] = static_cast<int>(8000 * std::sin(static_cast<double>(i) / 10));
            noise8[i] = i % 2 ? 120 : -120;
        }
        const std::string line = ",44100,1,100,";
        WriteTextFile(root + "kit.lst",
                      "[Loud]\n1=16" + line + "0,63,60,0,22675,0," + Wav16(root + "loud.wav", halfLoud) + "\n" +
                          "2=16" + line + "64,127,60,0,22675,0," + Wav16(root + "tone.wav", tone) + "\n" +
                          "[Rim]\n1=8" + line + "0,127,60,0,22675,0," + Wav8(root + "rim.wav", silent8) + "\n" +
                          "[Hat]\n1=8" + line + "0,127,60,0,22675,0," + Wav8(root + "hat.wav", noise8) + "\n");
        std::string output;
        ASSERT_EQ(Cli("build " + Quote(root + "kit.dat") + " " + Quote(root + "kit.lst"), &output), 0) << output;
    }

    int Cli(const std::string& args, std::string* output)
    {
        return RunCommand(std::string(VOXBANK_CLI_PATH) + " --app-folder " + Quote(root + "app") + " " + args, output);
    }

    std::string root;
};

// Rows of y that hold the colour somewhere, as runs [first, end).
std::vector<std::pair<int, int>> RowBands(const Picture& picture, uint32_t colour)
{
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < picture.height; ++y)
        if (picture.RowHas(y, colour) && (bands.empty() || bands.back().second != y))
            bands.push_back({y, y + 1});
        else if (picture.RowHas(y, colour))
            bands.back().second = y + 1;
    return bands;
}

} // namespace

TEST_F(KitPicture, ShowsEachVoiceItsSlotsAndTheSampleMemory)
{
    std::string output;
    ASSERT_EQ(Cli("-q inspect " + Quote(root + "kit.dat") + " --picture " + Quote(root + "kit.png"), &output), 0)
        << output;
    const Picture picture = ReadPng(root + "kit.png");
    ASSERT_GT(picture.width, 0) << "no readable picture";
    EXPECT_LT(picture.width, 1200); // three voices: one column
    EXPECT_LT(picture.height, 300);

    // Waveforms in two rows: Loud and, two rows further down, Hat; the
    // silent Rim between them shows none (reading the other byte of the
    // shared words would swap the two).
    const auto waves = RowBands(picture, kWave);
    ASSERT_EQ(waves.size(), 2u);
    const int pitch = (waves[1].first - waves[0].first) / 2;
    EXPECT_EQ(waves[1].first - waves[0].first, 2 * pitch);
    EXPECT_GE(pitch, 16) << "a row is too low for its text";
    EXPECT_LE(waves[1].second, picture.height);

    // Loud's first slot: loud columns over its whole band for the first
    // half of the sample, nothing for the silent half, then its second slot.
    const int middle = (waves[0].first + waves[0].second) / 2;
    const auto loud = picture.Runs(waves[0].first, kWave);
    ASSERT_GE(loud.size(), 2u);
    const int loudWidth = loud[0].second - loud[0].first;
    EXPECT_GT(loudWidth, 40);
    int silentWidth = 0;
    for (const auto& run : picture.Runs(waves[0].first, kWell))
        if (run.first == loud[0].second)
            silentWidth = run.second - run.first;
    EXPECT_NEAR(silentWidth, loudWidth, 2);
    for (int y = waves[0].first; y < waves[0].second; ++y)
        EXPECT_EQ(picture.at(loud[0].first + loudWidth / 2, y), kWave) << y;
    EXPECT_TRUE(picture.RowHas(middle, kWave));

    // Velocity: Loud's slots split 0-63 and 64-127, each half as wide as
    // Hat's one slot that plays them all; Loud's second starts halfway.
    auto velocityRow = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            if (picture.RowHas(y, kVelocity))
                return y;
        return -1;
    };
    const int splitRow = velocityRow(waves[0].first - 4, waves[0].second + 4);
    const int wholeRow = velocityRow(waves[1].first - 4, waves[1].second + 4);
    ASSERT_GE(splitRow, 0);
    ASSERT_GE(wholeRow, 0);
    const auto split = picture.Runs(splitRow, kVelocity);
    const auto whole = picture.Runs(wholeRow, kVelocity);
    ASSERT_EQ(split.size(), 2u);
    ASSERT_EQ(whole.size(), 1u);
    const int wholeWidth = whole[0].second - whole[0].first;
    EXPECT_NEAR(split[0].second - split[0].first, wholeWidth / 2.0, 1);
    EXPECT_NEAR(split[1].second - split[1].first, wholeWidth / 2.0, 1);
    EXPECT_EQ(split[0].first, whole[0].first);                  // the first slot's bar starts at velocity 0
    EXPECT_EQ(picture.at(split[0].second, splitRow), kWell);    // and stops halfway
    EXPECT_EQ(picture.at(split[1].first - 1, splitRow), kWell); // the second one starts halfway

    // The memory bar is filled as far as the bank fills the room above the
    // base, by inspect's own figures.
    ASSERT_EQ(Cli("inspect --json " + Quote(root + "kit.dat"), &output), 0) << output;
    std::smatch bank, room;
    ASSERT_TRUE(std::regex_search(output, bank, std::regex("\"bankBytes\": ([0-9]+)")));
    ASSERT_TRUE(std::regex_search(output, room, std::regex("\"room\": ([0-9]+)")));
    const double fraction = std::stod(bank[1]) / std::stod(room[1]);
    ASSERT_GT(fraction, 0.3);
    ASSERT_LT(fraction, 1.0);
    const auto bars = RowBands(picture, kMemoryUsed);
    ASSERT_EQ(bars.size(), 1u);
    ASSERT_LT(bars[0].second, waves[0].first) << "the bar is above the voices";
    const int y = bars[0].first;
    const auto used = picture.Runs(y, kMemoryUsed);
    const auto empty = picture.Runs(y, kWell);
    ASSERT_EQ(used.size(), 1u);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(used[0].second, empty[0].first);
    const double shown = static_cast<double>(used[0].second - used[0].first) / (empty[0].second - used[0].first);
    EXPECT_NEAR(shown, fraction, 1.0 / picture.width + 1e-9);
}

// No picture of a file that cannot be read, none over the data file itself;
// the data file stays as it was.
TEST_F(KitPicture, RefusesWhatItCannotDrawAndKeepsTheDataFile)
{
    const std::vector<uint8_t> kit = ReadFile(root + "kit.dat");
    std::vector<uint8_t> cut(kit.begin(), kit.begin() + static_cast<long>(kit.size() / 2));
    WriteFile(root + "cut.dat", cut);
    const std::vector<std::string> before = ListFolder(root);
    struct Case {
        std::string dat, png, says;
    };
    const Case cases[] = {
        {root + "cut.dat", root + "cut.png", "consistent: no"},
        {root + "missing.dat", root + "missing.png", "the file does not exist"},
        {root + "kit.dat", root + "kit.dat", "would replace the data file"},
        {root + "kit.dat", root + "no-folder/kit.png", "cannot"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(Cli("inspect " + Quote(c.dat) + " --picture " + Quote(c.png), &output), 1) << c.png;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        if (c.png != c.dat) {
            EXPECT_FALSE(FileExists(c.png)) << c.png;
        }
    }
    EXPECT_EQ(ReadFile(root + "kit.dat"), kit);
    EXPECT_EQ(ListFolder(root), before) << "a picture or a staging file was left behind";
}
