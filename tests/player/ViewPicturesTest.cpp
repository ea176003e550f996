// The pictures a host gets without a window of its own: a whole file
// rendered as a PNG, and the offscreen view copied into a host buffer.
// Expected pixels come from the file's samples and the view's geometry,
// worked out here.
#include "PngReading.h"
#include "TestSupport.h"

#include "platform/draw/Draw.h"
#include "platform/window/WindowSystem.h"
#include "samplescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;
using player_test::ReadPng;
using testing_support::ScratchFolder;

namespace {

constexpr uint32_t kBack = 0x000000;
constexpr uint32_t kWave = pixelOf(0xA7F34B);
constexpr uint32_t kText = pixelOf(0x686C62); // also the frame and the centre line
constexpr uint32_t kGrid = pixelOf(0x003500);

void Put16(std::vector<uint8_t>& data, int value)
{
    data.push_back(static_cast<uint8_t>(value & 0xFF));
    data.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// The background without the labels, whose glyphs the font decides: the
// frame, then the centre line, then the grid every 15 pixels from the
// middle and from the left edge; (x, y) inside a label cell gives 0.
uint32_t BackgroundAt(int x, int y, int width, int height)
{
    const int mid = height / 2;
    const bool inLabel = x >= 3 && x < 11 && (y < 16 || y >= height - 16);
    if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
        return kText;
    if (y == mid)
        return kText;
    if (inLabel)
        return 0;
    for (int k = 1; k <= mid / 15; ++k)
        if (y == mid - 15 * k)
            return kGrid;
    for (int k = 1; k <= (height - mid) / 15; ++k)
        if (y == mid + 15 * k)
            return kGrid;
    for (int k = 1; k <= width / 15; ++k)
        if (x == 15 * k)
            return kGrid;
    return kBack;
}

// The row of a 16-bit sample in a channel's half: the upper half is rows
// 0 .. height/2 - 1, the lower one height/2 + 1 .. height.
int RowOf(int sample, bool upper, int height)
{
    const int top = upper ? 0 : height / 2 + 1;
    const int bottom = upper ? height / 2 - 1 : height;
    return static_cast<int>(int64_t{sample} * (bottom - top) / 65535 + (top + bottom) / 2);
}

TEST(OverviewPicture, EachColumnSpansItsSamplesOnTheViewsBackground)
{
    constexpr int kWidth = 40;
    constexpr int kHeight = 100;
    constexpr int kFramesPerColumn = 10;
    // Left: a ramp rising through the whole file; right: a square wave
    // flipping every frame, so each column spans both of its levels, except
    // the last ten frames, which hold still.
    std::vector<int> left, right;
    for (int frame = 0; frame < kWidth * kFramesPerColumn; ++frame) {
        left.push_back(-30000 + frame * 150);
        right.push_back(frame >= (kWidth - 1) * kFramesPerColumn ? 5000 : (frame % 2 ? 20000 : -12000));
    }
    testing_support::WavSpec shape;
    shape.channels = 2;
    for (size_t i = 0; i < left.size(); ++i) {
        Put16(shape.data, left[i]);
        Put16(shape.data, right[i]);
    }
    const std::string wav = ScratchFolder() + "ramp-and-square.wav";
    testing_support::WriteFile(wav, testing_support::MakeWav(shape));
    const std::string png = ScratchFolder() + "ramp-and-square.png";
    ASSERT_EQ(samplescopeRenderFile(wav.c_str(), png.c_str(), kWidth, kHeight), 1) << testing_support::MessageLog();
    const Raster picture = ReadPng(png);
    ASSERT_EQ(picture.width(), kWidth);
    ASSERT_EQ(picture.height(), kHeight);

    int wavePixels = 0;
    for (int x = 0; x < kWidth; ++x) {
        auto first = left.begin() + x * kFramesPerColumn;
        auto [leftLow, leftHigh] = std::minmax_element(first, first + kFramesPerColumn);
        auto second = right.begin() + x * kFramesPerColumn;
        auto [rightLow, rightHigh] = std::minmax_element(second, second + kFramesPerColumn);
        const int upperTop = RowOf(*leftLow, true, kHeight), upperBottom = RowOf(*leftHigh, true, kHeight);
        const int lowerTop = RowOf(*rightLow, false, kHeight), lowerBottom = RowOf(*rightHigh, false, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            const bool onWave = (y >= upperTop && y <= upperBottom) || (y >= lowerTop && y <= lowerBottom);
            const uint32_t background = BackgroundAt(x, y, kWidth, kHeight);
            if (onWave) {
                ++wavePixels;
                EXPECT_EQ(picture.pixel(x, y), kWave) << "wave at " << x << "," << y;
            } else if (background != 0) {
                EXPECT_EQ(picture.pixel(x, y), background) << "background at " << x << "," << y;
            } else {
                EXPECT_NE(picture.pixel(x, y), kWave) << "label cell at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(wavePixels, kWidth * 20) << "the square wave spans many rows a column";
}

class OffscreenViewCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        installWindowSystem();
        ASSERT_EQ(samplescopeSetOutput("null:0"), 1) << testing_support::MessageLog();
    }
    void TearDown() override
    {
        waveplayInit(0, nullptr, 4096);
        samplescopeSetOutput(nullptr);
    }
};

TEST_F(OffscreenViewCopy, CopiesThePictureAsSavedIntoABufferOfAnyStride)
{
    constexpr int kWidth = 90;
    constexpr int kHeight = 60;
    uint32_t unused = 0;
    EXPECT_EQ(samplescopeCopyView(&unused, 1, 1), 0) << "no view yet";

    const SamplescopeRect rect = {0, 0, kWidth, kHeight};
    waveplayInit(SAMPLESCOPE_OFFSCREEN_PARENT, &rect, 4096);
    int width = 0, height = 0;
    ASSERT_EQ(samplescopeGetViewSize(&width, &height), 1);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);

    testing_support::WavSpec shape;
    shape.channels = 2;
    for (int frame = 0; frame < 3000; ++frame) {
        Put16(shape.data, (frame * 211) % 50000 - 25000);
        Put16(shape.data, frame % 40 < 20 ? 15000 : -15000);
    }
    const std::string wav = ScratchFolder() + "played.wav";
    testing_support::WriteFile(wav, testing_support::MakeWav(shape));
    wavePlay(wav.c_str());
    for (int i = 0; i < 1000 && waveplayIsPlaying(); ++i)
        usleep(5000);
    ASSERT_FALSE(waveplayIsPlaying());

    const std::string png = ScratchFolder() + "view.png";
    ASSERT_EQ(samplescopeSaveViewPng(png.c_str()), 1) << testing_support::MessageLog();
    const Raster saved = ReadPng(png);
    ASSERT_EQ(saved.width(), kWidth);

    // Three spare words a row and a spare row, all left as they were.
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    constexpr int kStride = kWidth + 3;
    std::vector<uint32_t> buffer(static_cast<size_t>(kStride) * (kHeight + 1), kUntouched);
    ASSERT_EQ(samplescopeCopyView(buffer.data(), kStride, kHeight + 1), 1);
    int waveSeen = 0;
    for (int y = 0; y <= kHeight; ++y) {
        for (int x = 0; x < kStride; ++x) {
            const uint32_t got = buffer[static_cast<size_t>(y) * kStride + static_cast<size_t>(x)];
            if (x >= kWidth || y == kHeight) {
                EXPECT_EQ(got, kUntouched) << x << "," << y;
                continue;
            }
            EXPECT_EQ(got, saved.pixel(x, y)) << x << "," << y;
            waveSeen += got == kWave;
        }
    }
    EXPECT_GT(waveSeen, 0) << "a block was drawn";
    EXPECT_EQ(buffer[0], kText) << "the frame's corner";
    EXPECT_EQ(buffer[static_cast<size_t>(kHeight / 2) * kStride + 1], kText) << "the centre line";

    // One row or one column short: refused, nothing written.
    for (auto [w, h] : {std::pair{kWidth - 1, kHeight}, std::pair{kWidth, kHeight - 1}}) {
        std::vector<uint32_t> small(static_cast<size_t>(w) * static_cast<size_t>(h), kUntouched);
        EXPECT_EQ(samplescopeCopyView(small.data(), w, h), 0) << w << "x" << h;
        EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint32_t p) { return p == kUntouched; }));
    }
    EXPECT_EQ(samplescopeCopyView(nullptr, kWidth, kHeight), 0);
}

} // namespace
