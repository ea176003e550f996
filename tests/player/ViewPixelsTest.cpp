// The waveform view, pixel for pixel, on an offscreen window: each picture
// is compared with one drawn here by a small rasteriser of its own from the
// view's drawing rules (background, grid, labels, centre line, frame, then
// the waveform of the block queued last).
#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace player_test;
using namespace testing_support;

namespace {

using platform::Colour;

constexpr Colour kFrame = 0x686C62;

struct Colours {
    Colour back = 0x000000;
    Colour wave = 0xA7F34B;
    Colour text = 0x686C62;
    Colour grid = 0x003500;
    Colour centre = 0x686C62; // the text colour when the window was made
};

// The reference drawing: pixels as 0x00RRGGBB, as the raster keeps them.
class Picture {
public:
    Picture(int width, int height, Colour fill) : m_width(width), m_height(height)
    {
        m_pixels.assign(static_cast<size_t>(width) * height, platform::pixelOf(fill));
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    uint32_t at(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_width + x]; }
    const std::vector<uint32_t>& pixels() const { return m_pixels; }

    void set(int x, int y, Colour colour)
    {
        if (x >= 0 && y >= 0 && x < m_width && y < m_height)
            m_pixels[static_cast<size_t>(y) * m_width + x] = platform::pixelOf(colour);
    }

    // Steps along the longer axis from the start; the shorter one moves when
    // twice the accumulated error reaches the longer length. The end point
    // is left out.
    void line(int x0, int y0, int x1, int y1, Colour colour)
    {
        const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
        const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
        const bool alongX = dx >= dy;
        const int major = alongX ? dx : dy, minor = alongX ? dy : dx;
        int x = x0, y = y0, error = 0;
        for (int step = 0; step < major; ++step) {
            set(x, y, colour);
            if (alongX)
                x += sx;
            else
                y += sy;
            error += minor;
            if (2 * error >= major) {
                if (alongX)
                    y += sy;
                else
                    x += sx;
                error -= major;
            }
        }
    }

