// The waveform view: a child window showing a grid, the channel labels, a
// centre line and the waveform of the block queued last.
#include "player/WavePlay.h"
#include "player/engine/ModuleLock.h"

#include <algorithm>
#include <new>
#include <string>

using namespace platform;

namespace {

constexpr Colour kFrameColour = 0x686C62;
constexpr int kGridSpacing = 15;
constexpr int kLabelHeight = 16;

constexpr Colour kDefaultBack = 0x000000;
constexpr Colour kDefaultWave = 0xA7F34B;
constexpr Colour kDefaultText = 0x686C62;
constexpr Colour kDefaultGrid = 0x003500;

// The largest view, as the command-line host allows it: the window, its
// picture and the background copy take about 20 bytes a pixel, so an
// unchecked size from a host could ask for gigabytes.
constexpr int32_t kMaxViewSide = 8192;

} // namespace

const MessageMap* CWavePlay::GetThisMessageMap()
{
    using Handler = intptr_t (Window::*)(uint64_t, int64_t);
    static const MessageMapEntry entries[] = {
        {WM_ERASEBKGND, static_cast<Handler>(&CWavePlay::OnEraseMessage)},
        {WM_WAVEPLAY_CLOSE, static_cast<Handler>(&CWavePlay::OnClose)},
        {MM_WOM_DONE, static_cast<Handler>(&CWavePlay::OnMM_WOM_DONE)},
        {MM_WOM_CLOSE, static_cast<Handler>(&CWavePlay::OnMM_WOM_CLOSE)},
        {0, nullptr},
    };
    static const MessageMap map = {Window::GetThisMessageMap(), entries};
    return &map;
}

const MessageMap* CWavePlay::GetMessageMap() const { return GetThisMessageMap(); }

void CWavePlay::Init(WindowId parent, const Rect* rect, uint32_t blockLength, uint32_t deviceId)
{
    // A player left open by an ended pass would keep its device and its
    // file for ever once the handles are cleared below.
    if (m_hWaveOut || m_hmmio.isOpen())
        Stop();
    // Joins the old window's event thread, which may wait for the lock.
    DestroyWindow();
    std::lock_guard lock(g_csWavePlay);
    m_uDeviceID = deviceId;
    m_ppBuffers.reset();
    m_ppHeaders.reset();
    m_nBufferCount = 0;
    m_bPaused = 0;
    m_bPlaying = 0;
    m_bRepeat = 0;
    m_dwFmtSize = 0;
    m_dwDataSize = 0;
    m_nQueued = 0;
    m_nRangeMax = 0;
    m_lDataOffset = 0;
    m_nProgress = 0;
    m_dwBytesRead = 0;
    m_nCoarseTune = 0;
    m_nFineTune = 0;
    m_nOutputVolume = 127;
    m_hParent = parent;
    m_dwBlockLength = blockLength;
    m_pLeftData.reset();
    m_pRightData.reset();
    m_hWaveOut = nullptr;
    m_crBack = kDefaultBack;
    m_crWave = kDefaultWave;
    m_crText = kDefaultText;
    m_crGrid = kDefaultGrid;
    m_wfx = WAVEFORMATEX{};
    m_woc = WAVEOUTCAPSA{};
    m_ckRiff = RiffChunk{};
    m_ckChunk = RiffChunk{};
    m_rcClient = Rect{};
    Create(parent, rect);
}

