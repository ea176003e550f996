#include "platform/draw/Draw.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace platform {
namespace {

// Eight words a step, which g++ turns into vector stores at -O2 where it
// leaves a plain fill loop scalar: the view fills its whole picture for
// every block it draws.
void fillWords(uint32_t* target, size_t count, uint32_t value)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        target[i] = value;
        target[i + 1] = value;
        target[i + 2] = value;
        target[i + 3] = value;
        target[i + 4] = value;
        target[i + 5] = value;
        target[i + 6] = value;
        target[i + 7] = value;
    }
    for (; i < count; ++i)
        target[i] = value;
}

// A straight run of `count` pixels from (x, y) in steps of `step` (1 or -1)
// along x or along y, cut to the raster. Only the set of pixels matters, so
// the run is written from its low end.
void drawRun(Raster& raster, int64_t x, int64_t y, int64_t count, int64_t step, bool alongX, uint32_t value)
{
    if (count <= 0)
        return;
    const int64_t width = raster.width();
    const int64_t height = raster.height();
    const int64_t across = alongX ? y : x;
    if (across < 0 || across >= (alongX ? height : width))
        return;
    const int64_t start = alongX ? x : y;
    const int64_t end = start + (count - 1) * step;
    const int64_t low = std::max<int64_t>(std::min(start, end), 0);
    const int64_t high = std::min<int64_t>(std::max(start, end), (alongX ? width : height) - 1);
    if (low > high)
        return;
    uint32_t* first = raster.pixels().data() + (alongX ? across * width + low : low * width + across);
    if (alongX) {
        fillWords(first, static_cast<size_t>(high - low + 1), value);
        return;
    }
    for (int64_t i = low; i <= high; ++i, first += width)
        *first = value;
}

} // namespace

Raster::Raster(int width, int height, uint32_t pixel) { resize(width, height, pixel); }

void Raster::resize(int width, int height, uint32_t pixel)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), pixel);
}

uint32_t Raster::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
}

void Raster::setPixel(int x, int y, uint32_t pixel)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] = pixel;
}

bool Pen::create(Colour colour)
{
    m_colour = colour;
    m_exists = true;
    return true;
}

void DrawContext::fillRect(const Rect& rect, Colour colour)
{
    int left = std::max(rect.left, 0);
    int top = std::max(rect.top, 0);
    int right = std::min(rect.right, m_raster.width());
    int bottom = std::min(rect.bottom, m_raster.height());
    if (left >= right || top >= bottom)
        return;
    uint32_t value = pixelOf(colour);
    const size_t width = static_cast<size_t>(m_raster.width());
    uint32_t* pixels = m_raster.pixels().data();
    if (left == 0 && right == m_raster.width()) {
        fillWords(pixels + static_cast<size_t>(top) * width, static_cast<size_t>(bottom - top) * width, value);
        return;
    }
    for (int y = top; y < bottom; ++y)
        fillWords(pixels + static_cast<size_t>(y) * width + static_cast<size_t>(left),
                  static_cast<size_t>(right - left), value);
}

const Pen* DrawContext::selectPen(const Pen* pen)
{
    const Pen* previous = m_pen;
    m_pen = pen;
    return previous;
}

void DrawContext::moveTo(int x, int y)
{
    m_x = x;
    m_y = y;
}

void DrawContext::lineTo(int x, int y)
{
    int fromX = m_x;
    int fromY = m_y;
    m_x = x;
    m_y = y;
    if (!m_pen || !m_pen->exists())
        return;
    uint32_t value = pixelOf(m_pen->colour());
    // 64-bit steps: the view's coordinates are small, a caller's need not be.
    int64_t dx = static_cast<int64_t>(x) - fromX;
    int64_t dy = static_cast<int64_t>(y) - fromY;
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    int64_t major = xMajor ? std::llabs(dx) : std::llabs(dy);
    int64_t minor = xMajor ? std::llabs(dy) : std::llabs(dx);
    int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    int64_t minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    int64_t a = xMajor ? fromX : fromY; // along the major axis
    int64_t b = xMajor ? fromY : fromX;
    // With at most one minor step, the walk is two straight runs: that step
    // comes after the first (major + 1) / 2 pixels.
    const int64_t firstRun = minor == 0 ? major : (major + 1) / 2;
    // Both ends inside: every pixel of the walk lies in their bounding box,
    // so the per-pixel test can go (the waveform's thousands of short
    // segments take this path).
    const int64_t width = m_raster.width();
    const int64_t height = m_raster.height();
    auto inside = [&](int64_t px, int64_t py) { return px >= 0 && py >= 0 && px < width && py < height; };
    if (inside(fromX, fromY) && inside(x, y)) {
        uint32_t* pixels = m_raster.pixels().data();
        const int64_t majorStride = xMajor ? majorStep : majorStep * width;
        const int64_t minorStride = xMajor ? minorStep * width : minorStep;
        uint32_t* p = pixels + fromY * width + fromX;
        if (minor <= 1) {
            for (int64_t i = 0; i < firstRun; ++i, p += majorStride)
                *p = value;
            if (firstRun == major)
                return;
            p += minorStride;
            for (int64_t i = firstRun; i < major; ++i, p += majorStride)
                *p = value;
            return;
        }
        int64_t error = 0;
        for (int64_t i = 0; i < major; ++i) {
            *p = value;
            p += majorStride;
            error += minor;
            if (2 * error >= major) {
                p += minorStride;
                error -= major;
            }
        }
        return;
    }
    // Grid lines end on the far edge, outside the raster.
    if (minor <= 1) {
        drawRun(m_raster, fromX, fromY, firstRun, majorStep, xMajor, value);
        int64_t secondA = a + firstRun * majorStep;
        int64_t secondB = b + minorStep;
        drawRun(m_raster, xMajor ? secondA : secondB, xMajor ? secondB : secondA, major - firstRun, majorStep, xMajor,
                value);
        return;
    }
    int64_t error = 0;
    for (int64_t i = 0; i < major; ++i) {
        int64_t px = xMajor ? a : b;
        int64_t py = xMajor ? b : a;
        if (inside(px, py))
            m_raster.setPixel(static_cast<int>(px), static_cast<int>(py), value);
        a += majorStep;
        error += minor;
        if (2 * error >= major) {
            b += minorStep;
            error -= major;
        }
    }
}

void DrawContext::textOut(int x, int y, const std::string& text)
{
    uint32_t ink = pixelOf(m_text);
    for (size_t i = 0; i < text.size(); ++i) {
        int cellX = x + static_cast<int>(i) * kGlyphWidth;
        fillRect({cellX, y, cellX + kGlyphWidth, y + kGlyphHeight}, m_back);
        const uint8_t* rows = glyphRows(static_cast<unsigned char>(text[i]));
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                if (rows[row] & (0x80u >> column))
                    m_raster.setPixel(cellX + column, y + row, ink);
            }
        }
    }
}

void DrawContext::draw3dRect(const Rect& rect, Colour topLeft, Colour bottomRight)
{
    int x = rect.left;
    int y = rect.top;
    int cx = rect.width();
    int cy = rect.height();
    fillRect({x, y, x + cx - 1, y + 1}, topLeft);
    fillRect({x, y, x + 1, y + cy - 1}, topLeft);
    fillRect({x + cx - 1, y, x + cx, y + cy}, bottomRight);
    fillRect({x, y + cy - 1, x + cx, y + cy}, bottomRight);
}

} // namespace platform
