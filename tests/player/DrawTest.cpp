#include "TestSupport.h"

#include "platform/draw/Draw.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <map>
#include <set>
#include <utility>

using namespace platform;
using testing_support::ScratchFolder;

namespace {

constexpr uint32_t kPaper = 0x101010;
constexpr Colour kInk = 0x0000FF; // red
constexpr uint32_t kInkPixel = pixelOf(kInk);

using Points = std::set<std::pair<int, int>>;

Points inkedPoints(const Raster& raster, uint32_t ink)
{
    Points points;
    for (int y = 0; y < raster.height(); ++y) {
        for (int x = 0; x < raster.width(); ++x) {
            if (raster.pixel(x, y) == ink)
                points.insert({x, y});
        }
    }
    return points;
}

// A picture as rows of characters, one per pixel.
Raster pictureOf(const std::vector<std::string>& rows, const std::map<char, uint32_t>& palette)
{
    Raster raster(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
    for (int y = 0; y < raster.height(); ++y) {
        for (int x = 0; x < raster.width(); ++x)
            raster.setPixel(x, y, palette.at(rows[y][x]));
    }
    return raster;
}

std::string describe(const Raster& raster, const std::map<char, uint32_t>& palette)
{
    std::string text = "\n";
    for (int y = 0; y < raster.height(); ++y) {
        for (int x = 0; x < raster.width(); ++x) {
            char shown = '?';
            for (const auto& [name, pixel] : palette) {
                if (raster.pixel(x, y) == pixel)
                    shown = name;
            }
            text += shown;
        }
        text += '\n';
    }
    return text;
}

struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    Points expected;
};

} // namespace

TEST(Raster, PixelsOutsideAreIgnoredAndReadAsZero)
{
    Raster raster(3, 2, kPaper);
    raster.setPixel(-1, 0, 1);
    raster.setPixel(3, 0, 1);
    raster.setPixel(0, 2, 1);
    raster.setPixel(2, 1, 7);
    EXPECT_EQ(raster.pixel(2, 1), 7u);
    EXPECT_EQ(raster.pixel(3, 1), 0u);
    EXPECT_EQ(raster.pixel(0, -1), 0u);
    EXPECT_EQ(inkedPoints(raster, kPaper).size(), 5u);
    raster.resize(2, 2, 9);
    EXPECT_EQ(raster.pixels(), std::vector<uint32_t>(4, 9));
}

// Each walk worked out by hand from the rule: start pixel set, end pixel not,
// minor step when twice the error reaches the major length.
TEST(DrawContextLine, FollowsTheWalkFromTheStartPoint)
{
    const LineCase cases[] = {
        {"east, shallow", 1, 1, 6, 3, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}}},
        {"west, shallow (not the same pixels)", 6, 3, 1, 1, {{6, 3}, {5, 3}, {4, 2}, {3, 2}, {2, 1}}},
        {"west, down", 6, 1, 1, 3, {{6, 1}, {5, 1}, {4, 2}, {3, 2}, {2, 3}}},
        {"east, up", 1, 3, 6, 1, {{1, 3}, {2, 3}, {3, 2}, {4, 2}, {5, 1}}},
        {"south, steep", 1, 1, 3, 6, {{1, 1}, {1, 2}, {2, 3}, {2, 4}, {3, 5}}},
        {"north, steep", 3, 6, 1, 1, {{3, 6}, {3, 5}, {2, 4}, {2, 3}, {1, 2}}},
        {"north, right", 1, 6, 3, 1, {{1, 6}, {1, 5}, {2, 4}, {2, 3}, {3, 2}}},
        {"south, left", 3, 1, 1, 6, {{3, 1}, {3, 2}, {2, 3}, {2, 4}, {1, 5}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"horizontal", 2, 4, 5, 4, {{2, 4}, {3, 4}, {4, 4}}},
        {"vertical, upwards", 4, 5, 4, 2, {{4, 5}, {4, 4}, {4, 3}}},
        {"zero length", 3, 3, 3, 3, {}},
        {"one step", 3, 3, 4, 3, {{3, 3}}},
    };
    for (const LineCase& line : cases) {
        Raster raster(8, 8, kPaper);
        DrawContext dc(raster);
        Pen pen;
        pen.create(kInk);
        dc.selectPen(&pen);
        dc.moveTo(line.x0, line.y0);
        dc.lineTo(line.x1, line.y1);
        EXPECT_EQ(inkedPoints(raster, kInkPixel), line.expected) << line.name;
    }
}