int CWavePlay::Create(WindowId parent, const Rect* rect)
{
    Rect place = rect ? *rect : Rect{};
    if (!parent)
        return 0;
    std::string reason;
    const int64_t width = int64_t(place.right) - place.left, height = int64_t(place.bottom) - place.top;
    if (width > kMaxViewSide || height > kMaxViewSide) {
        MyMessageBox("Create window failed\nthe view may be at most " + std::to_string(kMaxViewSide) + "x" +
                         std::to_string(kMaxViewSide) + " pixels, not " + std::to_string(width) + "x" +
                         std::to_string(height),
                     0);
        return 0;
    }
    bool created = false;
    try {
        created = CreateChildWindow(parent, place, reason);
    } catch (const std::bad_alloc&) {
        // The picture of a large view is one allocation; without it there
        // is no view, and the player goes on without one.
        reason = "not enough memory for a view of " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
    }
    if (!created) {
        MyMessageBox(reason.empty() ? "Create window failed" : "Create window failed\n" + reason, 0);
        return 0;
    }
    if (rect) {
        m_penWave.create(m_crWave);
        m_penCenter.create(m_crText);
        m_penGrid.create(m_crGrid);
    }
    ShowWindow();
    m_rcClient = GetClientRect();
    // A window system asks for the background when the window appears; an
    // offscreen view is never asked, so it gets its background here.
    if (parent == kOffscreenParent && !m_rcClient.empty()) {
        std::lock_guard lock(g_csWavePlay);
        ClientDC dc(*this);
        DrawWindowBG(dc.dc());
    }
    return 1;
}

void CWavePlay::SetColors(Colour back, Colour wave, Colour text, Colour grid)
{
    {
        std::lock_guard lock(g_csWavePlay);
        m_penWave.destroy();
        m_penGrid.destroy();
        m_crBack = back;
        m_crWave = wave;
        m_crText = text;
        m_crGrid = grid;
        // The centre pen stays as Create made it.
        m_penWave.create(m_crWave);
        m_penGrid.create(m_crGrid);
    }
    InvalidateRect();
}

void CWavePlay::GetColors(Colour& back, Colour& wave, Colour& text, Colour& grid) const
{
    back = m_crBack;
    wave = m_crWave;
    text = m_crText;
    grid = m_crGrid;
}

Rect CWavePlay::GetDrawRect(int firstChannel) const
{
    Rect region = m_rcClient;
    const int32_t half = (m_rcClient.bottom - m_rcClient.top) / 2;
    if (firstChannel)
        region.bottom = half - 1;
    else
        region.top = half + 1;
    return region;
}

void CWavePlay::DrawWindowBG(DrawContext& dc)
{
    const Rect& r = m_rcClient;
    const int mid = (r.top + r.bottom) / 2;
    dc.fillRect(r, m_crBack);

    const Pen* previous = m_penGrid.exists() ? dc.selectPen(&m_penGrid) : nullptr;
    for (int k = 1; k <= (mid - r.top) / kGridSpacing; ++k) {
        dc.moveTo(r.left, mid - kGridSpacing * k);
        dc.lineTo(r.right, mid - kGridSpacing * k);
    }
    for (int k = 1; k <= (r.bottom - mid) / kGridSpacing; ++k) {
        dc.moveTo(r.left, mid + kGridSpacing * k);
        dc.lineTo(r.right, mid + kGridSpacing * k);
    }
    for (int k = 1; k <= (r.right - r.left) / kGridSpacing; ++k) {
        dc.moveTo(r.left + kGridSpacing * k, r.top);
        dc.lineTo(r.left + kGridSpacing * k, r.bottom);
    }
    if (m_penGrid.exists())
        dc.selectPen(previous);

    dc.setBkColor(m_crBack);
    dc.setTextColor(m_crText);
    dc.textOut(3, 0, "L");
    dc.textOut(3, r.bottom - kLabelHeight, "R");

    previous = m_penCenter.exists() ? dc.selectPen(&m_penCenter) : nullptr;
    dc.moveTo(0, mid);
    dc.lineTo(r.right, mid);
    if (m_penCenter.exists())
        dc.selectPen(previous);

    dc.draw3dRect(r, kFrameColour, kFrameColour);
}

bool CWavePlay::BackgroundKey::operator==(const BackgroundKey& other) const
{
    auto samePen = [](const Pen& a, const Pen& b) {
        return a.exists() == b.exists() && (!a.exists() || a.colour() == b.colour());
    };
    return client == other.client && back == other.back && text == other.text && samePen(grid, other.grid) &&
           samePen(centre, other.centre);
}

CWavePlay::BackgroundKey CWavePlay::BackgroundNow() const
{
    return {m_rcClient, m_crBack, m_crText, m_penGrid, m_penCenter};
}

