// Pictures as audio editors draw them: expected pixels worked out here from
// the samples, a lane's rows, the bands and the axis steps.
#include "PngReading.h"
#include "TestSupport.h"

#include "platform/draw/Draw.h"
#include "samplescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace platform;
using player_test::ReadPng;
using testing_support::ScratchFolder;

namespace {

constexpr uint32_t kBack = 0x101010;
constexpr uint32_t kPeak = 0x2050F0;
constexpr uint32_t kRms = 0x90C0FF;
constexpr uint32_t kAxis = 0xE0E0E0;
constexpr uint32_t kZero = 0xC8C8C8;

// Frames of up to two 16-bit channels as a WAV file at 1000 Hz.
std::string WriteWav(const std::string& name, const std::vector<std::vector<int>>& channels)
{
    testing_support::WavSpec shape;
    shape.channels = static_cast<uint16_t>(channels.size());
    shape.sampleRate = 1000;
    for (size_t f = 0; f < channels[0].size(); ++f)
        for (const auto& channel : channels) {
            shape.data.push_back(static_cast<uint8_t>(channel[f] & 0xFF));
            shape.data.push_back(static_cast<uint8_t>((channel[f] >> 8) & 0xFF));
        }
    const std::string path = ScratchFolder() + name;
    testing_support::WriteFile(path, testing_support::MakeWav(shape));
    return path;
}

SamplescopeRenderOptions Options(int width, int height)
{
    SamplescopeRenderOptions options;
    samplescopeDefaultRenderOptions(&options);
    options.width = width;
    options.height = height;
    options.background = kBack;
    options.peakColour = kPeak;
    options.rmsColour = kRms;
    options.axisColour = kAxis;
    return options;
}

Raster Render(const std::string& wav, const SamplescopeRenderOptions& options)
{
    const std::string png = wav + ".png";
    EXPECT_EQ(samplescopeRenderPicture(wav.c_str(), png.c_str(), &options), 1) << testing_support::MessageLog();
    return ReadPng(png);
}

// 32767 on a lane's top row, -32768 on its bottom one: positive is up.
int RowOf(int value, int top, int height)
{
    return top + static_cast<int>(((32767 - int64_t{value}) * (height - 1) + 32767) / 65535);
}

// Checks rows [top, top + height) of every column against the samples that
// fall in it (framesPerColumn each): the peak band, the RMS band inside it,
// the zero line, the background. Returns the rows the peak band covers.
int ExpectLane(const Raster& picture, const std::vector<int>& samples, int framesPerColumn, int top, int height)
{
    int covered = 0;
    for (int x = 0; x < picture.width(); ++x) {
        auto first = samples.begin() + x * framesPerColumn;
        auto [low, high] = std::minmax_element(first, first + framesPerColumn);
        double squares = 0;
        for (auto it = first; it != first + framesPerColumn; ++it)
            squares += double(*it) * *it;
        const int rms = static_cast<int>(std::lround(std::sqrt(squares / framesPerColumn)));
        const int peakTop = RowOf(*high, top, height), peakBottom = RowOf(*low, top, height);
        const int rmsTop = std::max(RowOf(rms, top, height), peakTop);
        const int rmsBottom = std::min(RowOf(-rms, top, height), peakBottom);
        for (int y = top; y < top + height; ++y) {
            uint32_t expected = y == RowOf(0, top, height) ? kZero : kBack;
            if (y >= peakTop && y <= peakBottom) {
                expected = y >= rmsTop && y <= rmsBottom ? kRms : kPeak;
                ++covered;
            }
            if (picture.pixel(x, y) != expected) {
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << picture.pixel(x, y) << " for "
                              << expected;
                return covered;
            }
        }
    }
    return covered;
}

} // namespace

// A mono file uses the whole height above the axis, and its positive half
// lies above the zero line.
TEST(EditorPicture, MonoFillsTheHeightWithPositiveSamplesUp)
{
    constexpr int kWidth = 40, kFrames = 8;
    std::vector<int> samples;
    for (int f = 0; f < kWidth * kFrames; ++f) {
        const int column = f / kFrames;
        if (column < 10) // positive only, rising
            samples.push_back(1000 + f * 90);
        else if (column < 20) // negative only
            samples.push_back(-3000 - (f % kFrames) * 2500);
        else // full scale both ways
            samples.push_back(f % 2 ? 32767 : -32768);
    }
    const Raster picture = Render(WriteWav("mono.wav", {samples}), Options(kWidth, 120));
    ASSERT_EQ(picture.height(), 120);
    ExpectLane(picture, samples, kFrames, 0, 100);
    const int zero = RowOf(0, 0, 100);
    EXPECT_EQ(zero, 49); // rows 0 to 99, 0 just below the middle
    for (int y = zero; y < 100; ++y)
        EXPECT_NE(picture.pixel(5, y), kPeak) << "a positive column reaches below zero at " << y;
    for (int y = 0; y <= zero; ++y)
        EXPECT_NE(picture.pixel(15, y), kPeak) << "a negative column reaches above zero at " << y;
    EXPECT_NE(picture.pixel(30, 0), kBack);
    EXPECT_NE(picture.pixel(30, 99), kBack);
}