TEST(DrawContextLine, ClipsPerPixelAndKeepsTheWalkOutside)
{
    const LineCase cases[] = {
        // The walk from (-4, 0) has stepped down once before it enters.
        {"enters from the left", -4, 0, 6, 2, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"leaves at the right", 5, 1, 12, 1, {{5, 1}, {6, 1}, {7, 1}}},
        {"crosses a corner", -2, -2, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"enters from below", 2, 11, 2, 5, {{2, 7}, {2, 6}}},
        {"passes outside", -5, -1, 20, -3, {}},
    };
    for (const LineCase& line : cases) {
        Raster raster(8, 8, kPaper);
        DrawContext dc(raster);
        Pen pen;
        pen.create(kInk);
        dc.selectPen(&pen);
        dc.moveTo(line.x0, line.y0);
        dc.lineTo(line.x1, line.y1);
        EXPECT_EQ(inkedPoints(raster, kInkPixel), line.expected) << line.name;
    }
}

TEST(DrawContextLine, PenSelectionAndCurrentPosition)
{
    Raster raster(8, 8, kPaper);
    DrawContext dc(raster);
    Pen pen;
    pen.create(kInk);
    Pen other;
    other.create(0x00FF00);

    dc.moveTo(0, 0);
    dc.lineTo(4, 0); // no pen: nothing, but the position moves
    EXPECT_EQ(inkedPoints(raster, kPaper).size(), 64u);
    EXPECT_EQ(dc.selectPen(&pen), nullptr);
    dc.lineTo(4, 3); // from (4, 0)
    // A polyline: the joint is the next line's start pixel.
    dc.lineTo(7, 3);
    EXPECT_EQ(inkedPoints(raster, kInkPixel), (Points{{4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 3}, {6, 3}}));

    EXPECT_EQ(dc.selectPen(&other), &pen);
    dc.moveTo(0, 6);
    dc.lineTo(3, 6);
    EXPECT_EQ(inkedPoints(raster, pixelOf(0x00FF00)), (Points{{0, 6}, {1, 6}, {2, 6}}));

    other.destroy();
    dc.moveTo(0, 7);
    dc.lineTo(3, 7);
    EXPECT_EQ(raster.pixel(0, 7), kPaper) << "a destroyed pen draws nothing";
}

TEST(DrawContextFill, ClipsToTheRasterAndExcludesRightAndBottom)
{
    const std::map<char, uint32_t> palette = {{'.', kPaper}, {'#', pixelOf(0xA7F34B)}};
    struct Case {
        const char* name;
        Rect rect;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"inside", {1, 1, 3, 3}, {".....", ".##..", ".##..", "....."}},
        {"over the top left", {-2, -1, 2, 2}, {"##...", "##...", ".....", "....."}},
        {"over the bottom right", {3, 2, 9, 9}, {".....", ".....", "...##", "...##"}},
        {"covering all", {-100, -100, 100, 100}, {"#####", "#####", "#####", "#####"}},
        {"empty", {2, 1, 2, 3}, {".....", ".....", ".....", "....."}},
        {"inverted", {3, 3, 1, 1}, {".....", ".....", ".....", "....."}},
        {"outside", {5, 0, 8, 4}, {".....", ".....", ".....", "....."}},
    };
    for (const Case& fill : cases) {
        Raster raster(5, 4, kPaper);
        DrawContext dc(raster);
        dc.fillRect(fill.rect, 0xA7F34B);
        EXPECT_EQ(raster, pictureOf(fill.expected, palette)) << fill.name << describe(raster, palette);
    }
    // The colour arrives as 0x00BBGGRR and lands as 0x00RRGGBB.
    EXPECT_EQ(pixelOf(0xA7F34B), 0x4BF3A7u);
}

TEST(DrawContextFrame, TopLeftAndBottomRightEdges)
{
    const std::map<char, uint32_t> palette = {{'.', kPaper}, {'T', pixelOf(0x111111)}, {'B', pixelOf(0x686C62)}};
    struct Case {
        const char* name;
        Rect rect;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"inside", {1, 1, 5, 4}, {"......", ".TTTB.", ".T..B.", ".BBBB.", "......"}},
        {"the whole raster", {0, 0, 6, 5}, {"TTTTTB", "T....B", "T....B", "T....B", "BBBBBB"}},
        {"one pixel", {2, 2, 3, 3}, {"......", "......", "..B...", "......", "......"}},
        {"clipped", {-1, 3, 3, 8}, {"......", "......", "......", "TTB...", "..B..."}},
    };
    for (const Case& frame : cases) {
        Raster raster(6, 5, kPaper);
        DrawContext dc(raster);
        dc.draw3dRect(frame.rect, 0x111111, 0x686C62);
        EXPECT_EQ(raster, pictureOf(frame.expected, palette)) << frame.name << describe(raster, palette);
    }
}