    void glyph(int x, int y, char character, Colour text, Colour back)
    {
        const uint8_t* rows = platform::glyphRows(static_cast<unsigned char>(character));
        for (int row = 0; row < platform::kGlyphHeight; ++row)
            for (int col = 0; col < platform::kGlyphWidth; ++col)
                set(x + col, y + row, (rows[row] & (0x80 >> col)) ? text : back);
    }

private:
    int m_width;
    int m_height;
    std::vector<uint32_t> m_pixels;
};

Picture Background(int width, int height, const Colours& c, bool centrePen = true)
{
    Picture p(width, height, c.back);
    const int mid = height / 2;
    for (int k = 1; k <= mid / 15; ++k)
        p.line(0, mid - 15 * k, width, mid - 15 * k, c.grid);
    for (int k = 1; k <= (height - mid) / 15; ++k)
        p.line(0, mid + 15 * k, width, mid + 15 * k, c.grid);
    for (int k = 1; k <= width / 15; ++k)
        p.line(15 * k, 0, 15 * k, height, c.grid);
    p.glyph(3, 0, 'L', c.text, c.back);
    p.glyph(3, height - 16, 'R', c.text, c.back);
    if (centrePen)
        p.line(0, mid, width, mid, c.centre);
    for (int x = 0; x < width; ++x) {
        p.set(x, 0, kFrame);
        p.set(x, height - 1, kFrame);
    }
    for (int y = 0; y < height; ++y) {
        p.set(0, y, kFrame);
        p.set(width - 1, y, kFrame);
    }
    return p;
}

struct Region {
    int top;
    int bottom;
};

Region RegionOf(int height, bool first) { return first ? Region{0, height / 2 - 1} : Region{height / 2 + 1, height}; }

void Wave8(Picture& p, const std::vector<uint8_t>& samples, bool first, Colour colour)
{
    const Region r = RegionOf(p.height(), first);
    const int h = r.bottom - r.top;
    auto y = [&](uint8_t v) { return r.top + v * h / 255; };
    const float step = static_cast<float>(p.width()) / static_cast<float>(samples.size());
    int cx = 0, cy = y(samples[0]);
    float x = 0.0f;
    for (size_t i = 1; i < samples.size(); ++i) {
        x += step;
        const int nx = static_cast<int>(x), ny = y(samples[i]);
        p.line(cx, cy, nx, ny, colour);
        cx = nx;
        cy = ny;
    }
}

void Wave16(Picture& p, const std::vector<int16_t>& samples, bool first, Colour colour)
{
    const Region r = RegionOf(p.height(), first);
    const int h = r.bottom - r.top;
    const int m = (r.top + r.bottom) / 2;
    auto y = [&](int16_t s) { return s * h / 65535 + m; };
    const float step = static_cast<float>(p.width()) / static_cast<float>(samples.size());
    int cx = 0, cy = y(samples[0]);
    float x = 0.0f;
    // The first sample again at the first step.
    for (size_t i = 0; i < samples.size(); ++i) {
        x += step;
        const int nx = static_cast<int>(x), ny = y(samples[i]);
        p.line(cx, cy, nx, ny, colour);
        cx = nx;
        cy = ny;
    }
}

// The block as the view gets it: scaled by the default volume, then split
// into its channels.
Picture WithBlock(Picture p, const std::vector<uint8_t>& block, uint16_t bits, uint16_t channels, Colour wave)
{
    const std::vector<uint8_t> heard = ScaledData(block, bits, 127);
    if (bits == 8) {
        std::vector<uint8_t> left, right;
        for (size_t i = 0; i + channels <= heard.size(); i += channels) {
            left.push_back(heard[i]);
            if (channels > 1)
                right.push_back(heard[i + 1]);
        }
        Wave8(p, left, true, wave);
        if (channels > 1)
            Wave8(p, right, false, wave);
    } else {
        std::vector<int16_t> left, right;
        for (size_t i = 0; i + channels <= heard.size() / 2; i += channels) {
            left.push_back(Get16(heard, i));
            if (channels > 1)
                right.push_back(Get16(heard, i + 1));
        }
        Wave16(p, left, true, wave);
        if (channels > 1)
            Wave16(p, right, false, wave);
    }
    return p;
}

void SaveRaster(const platform::Raster& raster, const std::string& name)
{
    std::string error;
    EXPECT_TRUE(platform::savePng(raster, ScratchFolder() + name + ".png", error)) << error;
}

platform::Raster AsRaster(const Picture& p)
{
    platform::Raster raster(p.width(), p.height());
    raster.pixels() = p.pixels();
    return raster;
}

// Equal pictures, or the places where they differ.
::testing::AssertionResult SamePicture(const platform::Raster& actual, const Picture& expected)
{
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", wanted "
                                             << expected.width() << "x" << expected.height();
    int differences = 0;
    std::string where;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (actual.pixel(x, y) != expected.at(x, y)) {
                if (++differences <= 8) {
                    char text[96];
                    std::snprintf(text, sizeof text, " (%d,%d) %06X not %06X", x, y, actual.pixel(x, y),
                                  expected.at(x, y));
                    where += text;
                }
            }
    if (differences == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences << " pixels differ:" << where;
}

platform::Raster PictureOf(const CWavePlay& player)
{
    platform::Raster picture;
    EXPECT_TRUE(player.CopyPicture(picture));
    return picture;
}

// For a look at a failure: the picture the view should have shown.
::testing::AssertionResult SamePictureSaved(const platform::Raster& actual, const Picture& expected,
                                            const std::string& name)
{
    ::testing::AssertionResult same = SamePicture(actual, expected);
    if (!same)
        SaveRaster(AsRaster(expected), name + "-expected");
    return same;
}

// Waits for the view's event thread to redraw (after an invalidation).
::testing::AssertionResult BecomesPicture(const CWavePlay& player, const Picture& expected)
{
    WaitUntil([&] { return SamePicture(PictureOf(player), expected); }, 5s);
    return SamePicture(PictureOf(player), expected);
}

class ViewProbe : public PlayerProbe {
public:
    platform::Rect drawRect(int first) const { return GetDrawRect(first); }
};

constexpr int kWidth = 300;
constexpr int kHeight = 200;

class View : public ::testing::Test {
protected:
    void SetUp() override
    {
        const platform::Rect rect{0, 0, kWidth, kHeight};
        m_player.Init(platform::kOffscreenParent, &rect, 4096, platform::WAVE_MAPPER);
        ASSERT_TRUE(m_player.HasWindow()) << MessageLog();
    }

    // Plays the file to its end; the view then shows the last block.
    void PlayToEnd(const std::string& path)
    {
        m_player.Play(path);
        ASSERT_TRUE(WaitUntil([&] { return !m_player.IsPlaying(); }));
    }

    SelectedOutput m_output{"null:0"};
    NotificationRecorder m_notifications; // keeps the parent's messages off the default sink
    ViewProbe m_player;
};

std::vector<uint8_t> Sine16(size_t frames, uint16_t channels, double periods, double amplitude)
{
    std::vector<uint8_t> data(frames * channels * 2);
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c) {
            const double phase = 2 * std::numbers::pi * periods * (c + 1) * static_cast<double>(i) /
                                 static_cast<double>(frames);
            Put16(data, i * channels + c, static_cast<int16_t>(std::lround(amplitude * std::sin(phase))));
        }
    return data;
}

std::vector<uint8_t> Sine8(size_t frames, uint16_t channels, double periods, double amplitude)
{
    std::vector<uint8_t> data(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c) {
            const double phase = 2 * std::numbers::pi * periods * (c + 1) * static_cast<double>(i) /
                                 static_cast<double>(frames);
            data[i * channels + c] = static_cast<uint8_t>(std::lround(128 + amplitude * std::sin(phase)));
        }
    return data;
}

TEST_F(View, AViewOfHeight200HasItsGridLabelsAndRegionsInPlace)
{
    const std::string path = WriteWav("short.wav", 16, 1, 44100, Sine16(1000, 1, 2, 20000));
    PlayToEnd(path);
    m_player.Stop(); // closing the device redraws the empty background
    const platform::Raster picture = PictureOf(m_player);
    SaveRaster(picture, "background");
    EXPECT_TRUE(SamePictureSaved(picture, Background(kWidth, kHeight, Colours{}), "background"));

    const std::vector<int> gridRows = {85, 70, 55, 40, 25, 10, 115, 130, 145, 160, 175, 190};
    const uint32_t grid = platform::pixelOf(0x003500), back = platform::pixelOf(0), frame = platform::pixelOf(kFrame);
    for (int y = 1; y < kHeight - 1; ++y) {
        const bool isGrid = std::find(gridRows.begin(), gridRows.end(), y) != gridRows.end();
        EXPECT_EQ(picture.pixel(20, y), y == 100 ? frame : isGrid ? grid : back) << "row " << y;
    }
    for (int x = 15; x < kWidth; x += 15)
        EXPECT_EQ(picture.pixel(x, 50), grid) << "column " << x;
    // "R" stands in the cell from (3, 184): its stem is the cell's second column.
    const uint8_t* r = platform::glyphRows('R');
    // (Its last row is the frame's.)
    for (int row = 0; row < 15; ++row)
        for (int col = 0; col < 8; ++col)
            EXPECT_EQ(picture.pixel(3 + col, 184 + row) == frame, (r[row] & (0x80 >> col)) != 0)
                << "R at " << col << "," << row;
    EXPECT_EQ(m_player.drawRect(1), (platform::Rect{0, 0, kWidth, 99}));
    EXPECT_EQ(m_player.drawRect(0), (platform::Rect{0, 101, kWidth, 200}));
}

struct BlockCase {
    const char* name;
    uint16_t bits;
    uint16_t channels;
    std::vector<uint8_t> data;
    size_t lastBlockStart;
};

std::vector<BlockCase> BlockCases()
{
    return {
        // 2.5 blocks: the view shows the last, half-length one.
        {"mono16_last_partial_block", 16, 1, Sine16(5120, 1, 7.5, 26000), 8192},
        {"stereo8_one_block", 8, 2, Sine8(1500, 2, 3, 110), 0},
        {"stereo16_4096_byte_block", 16, 2, Sine16(1024, 2, 2, 30000), 0},
        {"mono8_extremes", 8, 1, {0, 255, 0, 255, 128, 128, 1, 254}, 0},
        {"mono16_extremes", 16, 1, {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x80, 0xFF, 0x7F, 0, 0}, 0},
    };
}

class ViewBlock : public View, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ViewBlock, TheLastQueuedBlockIsDrawnOverTheBackground)
{
    const BlockCase& c = GetParam();
    const std::string path = WriteWav("in.wav", c.bits, c.channels, 22050, c.data);
    PlayToEnd(path);
    const platform::Raster picture = PictureOf(m_player);
    SaveRaster(picture, c.name);

