#include "player/engine/EditorPicture.h"

#include "platform/draw/Draw.h"
#include "player/WavePlay.h"
#include "player/engine/WholeFilePainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace platform;

namespace {

constexpr size_t kReadSize = 64 * 1024;
constexpr int kAxisHeight = 20;
constexpr int kAxisFromHeight = 60; // below this the lanes keep the whole height
constexpr int kTickLength = 4;
constexpr int kLabelSpacing = 90; // pixels between labels at least
constexpr uint32_t kZeroLine = 0xC8C8C8;

// What one column of one channel holds, in 16-bit units.
struct Column {
    int low = 32767;
    int high = -32768;
    double squares = 0;
    uint32_t count = 0;
    void add(int v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
        squares += static_cast<double>(v) * v;
        ++count;
    }
    int rms() const { return count ? static_cast<int>(std::lround(std::sqrt(squares / count))) : 0; }
};

// 0xRRGGBB as the drawing context takes colours (0x00BBGGRR).
Colour ColourOf(uint32_t rgb) { return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu); }

void Fill(Raster& raster, int left, int top, int right, int bottom, uint32_t rgb)
{
    for (int y = std::max(top, 0); y < std::min(bottom, raster.height()); ++y)
        for (int x = std::max(left, 0); x < std::min(right, raster.width()); ++x)
            raster.setPixel(x, y, rgb);
}

// The row of a 16-bit value in a lane: 32767 at the top row, -32768 at the
// bottom one.
int RowOf(int value, int top, int height)
{
    const int64_t span = height - 1;
    return top + static_cast<int>(((32767 - int64_t{value}) * span + 32767) / 65535);
}

// Seconds as labels read: "0.25s" (as many decimals as the step needs), or
// "1:30" on an axis that reaches a minute.
std::string TimeLabel(double seconds, int decimals, bool asMinutes)
{
    char text[32];
    if (!asMinutes) {
        std::snprintf(text, sizeof text, "%.*fs", decimals, seconds);
    } else {
        const auto minutes = static_cast<long>(seconds / 60);
        std::snprintf(text, sizeof text, "%ld:%0*.*f", minutes, decimals ? decimals + 3 : 2, decimals,
                      seconds - static_cast<double>(minutes) * 60);
    }
    return text;
}

class EditorPainter : public WholeFilePainter {
public:
    int Render(const std::string& wavPath, const std::string& pngPath, const SamplescopeRenderOptions& options);

private:
    bool Collect(uint64_t first, uint64_t count, int width, std::vector<Column> (&columns)[2]);
    static void DrawLane(Raster& raster, const std::vector<Column>& columns, int top, int height,
                         const SamplescopeRenderOptions& options);
    static void DrawAxis(Raster& raster, int top, double start, double seconds,
                         const SamplescopeRenderOptions& options);
};

// Streams frames [first, first + count) once; frame f of them belongs to
// column f * width / count, and when there are fewer frames than columns
// column x shows frame x * count / width.
bool EditorPainter::Collect(uint64_t first, uint64_t count, int width, std::vector<Column> (&columns)[2])
{
    const uint32_t sampleSize = m_wfx.wBitsPerSample / 8u;
    const uint32_t channels = m_wfx.nChannels == 0 ? 1 : m_wfx.nChannels;
    const uint64_t frameSize = uint64_t{sampleSize} * channels;
    const auto columnCount = static_cast<uint64_t>(width);
    for (auto& lane : columns)
        lane.assign(static_cast<size_t>(width), Column{});
    if (first && !m_hmmio.seekRelative(static_cast<int64_t>(first * frameSize)))
        return false;
    std::vector<uint8_t> chunk(static_cast<size_t>((kReadSize / frameSize + 1) * frameSize));
    for (uint64_t frame = 0; frame < count;) {
        const uint64_t wanted = std::min<uint64_t>(chunk.size() / frameSize, count - frame);
        const size_t got = m_hmmio.read(chunk.data(), static_cast<size_t>(wanted * frameSize));
        const uint64_t whole = got / frameSize;
        for (uint64_t i = 0; i < whole; ++i, ++frame) {
            const uint8_t* p = chunk.data() + i * frameSize;
            // Columns [from, to) show this frame: one, or several when the
            // frames are fewer than the columns.
            uint64_t from = frame * columnCount / count, to = from + 1;
            if (count < columnCount) {
                from = (frame * columnCount + count - 1) / count;
                to = ((frame + 1) * columnCount + count - 1) / count;
            }
            for (uint32_t c = 0; c < channels && c < 2; ++c) {
                const uint8_t* s = p + c * sampleSize;
                const int value = sampleSize == 1 ? (s[0] - 128) * 256 : static_cast<int16_t>(s[0] | (s[1] << 8));
                for (uint64_t x = std::min(from, columnCount - 1); x < std::min(to, columnCount); ++x)
                    columns[c][static_cast<size_t>(x)].add(value);
            }
        }
        if (whole < wanted)
            break; // the file ends before its data chunk says
    }
    return true;
}