// Two channels are two lanes with a line between them; a chosen channel
// alone and a time range each get the whole picture.
TEST(EditorPicture, ChannelsAndRangeChooseWhatFillsThePicture)
{
    constexpr int kWidth = 30, kFrames = 4;
    std::vector<int> left, right;
    for (int f = 0; f < 2 * kWidth * kFrames; ++f) {
        left.push_back(f < kWidth * kFrames ? 0 : 8000 + f * 10);
        right.push_back(-(f * 37 % 20000));
    }
    const std::string wav = WriteWav("stereo.wav", {left, right});
    SamplescopeRenderOptions both = Options(kWidth, 40); // no axis below 60 rows
    const Raster stereo = Render(wav, both);
    std::vector<int> leftSeen(left.begin(), left.end()), rightSeen(right.begin(), right.end());
    ExpectLane(stereo, leftSeen, 2 * kFrames, 0, 19);
    for (int x = 0; x < kWidth; ++x)
        ASSERT_EQ(stereo.pixel(x, 19), kAxis) << x;
    ExpectLane(stereo, rightSeen, 2 * kFrames, 20, 19);

    SamplescopeRenderOptions second = both;
    second.channels = 2;
    EXPECT_GT(ExpectLane(Render(wav, second), rightSeen, 2 * kFrames, 0, 40), 0);

    // The second half of the left channel: 0.12 s to 0.24 s at 1000 Hz.
    SamplescopeRenderOptions range = both;
    range.channels = 1;
    range.startSeconds = 0.12;
    range.endSeconds = 0.24;
    std::vector<int> secondHalf(left.begin() + kWidth * kFrames, left.end());
    ExpectLane(Render(wav, range), secondHalf, kFrames, 0, 40);
}

// The axis strip: a line, a tick and a label at every step of 1, 2 or 5
// times a power of ten seconds that leaves 90 pixels for a label.
TEST(EditorPicture, TimeAxisHasTicksAndLabelsAtRoundSteps)
{
    constexpr int kWidth = 200, kHeight = 80;
    const std::string wav = WriteWav("second.wav", {std::vector<int>(1000, 0)}); // 1 s
    const Raster picture = Render(wav, Options(kWidth, kHeight));
    const int top = kHeight - 20;
    for (int x = 0; x < kWidth; ++x)
        ASSERT_EQ(picture.pixel(x, top), kAxis) << x;
    // 90 px of 200 are 0.45 s: the step is 0.5 s, ticks at x 0 and 100.
    for (int x : {0, 100})
        for (int y = top + 1; y <= top + 4; ++y)
            EXPECT_EQ(picture.pixel(x, y), kAxis) << x << "," << y;
    EXPECT_EQ(picture.pixel(50, top + 2), kBack);
    const struct {
        int x;
        std::string text;
    } labels[] = {{2, "0.0s"}, {102, "0.5s"}};
    for (const auto& label : labels) {
        for (size_t i = 0; i < label.text.size(); ++i) {
            const uint8_t* rows = glyphRows(static_cast<unsigned char>(label.text[i]));
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int bit = 0; bit < kGlyphWidth; ++bit) {
                    const int x = label.x + static_cast<int>(i) * kGlyphWidth + bit;
                    const uint32_t expected = (rows[row] >> (7 - bit)) & 1 ? kAxis : kBack;
                    ASSERT_EQ(picture.pixel(x, top + 4 + row), expected) << label.text << " at " << x;
                }
        }
    }
}

TEST(EditorPicture, RefusesAChannelOrARangeTheFileDoesNotHave)
{
    const std::string wav = WriteWav("short.wav", {std::vector<int>(100, 5)});
    SamplescopeRenderOptions second = Options(50, 50);
    second.channels = 2;
    const std::string png = ScratchFolder() + "refused.png";
    EXPECT_EQ(samplescopeRenderPicture(wav.c_str(), png.c_str(), &second), 0);
    SamplescopeRenderOptions late = Options(50, 50);
    late.startSeconds = 0.5;
    EXPECT_EQ(samplescopeRenderPicture(wav.c_str(), png.c_str(), &late), 0);
    EXPECT_FALSE(testing_support::FileExists(png));
    const std::string log = testing_support::MessageLog();
    EXPECT_NE(log.find("The file has no such channel (it has 1): " + wav), std::string::npos) << log;
    EXPECT_NE(log.find("There is nothing to draw from 0.500 s to 0.100 s of 0.100 s: " + wav), std::string::npos)
        << log;
}