    const std::vector<uint8_t> lastBlock(c.data.begin() + static_cast<long>(c.lastBlockStart), c.data.end());
    const Picture expected = WithBlock(Background(kWidth, kHeight, Colours{}), lastBlock, c.bits, c.channels, 0xA7F34B);
    EXPECT_TRUE(SamePictureSaved(picture, expected, c.name));

    const uint32_t wave = platform::pixelOf(0xA7F34B);
    int upper = 0, lower = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (picture.pixel(x, y) == wave)
                ++(y < 100 ? upper : lower);
    EXPECT_GT(upper, 0);
    if (c.channels == 1) {
        EXPECT_EQ(lower, 0) << "a mono file is drawn in the upper half only";
    } else {
        EXPECT_GT(lower, 0) << "the second channel is drawn below";
    }
    m_player.Stop();
}

INSTANTIATE_TEST_SUITE_P(Blocks, ViewBlock, ::testing::ValuesIn(BlockCases()),
                         [](const ::testing::TestParamInfo<BlockCase>& caseInfo) { return caseInfo.param.name; });

TEST_F(View, A4096ByteStereoBlockIsDrawnWith1024PointsPerChannel)
{
    // A ramp makes every point a corner of its own; drawn with 2048 or 512
    // points the picture would differ.
    std::vector<uint8_t> data(4096);
    for (size_t i = 0; i < 2048; ++i)
        Put16(data, i, static_cast<int16_t>((i % 2 ? -1 : 1) * static_cast<int>((i * 61) % 30000)));
    const std::string path = WriteWav("ramp.wav", 16, 2, 44100, data);
    PlayToEnd(path);
    const platform::Raster picture = PictureOf(m_player);
    SaveRaster(picture, "stereo16_1024_points");
    const Picture expected = WithBlock(Background(kWidth, kHeight, Colours{}), data, 16, 2, 0xA7F34B);
    EXPECT_TRUE(SamePictureSaved(picture, expected, "stereo16_1024_points"));

    std::vector<int16_t> left;
    for (size_t i = 0; i < 2048; i += 2)
        left.push_back(Get16(ScaledData(data, 16, 127), i));
    ASSERT_EQ(left.size(), 1024u);
    for (size_t points : {512u, 2048u}) {
        std::vector<int16_t> other(points);
        for (size_t i = 0; i < points; ++i)
            other[i] = left[i * left.size() / points];
        Picture wrong = Background(kWidth, kHeight, Colours{});
        Wave16(wrong, other, true, 0xA7F34B);
        EXPECT_FALSE(SamePicture(picture, wrong)) << points << " points should not match";
    }
}

