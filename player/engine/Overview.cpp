// A picture of a whole WAV file on the view's background: each column the
// range from the smallest to the largest sample of its share of the frames,
// first channel above, second below, at the heights the view uses.
#include "player/engine/Overview.h"

#include "player/WavePlay.h"
#include "player/engine/WholeFilePainter.h"

#include <algorithm>
#include <vector>

using namespace platform;

namespace {

constexpr size_t kReadSize = 64 * 1024;

struct ColumnRange {
    int low = 0x7FFFFFFF;
    int high = -0x7FFFFFFF;
    bool seen() const { return low <= high; }
    void add(int v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

class OverviewPainter : public WholeFilePainter {
public:
    int Render(const std::string& wavPath, const std::string& pngPath, int width, int height);

private:
    bool Collect(int width, std::vector<ColumnRange> (&columns)[2]);
    int HeightOf(int value, int firstChannel) const;
    void DrawColumns(DrawContext& dc, const std::vector<ColumnRange>& columns, int firstChannel);
};

int OverviewPainter::HeightOf(int value, int firstChannel) const
{
    const Rect region = GetDrawRect(firstChannel);
    const int64_t height = region.bottom - region.top;
    if (m_wfx.wBitsPerSample == 8)
        return static_cast<int>(region.top + value * height / 255);
    return static_cast<int>(value * height / 65535 + (region.top + region.bottom) / 2);
}

// Streams the data once; frame f belongs to column f * width / frames.
bool OverviewPainter::Collect(int width, std::vector<ColumnRange> (&columns)[2])
{
    const uint32_t sampleSize = m_wfx.wBitsPerSample / 8u;
    const uint32_t channels = m_wfx.nChannels == 0 ? 1 : m_wfx.nChannels;
    const uint64_t frameSize = static_cast<uint64_t>(sampleSize) * channels;
    const uint64_t frames = m_dwDataSize / frameSize;
    columns[0].assign(static_cast<size_t>(width), ColumnRange{});
    columns[1].assign(static_cast<size_t>(width), ColumnRange{});
    if (frames == 0)
        return true;
    std::vector<uint8_t> chunk(static_cast<size_t>((kReadSize / frameSize + 1) * frameSize));
    uint64_t frame = 0;
    while (frame < frames) {
        const uint64_t wanted = std::min<uint64_t>(chunk.size() / frameSize, frames - frame);
        const size_t got = m_hmmio.read(chunk.data(), static_cast<size_t>(wanted * frameSize));
        const uint64_t whole = got / frameSize;
        for (uint64_t i = 0; i < whole; ++i, ++frame) {
            const auto column = static_cast<size_t>(frame * static_cast<uint64_t>(width) / frames);
            const uint8_t* p = chunk.data() + i * frameSize;
            for (uint32_t c = 0; c < channels && c < 2; ++c) {
                const uint8_t* s = p + c * sampleSize;
                columns[c][column].add(sampleSize == 1 ? s[0] : static_cast<int16_t>(s[0] | (s[1] << 8)));
            }
        }
        if (whole < wanted)
            break; // the file ends before its data chunk says
    }
    return true;
}

void OverviewPainter::DrawColumns(DrawContext& dc, const std::vector<ColumnRange>& columns, int firstChannel)
{
    for (size_t x = 0; x < columns.size(); ++x) {
        if (!columns[x].seen())
            continue;
        const int top = HeightOf(columns[x].low, firstChannel);
        const int bottom = HeightOf(columns[x].high, firstChannel);
        dc.moveTo(static_cast<int>(x), top);
        dc.lineTo(static_cast<int>(x), bottom + 1);
    }
}

int OverviewPainter::Render(const std::string& wavPath, const std::string& pngPath, int width, int height)
{
    if (!SizeAllowed(width, height))
        return 0;
    if (!CheckValidity(wavPath, m_wfx, 0))
        return 0;
    std::vector<ColumnRange> columns[2];
    Collect(width, columns);
    CloseFile();

    m_rcClient = {0, 0, width, height};
    m_penWave.create(m_crWave);
    m_penCenter.create(m_crText);
    m_penGrid.create(m_crGrid);
    Raster raster(width, height);
    DrawContext dc(raster);
    DrawWindowBG(dc);
    dc.selectPen(&m_penWave);
    DrawColumns(dc, columns[0], 1);
    if (m_wfx.nChannels > 1)
        DrawColumns(dc, columns[1], 0);

    return Save(raster, pngPath);
}

} // namespace

int RenderWaveFile(const std::string& wavPath, const std::string& pngPath, int width, int height)
{
    OverviewPainter painter;
    return painter.Render(wavPath, pngPath, width, height);
}