TEST(DrawContextText, OpaqueCellsOfEightBySixteen)
{
    const std::map<char, uint32_t> palette = {{'~', kPaper}, {'.', pixelOf(0x000000)}, {'#', pixelOf(0x686C62)}};
    Raster raster(20, 18, kPaper);
    DrawContext dc(raster);
    dc.setBkColor(0x000000);
    dc.setTextColor(0x686C62);
    dc.textOut(3, 1, "L\x01");
    // The view's label: an L standing on row 12 of its cell; the character
    // outside the font leaves a blank cell.
    const std::vector<std::string> expected = {
        "~~~~~~~~~~~~~~~~~~~~", //
        "~~~................~", //
        "~~~................~", //
        "~~~................~", //
        "~~~#...............~", //
        "~~~#...............~", //
        "~~~#...............~", //
        "~~~#...............~", //
        "~~~#...............~", //
        "~~~#...............~", //
        "~~~#...............~", //
        "~~~#...............~", //
        "~~~#...............~", //
        "~~~#######.........~", //
        "~~~................~", //
        "~~~................~", //
        "~~~................~", //
        "~~~~~~~~~~~~~~~~~~~~", //
    };
    EXPECT_EQ(raster, pictureOf(expected, palette)) << describe(raster, palette);
}

TEST(DrawContextText, ClipsAtTheRasterEdge)
{
    Raster raster(10, 10, kPaper);
    DrawContext dc(raster);
    dc.setBkColor(0x000000);
    dc.setTextColor(0xFFFFFF);
    dc.textOut(3, -6, "RR");
    // Rows 6..15 of each cell are visible, columns 3..9 only.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            uint32_t expected = kPaper;
            if (x >= 3) {
                int column = (x - 3) % 8;
                bool ink = glyphRows('R')[y + 6] & (0x80u >> column);
                expected = ink ? 0xFFFFFFu : 0x000000u;
            }
            EXPECT_EQ(raster.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(Font, EveryPrintableCharacterHasItsOwnGlyph)
{
    std::map<std::vector<uint8_t>, char> seen;
    for (int character = 0x21; character <= 0x7E; ++character) {
        const uint8_t* rows = glyphRows(static_cast<unsigned char>(character));
        std::vector<uint8_t> glyph(rows, rows + kGlyphHeight);
        EXPECT_NE(glyph, std::vector<uint8_t>(kGlyphHeight, 0)) << "blank: " << char(character);
        auto [other, inserted] = seen.emplace(glyph, static_cast<char>(character));
        EXPECT_TRUE(inserted) << char(character) << " looks like " << other->second;
        // Only the underscore reaches the eighth column, to join up.
        for (uint8_t row : glyph)
            EXPECT_TRUE(character == '_' || !(row & 1)) << char(character);
    }
    for (int character : {0x00, 0x1F, 0x20, 0x7F, 0x80, 0xFF}) {
        const uint8_t* rows = glyphRows(static_cast<unsigned char>(character));
        EXPECT_EQ(std::vector<uint8_t>(rows, rows + kGlyphHeight), std::vector<uint8_t>(kGlyphHeight, 0)) << character;
    }
    const uint8_t* r = glyphRows('R');
    const uint8_t expectedR[kGlyphHeight] = {0,    0,    0,    0xFC, 0x82, 0x82, 0x82, 0xFC,
                                             0x90, 0x88, 0x84, 0x82, 0x82, 0,    0,    0};
    EXPECT_EQ(std::memcmp(r, expectedR, kGlyphHeight), 0);
}

TEST(SavePng, RoundTripsThroughLibpng)
{
    Raster raster(3, 2);
    const uint32_t pixels[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x4BF3A7, 0x000000, 0xFFFFFF};
    raster.pixels().assign(std::begin(pixels), std::end(pixels));
    std::string path = ScratchFolder() + "picture.png";
    std::string error;
    ASSERT_TRUE(savePng(raster, path, error)) << error;

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    for (size_t i = 0; i < 6; ++i) {
        uint32_t read = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
        EXPECT_EQ(read, pixels[i]) << i;
    }
}

TEST(SavePng, FailsWithAReason)
{
    std::string error;
    EXPECT_FALSE(savePng(Raster(2, 2), ScratchFolder() + "missing/folder/picture.png", error));
    EXPECT_NE(error.find("missing/folder/picture.png"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(savePng(Raster(0, 5), ScratchFolder() + "empty.png", error));
    EXPECT_FALSE(error.empty());
}