TEST_F(View, SetColorsRecoloursAllButTheCentreLineAndTheFrame)
{
    const std::string path = WriteWav("in.wav", 8, 1, 11025, Sine8(800, 1, 2, 100));
    PlayToEnd(path);
    Colours changed;
    changed.back = 0x202020;
    changed.wave = 0x00FFFF;
    changed.text = 0xFF00FF;
    changed.grid = 0x404000;
    changed.centre = 0x686C62;
    m_player.SetColors(changed.back, changed.wave, changed.text, changed.grid);
    Colour back, wave, text, grid;
    m_player.GetColors(back, wave, text, grid);
    EXPECT_EQ(std::vector<Colour>({back, wave, text, grid}),
              std::vector<Colour>({changed.back, changed.wave, changed.text, changed.grid}));
    // The invalidation redraws the background alone, in the new colours.
    EXPECT_TRUE(BecomesPicture(m_player, Background(kWidth, kHeight, changed)));
    SaveRaster(PictureOf(m_player), "recoloured_background");

    const std::vector<uint8_t> data = Sine8(900, 1, 3, 90);
    const std::string second = WriteWav("second.wav", 8, 1, 11025, data);
    PlayToEnd(second);
    const platform::Raster picture = PictureOf(m_player);
    SaveRaster(picture, "recoloured_wave");
    EXPECT_TRUE(SamePictureSaved(picture, WithBlock(Background(kWidth, kHeight, changed), data, 8, 1, changed.wave),
                                 "recoloured_wave"));
    EXPECT_EQ(picture.pixel(kWidth / 2, 0), platform::pixelOf(kFrame));
    EXPECT_EQ(picture.pixel(4, 100), platform::pixelOf(0x686C62)) << "the centre keeps the first text colour";
    m_player.Stop();
}

