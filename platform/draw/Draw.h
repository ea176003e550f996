// Drawing: a 32-bit raster in memory and a drawing context over it with
// what the waveform view needs (solid one-pixel pens, solid fills, move-to /
// line-to, opaque text in a bitmap font of our own, a two-colour frame).
// Every window shows such a raster, so one drawing path serves the screen,
// offscreen hosts and tests alike.
//
// Line rule: a line from (x0, y0) to (x1, y1) sets the pixels of the
// Bresenham walk that starts at (x0, y0) and steps along the major axis
// (|dx| >= |dy|: x; else y), the error term starting at 0 and a minor step
// taken when twice the error reaches the major length; the end point itself
// is not set. Pixels outside the raster are skipped, the walk goes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// libsamplescope exports the picture and the window (Window.h) with the
// player class, which hands them to its callers; inside libvoxbank they stay
// hidden.
#if defined(VOXBANK_BUILDING)
#define PLATFORM_PLAYER_API
#else
#define PLATFORM_PLAYER_API __attribute__((visibility("default")))
#endif

namespace platform {

// 0x00BBGGRR, as the player stores its colours.
using Colour = uint32_t;

constexpr uint8_t redOf(Colour c) { return static_cast<uint8_t>(c); }
constexpr uint8_t greenOf(Colour c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t blueOf(Colour c) { return static_cast<uint8_t>(c >> 16); }

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

// Pixels as 0x00RRGGBB words, row after row.
class PLATFORM_PLAYER_API Raster {
public:
    Raster() = default;
    Raster(int width, int height, uint32_t pixel = 0);
    void resize(int width, int height, uint32_t pixel = 0);
    int width() const { return m_width; }
    int height() const { return m_height; }
    uint32_t pixel(int x, int y) const;
    void setPixel(int x, int y, uint32_t pixel); // outside: ignored
    const std::vector<uint32_t>& pixels() const { return m_pixels; }
    std::vector<uint32_t>& pixels() { return m_pixels; }
    bool operator==(const Raster&) const = default;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

constexpr uint32_t pixelOf(Colour c)
{
    return (static_cast<uint32_t>(redOf(c)) << 16) | (static_cast<uint32_t>(greenOf(c)) << 8) | blueOf(c);
}

// Writes the raster as an 8-bit RGB PNG; false with error when it cannot.
bool savePng(const Raster& raster, const std::string& path, std::string& error);

// A solid pen of one pixel width; empty until created.
class Pen {
public:
    bool create(Colour colour);
    void destroy() { m_exists = false; }
    bool exists() const { return m_exists; }
    Colour colour() const { return m_colour; }

private:
    Colour m_colour = 0;
    bool m_exists = false;
};

// The bitmap font: cells of 8 x 16 pixels, printable ASCII.
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
// Sixteen rows of one glyph, bit 7 the leftmost pixel; a blank cell for a
// character outside the font.
const uint8_t* glyphRows(unsigned char character);

class DrawContext {
public:
    explicit DrawContext(Raster& raster) : m_raster(raster) {}

    void fillRect(const Rect& rect, Colour colour);
    // Returns the pen that was selected (null: none, lines draw nothing).
    const Pen* selectPen(const Pen* pen);
    void moveTo(int x, int y);
    void lineTo(int x, int y); // end point not set; moves there
    void setBkColor(Colour colour) { m_back = colour; }
    void setTextColor(Colour colour) { m_text = colour; }
    // Opaque text: each character cell filled with the background colour,
    // then the glyph in the text colour; (x, y) is the top left.
    void textOut(int x, int y, const std::string& text);
    // A frame one pixel wide: top and left edge in topLeft, bottom and right
    // edge in bottomRight (the right column and bottom row are the last ones
    // inside the rectangle).
    void draw3dRect(const Rect& rect, Colour topLeft, Colour bottomRight);

    Raster& raster() { return m_raster; }

private:
    Raster& m_raster;
    const Pen* m_pen = nullptr;
    int m_x = 0;
    int m_y = 0;
    Colour m_back = 0xFFFFFF;
    Colour m_text = 0;
};

} // namespace platform