void EditorPainter::DrawLane(Raster& raster, const std::vector<Column>& columns, int top, int height,
                             const SamplescopeRenderOptions& options)
{
    const int zero = RowOf(0, top, height);
    Fill(raster, 0, zero, raster.width(), zero + 1, kZeroLine);
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& column = columns[i];
        if (!column.count)
            continue;
        const int x = static_cast<int>(i);
        const int peakTop = RowOf(column.high, top, height);
        const int peakBottom = RowOf(column.low, top, height);
        if (options.bands & 1)
            Fill(raster, x, peakTop, x + 1, peakBottom + 1, options.peakColour);
        if (options.bands & 2) {
            const int rms = std::min(column.rms(), 32767);
            Fill(raster, x, std::max(RowOf(rms, top, height), peakTop), x + 1,
                 std::min(RowOf(-rms, top, height), peakBottom) + 1, options.rmsColour);
        }
    }
}

// A line along the top of the strip, a tick and a label at every step of
// 1, 2 or 5 times a power of ten seconds that leaves room for the labels.
void EditorPainter::DrawAxis(Raster& raster, int top, double start, double seconds,
                             const SamplescopeRenderOptions& options)
{
    const int width = raster.width();
    Fill(raster, 0, top, width, top + 1, options.axisColour);
    if (seconds <= 0)
        return;
    const double wanted = seconds * kLabelSpacing / width;
    double step = std::pow(10.0, std::floor(std::log10(wanted)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (step * factor >= wanted) {
            step *= factor;
            break;
        }
    }
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    Raster& target = raster;
    DrawContext dc(target);
    dc.setBkColor(ColourOf(options.background));
    dc.setTextColor(ColourOf(options.axisColour));
    for (double k = std::ceil(start / step - 1e-9);; k += 1) {
        const double t = std::max(0.0, k * step);
        const int x = static_cast<int>(std::lround((t - start) * width / seconds));
        if (x >= width)
            break;
        Fill(raster, x, top + 1, x + 1, top + 1 + kTickLength, options.axisColour);
        const std::string label = TimeLabel(t, decimals, start + seconds >= 60);
        const int labelX = x + 2;
        if (labelX + static_cast<int>(label.size()) * kGlyphWidth <= width)
            dc.textOut(labelX, top + kAxisHeight - kGlyphHeight, label);
    }
}

int EditorPainter::Render(const std::string& wavPath, const std::string& pngPath,
                          const SamplescopeRenderOptions& options)
{
    if (!SizeAllowed(options.width, options.height))
        return 0;
    if (!CheckValidity(wavPath, m_wfx, 0))
        return 0;
    const uint32_t channels = m_wfx.nChannels == 0 ? 1 : m_wfx.nChannels;
    const int chosen = options.channels == 0 ? (channels > 1 ? 3 : 1) : options.channels;
    if ((chosen & ~3) || ((chosen & 2) && channels < 2)) {
        MyMessageBox("The file has no such channel (it has " + std::to_string(channels) + "): " + wavPath, 0);
        return 0;
    }
    const uint64_t frameSize = uint64_t{m_wfx.wBitsPerSample / 8u} * channels;
    const uint64_t frames = m_dwDataSize / frameSize;
    const double rate = m_wfx.nSamplesPerSec ? m_wfx.nSamplesPerSec : 44100;
    const double length = static_cast<double>(frames) / rate;
    const double start = std::max(0.0, options.startSeconds);
    const double end = options.endSeconds > 0 ? std::min(options.endSeconds, length) : length;
    const auto first = static_cast<uint64_t>(std::llround(start * rate));
    const auto last = std::min(frames, static_cast<uint64_t>(std::llround(end * rate)));
    if (last <= first) {
        char range[96];
        std::snprintf(range, sizeof range, "from %.3f s to %.3f s of %.3f s", start, end, length);
        MyMessageBox("There is nothing to draw " + std::string(range) + ": " + wavPath, 0);
        return 0;
    }
    std::vector<Column> columns[2];
    Collect(first, last - first, options.width, columns);
    CloseFile();

    SamplescopeRenderOptions drawn = options;
    drawn.bands = options.bands & 3 ? options.bands & 3 : 3;
    Raster raster(options.width, options.height, options.background);
    const int axis = options.height >= kAxisFromHeight ? kAxisHeight : 0;
    const int lanes = chosen == 3 ? 2 : 1;
    // Lanes share the height above the axis, a one-pixel line between them.
    const int laneHeight = (options.height - axis - (lanes - 1)) / lanes;
    int top = 0;
    for (int c = 0; c < 2; ++c) {
        if (!(chosen & (1 << c)))
            continue;
        if (top > 0) {
            Fill(raster, 0, top, options.width, top + 1, options.axisColour);
            ++top;
        }
        DrawLane(raster, columns[c], top, laneHeight, drawn);
        top += laneHeight;
    }
    if (axis)
        DrawAxis(raster, options.height - axis, static_cast<double>(first) / rate,
                 static_cast<double>(last - first) / rate, drawn);

    return Save(raster, pngPath);
}

} // namespace

SamplescopeRenderOptions DefaultEditorPictureOptions()
{
    SamplescopeRenderOptions options{};
    options.structSize = sizeof options;
    options.width = 1200;
    options.height = 300;
    options.bands = 3;
    options.background = 0xFFFFFF;
    options.peakColour = 0x3A66B0;
    options.rmsColour = 0x8DB1E8;
    options.axisColour = 0x404040;
    return options;
}

int RenderEditorPicture(const std::string& wavPath, const std::string& pngPath, const SamplescopeRenderOptions& options)
{
    EditorPainter painter;
    return painter.Render(wavPath, pngPath, options);
}