TEST_F(View, AnInvalidationShowsTheBackgroundOnlyUntilTheNextBlock)
{
    const std::string path = WriteWav("in.wav", 16, 2, 44100, Sine16(700, 2, 2, 25000));
    PlayToEnd(path);
    ASSERT_FALSE(SamePicture(PictureOf(m_player), Background(kWidth, kHeight, Colours{})));
    m_player.InvalidateRect();
    EXPECT_TRUE(BecomesPicture(m_player, Background(kWidth, kHeight, Colours{})));
    m_player.Stop();
}

TEST(ViewWithoutRectangle, AParentAndANullRectangleGiveAWindowOfSizeZeroWithoutPens)
{
    SelectedOutput output("null:0");
    NotificationRecorder notifications;
    ViewProbe player;
    player.Init(platform::kOffscreenParent, nullptr, 4096, platform::WAVE_MAPPER);
    EXPECT_TRUE(player.HasWindow());
    EXPECT_TRUE(player.clientRect().empty());
    EXPECT_EQ(player.GetClientRect(), platform::Rect{});
    EXPECT_FALSE(player.hasWavePen());
    EXPECT_FALSE(player.hasGridPen());
    EXPECT_FALSE(player.hasCentrePen());
    platform::Raster picture;
    ASSERT_TRUE(player.CopyPicture(picture));
    EXPECT_EQ(picture.width(), 0);
    EXPECT_EQ(picture.height(), 0);

    player.SetColors(0x111111, 0x222222, 0x333333, 0x444444);
    EXPECT_TRUE(player.hasWavePen());
    EXPECT_TRUE(player.hasGridPen());
    EXPECT_FALSE(player.hasCentrePen()) << "only Create makes the centre pen";

    const std::string path = WriteWav("in.wav", 16, 1, 22050, Sine16(3000, 1, 3, 20000));
    player.Play(path);
    EXPECT_FALSE(player.hasDisplayBuffers()) << "nothing to draw on";
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    player.Stop();
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

} // namespace