// The background covers the whole picture when the client rectangle is the
// picture, so a copy of the last one gives the same pixels while its inputs
// stay the same; anything else is drawn afresh.
void CWavePlay::DrawCachedBackground(DrawContext& dc)
{
    Raster& picture = dc.raster();
    const Rect whole{0, 0, picture.width(), picture.height()};
    if (m_rcClient != whole || whole.empty()) {
        DrawWindowBG(dc);
        return;
    }
    const BackgroundKey now = BackgroundNow();
    if (m_background.width() != whole.right || m_background.height() != whole.bottom || !(m_backgroundKey == now)) {
        DrawWindowBG(dc);
        m_background = picture;
        m_backgroundKey = now;
        return;
    }
    std::copy(m_background.pixels().begin(), m_background.pixels().end(), picture.pixels().begin());
}

void CWavePlay::DrawWave(uint32_t bytesPerChannel)
{
    if (!HasWindow())
        return;
    ClientDC client(*this);
    DrawContext& dc = client.dc();
    DrawCachedBackground(dc);
    const Pen* previous = m_penWave.exists() ? dc.selectPen(&m_penWave) : nullptr;
    const bool eightBit = m_wfx.wBitsPerSample == 8;
    const uint32_t count = eightBit ? bytesPerChannel : bytesPerChannel / 2;
    const bool stereo = m_wfx.nChannels > 1;
    if (eightBit) {
        DrwaWave8(dc, m_pLeftData.get(), count, 1);
        if (stereo)
            DrwaWave8(dc, m_pRightData.get(), count, 0);
    } else {
        DrwaWave16(dc, reinterpret_cast<const int16_t*>(m_pLeftData.get()), count, 1);
        if (stereo)
            DrwaWave16(dc, reinterpret_cast<const int16_t*>(m_pRightData.get()), count, 0);
    }
    if (m_penWave.exists())
        dc.selectPen(previous);
}

void CWavePlay::DrwaWave8(DrawContext& dc, const uint8_t* samples, uint32_t count, int firstChannel)
{
    if (!samples || count == 0)
        return;
    const Rect region = GetDrawRect(firstChannel);
    const int64_t top = region.top;
    const int64_t height = region.bottom - region.top;
    auto y = [&](uint8_t v) { return static_cast<int>(top + v * height / 255); };
    // The step is taken in single precision, as the x positions are.
    const float step = static_cast<float>(m_rcClient.right - m_rcClient.left) / static_cast<float>(count);
    dc.moveTo(0, y(samples[0]));
    float x = 0.0f;
    for (uint32_t i = 1; i < count; ++i) {
        x = x + step;
        dc.lineTo(static_cast<int>(x), y(samples[i]));
    }
}

void CWavePlay::DrwaWave16(DrawContext& dc, const int16_t* samples, uint32_t count, int firstChannel)
{
    if (!samples || count == 0)
        return;
    const Rect region = GetDrawRect(firstChannel);
    const int64_t height = region.bottom - region.top;
    const int64_t middle = (region.top + region.bottom) / 2;
    auto y = [&](int16_t s) { return static_cast<int>(s * height / 65535 + middle); };
    const float step = static_cast<float>(m_rcClient.right - m_rcClient.left) / static_cast<float>(count);
    dc.moveTo(0, y(samples[0]));
    float x = 0.0f;
    // From the first sample: it is drawn at 0 and again at the first step.
    for (uint32_t i = 0; i < count; ++i) {
        x = x + step;
        dc.lineTo(static_cast<int>(x), y(samples[i]));
    }
}

int CWavePlay::OnEraseBkgnd(DrawContext* dc)
{
    if (dc)
        DrawWindowBG(*dc);
    return static_cast<int>(Default(WM_ERASEBKGND, 0, 0));
}

intptr_t CWavePlay::OnEraseMessage(uint64_t, int64_t)
{
    // The lock first, as the audio thread takes it before the picture.
    std::lock_guard lock(g_csWavePlay);
    if (m_rcClient.empty())
        return 0;
    ClientDC client(*this);
    return OnEraseBkgnd(&client.dc());
}
