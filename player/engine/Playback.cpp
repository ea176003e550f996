// Playing: the ring of buffers, its refill from the output's completion
// thread, repeat, pause, stop and position.
#include "player/WavePlay.h"
#include "player/engine/ModuleLock.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace platform;

namespace {

constexpr uint32_t kDefaultBlockLength = 4096;
constexpr auto kRepeatPause = std::chrono::milliseconds(500);
constexpr auto kStillPlayingWait = std::chrono::milliseconds(1);
// How long a close waits for buffers that a failed reset left playing.
constexpr auto kLongestPlayOut = std::chrono::seconds(2);
// Far above what any real format asks for (192 kHz, 16-bit, 8 channels
// gives 27); a file claiming billions of samples per second would
// otherwise allocate gigabytes of ring.
constexpr uint32_t kMaxBufferCount = 64;
constexpr const char* kOutputStopped = "The output device stopped playing\n";

// The volume is applied a few samples at a time: a loop of a fixed count
// over a narrow product is one the compiler turns into vector code, and a
// block is scaled on the output's thread for every buffer it hands back.
// Product is the narrowest type that holds sample times volume.
constexpr int kScaleLane = 16;

template <typename Product>
void Scale16(int16_t* samples, int count, int volume)
{
    for (int i = 0; i < count; ++i) {
        // Arithmetic shift: the floor of (s * v + 128) / 128.
        const Product scaled = (static_cast<Product>(samples[i]) * volume + 128) >> 7;
        samples[i] = static_cast<int16_t>(scaled < -32768 ? -32768 : scaled > 32767 ? 32767 : scaled);
    }
}

template <typename Product>
void Scale8(uint8_t* bytes, int count, int volume)
{
    for (int i = 0; i < count; ++i) {
        // The product is taken in single precision before the division.
        const float scaled = static_cast<float>(static_cast<Product>(volume) * (bytes[i] - 128)) / 127.0f;
        int r = static_cast<int>(scaled);
        r = r < -128 ? -128 : r > 127 ? 127 : r;
        bytes[i] = static_cast<uint8_t>(r + 128);
    }
}

template <typename Product>
void ScaleLanes8(uint8_t* block, int length, int volume)
{
    int i = 0;
    for (; i + kScaleLane <= length; i += kScaleLane)
        Scale8<Product>(block + i, kScaleLane, volume);
    Scale8<Product>(block + i, length - i, volume);
}

template <typename Product>
void ScaleLanes16(uint8_t* block, int length, int volume)
{
    // The block need not be aligned for int16_t: samples go through a copy.
    int16_t lane[kScaleLane];
    const int samples = length / 2;
    int i = 0;
    for (; i + kScaleLane <= samples; i += kScaleLane) {
        std::memcpy(lane, block + 2 * i, sizeof lane);
        Scale16<Product>(lane, kScaleLane, volume);
        std::memcpy(block + 2 * i, lane, sizeof lane);
    }
    const auto rest = static_cast<size_t>(samples - i) * 2;
    std::memcpy(lane, block + 2 * i, rest);
    Scale16<Product>(lane, samples - i, volume);
    std::memcpy(block + 2 * i, lane, rest);
}

void ScaleBlock8(uint8_t* block, int length, int volume)
{
    // |sample| <= 128.
    if (volume >= -(1 << 23) && volume <= (1 << 23))
        ScaleLanes8<int32_t>(block, length, volume);
    else
        ScaleLanes8<int64_t>(block, length, volume);
}

void ScaleBlock16(uint8_t* block, int length, int volume)
{
    // |sample| <= 32768, and 128 is added.
    if (volume >= -65535 && volume <= 65535)
        ScaleLanes16<int32_t>(block, length, volume);
    else
        ScaleLanes16<int64_t>(block, length, volume);
}

} // namespace

int CWavePlay::PrepareToPlay()
{
    if (waveOutGetDevCaps(m_uDeviceID, m_woc) != MMSYSERR_NOERROR) {
        MyMessageBox("waveOutGetDevCaps failed", 0);
        return 0;
    }
    // Only a refusal of the format is one; a device that cannot be reached
    // at all is reported by the open, with the device's reason.
    if (m_woc.dwFormats == 0 && waveOutQueryFormat(m_uDeviceID, m_wfx) == WAVERR_BADFORMAT) {
        MyMessageBox("Not supported wave format", 0);
        return 0;
    }
    CalcForProgess();
    if (!AllocateMemory(m_dwBlockLength)) {
        MyMessageBox("Allocate memory failed", 0);
        return 0;
    }
    WaveOutNotify notify;
    notify.proc = &CWavePlay::waveOutProc;
    notify.instance = reinterpret_cast<uintptr_t>(this);
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, m_uDeviceID, m_wfx, notify) != MMSYSERR_NOERROR) {
        std::string reason = waveOutLastOpenError();
        MyMessageBox(reason.empty() ? "waveOutOpen failed" : "waveOutOpen failed\n" + reason, 0);
        return 0;
    }
    // Window messages of an earlier device read the handle on the view's
    // thread.
    std::lock_guard lock(g_csWavePlay);
    m_hWaveOut = device;
    return 1;
}

void CWavePlay::CalcForProgess()
{
    m_nProgress = 0;
    if (m_dwDataSize <= m_dwBlockLength)
        m_dwBlockLength = m_dwDataSize;
    else
        m_dwBlockLength = kDefaultBlockLength;
    m_nRangeMax = static_cast<int32_t>((static_cast<uint64_t>(m_dwDataSize) + m_dwBlockLength - 1) / m_dwBlockLength);
    PostToParent(WM_WAVEPLAY_PROGRESS, static_cast<uint64_t>(m_nRangeMax), -1);
}

int CWavePlay::AllocateMemory(uint32_t)
{
    Release();
    uint32_t count = m_wfx.wBitsPerSample / 8u + m_wfx.nSamplesPerSec / 11025u + m_wfx.nChannels;
    m_nBufferCount = count < kMaxBufferCount ? count : kMaxBufferCount;
    m_ppBuffers.reset(new (std::nothrow) std::unique_ptr<uint8_t[]>[m_nBufferCount]);
    m_ppHeaders.reset(new (std::nothrow) std::unique_ptr<WAVEHDR>[m_nBufferCount]);
    if (!m_ppBuffers || !m_ppHeaders)
        return 0;
    if (m_hParent && !m_rcClient.empty()) {
        m_pLeftData.reset(new (std::nothrow) uint8_t[m_dwBlockLength]());
        m_pRightData.reset(new (std::nothrow) uint8_t[m_dwBlockLength]());
        if (!m_pLeftData || !m_pRightData)
            return 0;
    }
    for (uint32_t i = 0; i < m_nBufferCount; ++i) {
        m_ppHeaders[i].reset(new (std::nothrow) WAVEHDR());
        m_ppBuffers[i].reset(new (std::nothrow) uint8_t[m_dwBlockLength == 0 ? 1 : m_dwBlockLength]());
        if (!m_ppHeaders[i] || !m_ppBuffers[i])
            return 0;
    }
    return 1;
}

void CWavePlay::Release()
{
    m_ppBuffers.reset();
    m_ppHeaders.reset();
    m_pLeftData.reset();
    m_pRightData.reset();
}

int CWavePlay::ReadSoundDataFromFile(uint8_t* buffer, int& length)
{
    if (!buffer || length <= 0 || !m_hmmio.isOpen() || m_dwBytesRead >= m_dwDataSize)
        return 0;
    const int wanted = length;
    // Counted in 64 bits: a count that passed 4 GB would wrap to the start.
    uint64_t consumed = static_cast<uint64_t>(m_dwBytesRead) + static_cast<uint64_t>(length);
    m_dwBytesRead = consumed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(consumed);
    if (consumed >= m_dwDataSize) {
        int64_t left = static_cast<int64_t>(length) - static_cast<int64_t>(consumed - m_dwDataSize);
        if (left <= 0) {
            std::memset(buffer, 0, static_cast<size_t>(wanted));
            return 0;
        }
        length = static_cast<int>(left);
    }
    const size_t got = m_hmmio.read(buffer, static_cast<size_t>(length));
    // What a file cut short leaves unread plays as silence.
    std::memset(buffer + got, 0, static_cast<size_t>(wanted) - got);
    m_nProgress += 1;
    PostToParent(WM_WAVEPLAY_PROGRESS, static_cast<uint64_t>(m_nProgress), m_nRangeMax);
    return 1;
}

uint32_t CWavePlay::SplitStereo2Mono(WAVEFORMATEX format, const uint8_t* block, uint32_t length)
{
    if (!block || length == 0 || !m_pLeftData || !m_pRightData)
        return 0;
    if (format.nChannels == 1) {
        std::memcpy(m_pLeftData.get(), block, length);
        std::memcpy(m_pRightData.get(), block, length);
        return length;
    }
    const uint32_t size = format.wBitsPerSample / 8u;
    if (size == 0)
        return 0;
    uint32_t written = 0;
    // Whole frames only: a partial frame at the end of the data is left out.
    for (uint32_t i = 0; i + 2 * size <= length; i += 2 * size) {
        std::memcpy(m_pLeftData.get() + written, block + i, size);
        std::memcpy(m_pRightData.get() + written, block + i + size, size);
        written += size;
    }
    return written;
}

int CWavePlay::AddOutputBufferToQueue(int index, int length)
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_nBufferCount || !m_ppBuffers ||
        !m_ppBuffers[static_cast<size_t>(index)] || !m_ppHeaders || !m_ppHeaders[static_cast<size_t>(index)])
        return 0;
    uint8_t* buffer = m_ppBuffers[static_cast<size_t>(index)].get();
    WAVEHDR& header = *m_ppHeaders[static_cast<size_t>(index)];
    header = WAVEHDR{};
    header.lpData = buffer;
    const int volume = m_nOutputVolume.load();
    if (m_wfx.wBitsPerSample == 8)
        ScaleBlock8(buffer, length, volume);
    else
        ScaleBlock16(buffer, length, volume);
    header.dwBufferLength = static_cast<uint32_t>(length);
    header.dwBytesRecorded = static_cast<uint32_t>(length);
    header.dwFlags = 0;
    header.dwUser = static_cast<uintptr_t>(index);
    if (waveOutPrepareHeader(m_hWaveOut, header) != MMSYSERR_NOERROR) {
        MyMessageBox("waveOutPrepareHeader failed", 0);
        return 0;
    }
    if (waveOutWrite(m_hWaveOut, header) != MMSYSERR_NOERROR) {
        MyMessageBox("waveOutWrite failed", 0);
        return 0;
    }
    m_nQueued += 1;
    if (m_hParent && !m_rcClient.empty())
        DrawWave(SplitStereo2Mono(m_wfx, buffer, static_cast<uint32_t>(length)));
    return 1;
}

void CWavePlay::QueueInitialBuffers()
{
    std::lock_guard lock(g_csWavePlay);
    for (uint32_t i = 0; i < m_nBufferCount; ++i) {
        int length = static_cast<int>(m_dwBlockLength);
        if (!ReadSoundDataFromFile(m_ppBuffers[i].get(), length))
            break;
        if (!AddOutputBufferToQueue(static_cast<int>(i), length)) {
            MyMessageBox("Add output buffer to queue failed", 0);
            // With nothing queued no buffer comes back to end the pass.
            if (m_nQueued == 0 && m_bPlaying) {
                m_bPlaying = 0;
                postWindowMessage(mainWindow(), WM_WAVEPLAY_CLOSE, 0, 0);
            }
            break;
        }
    }
}

void CWavePlay::Play(std::string path)
{
    std::lock_guard state(m_csState);
    if (m_bPlaying)
        return;
    if (m_bPaused && m_hWaveOut) {
        if (MarkResumed()) {
            if (waveOutRestart(m_hWaveOut) != MMSYSERR_NOERROR)
                MyMessageBox("waveOutRestart failed", 0);
            return;
        }
        // The pass ended while paused: nothing is left to resume, so the
        // path is played anew.
    }
    // An ended pass leaves its file and device open; open both anew only
    // after closing them, or each play would leak a device.
    if (m_hWaveOut || m_hmmio.isOpen())
        Stop();
    if (!Open(path, 1))
        return;
    {
        std::lock_guard lock(g_csWavePlay);
        m_bPaused = 0;
        m_bPlaying = 1;
        m_dwBytesRead = 0;
        m_nQueued = 0;
        m_strFilePath = path;
    }
    QueueInitialBuffers();
}

uint32_t CWavePlay::waveOutProc(HWAVEOUT device, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t)
{
    auto* self = reinterpret_cast<CWavePlay*>(instance);
    std::lock_guard lock(g_csWavePlay);
    if (message != WOM_DONE || g_bResetting.load() || !device || !self)
        return 1;
    auto* header = reinterpret_cast<WAVEHDR*>(param1);
    if (waveOutUnprepareHeader(device, *header) != MMSYSERR_NOERROR) {
        self->MyMessageBox("waveOutUnprepareHeader failed", 0);
        return 0;
    }
    self->m_nQueued -= 1;
    // A device that stopped for good hands every buffer back at once and
    // takes none again: the pass ends, once, with the device's reason.
    const std::string lost = waveOutFailure(device);
    if (lost.empty())
        self->RefillBuffer(header->dwUser);
    if (self->m_nQueued == 0) {
        if (!lost.empty()) {
            if (self->m_bPlaying || self->m_bPaused) {
                self->m_bPlaying = 0;
                self->m_bPaused = 0;
                self->MyMessageBox(std::string(kOutputStopped) + lost, 0);
                postWindowMessage(mainWindow(), WM_WAVEPLAY_CLOSE, 0, 0);
            }
        } else if (self->m_bRepeat) {
            self->PrepareRepeat();
        } else if (self->m_bPlaying || self->m_bPaused) {
            // With both clear a Stop is under way; it reports the close itself.
            // A pass that ends on a paused device has nothing left to resume.
            self->m_bPlaying = 0;
            self->m_bPaused = 0;
            postWindowMessage(mainWindow(), WM_WAVEPLAY_CLOSE, 0, 0);
        }
    }
    return 1;
}

void CWavePlay::RefillBuffer(uintptr_t index)
{
    if (!(m_bPlaying || m_bPaused) || index >= m_nBufferCount || !m_ppBuffers)
        return;
    int length = static_cast<int>(m_dwBlockLength);
    if (ReadSoundDataFromFile(m_ppBuffers[index].get(), length))
        AddOutputBufferToQueue(static_cast<int>(index), length);
}

intptr_t CWavePlay::OnMM_WOM_DONE(uint64_t, int64_t lParam)
{
    std::unique_lock lock(g_csWavePlay);
    if (g_bResetting.load() || !m_hWaveOut)
        return 0;
    // The header comes in a message that anyone may post: only one of ours
    // is taken.
    WAVEHDR* header = nullptr;
    for (uint32_t i = 0; m_ppHeaders && i < m_nBufferCount; ++i)
        if (reinterpret_cast<int64_t>(m_ppHeaders[i].get()) == lParam)
            header = m_ppHeaders[i].get();
    if (!header)
        return 0;
    waveOutUnprepareHeader(m_hWaveOut, *header);
    m_nQueued -= 1;
    const std::string lost = waveOutFailure(m_hWaveOut);
    if (lost.empty())
        RefillBuffer(header->dwUser);
    if (m_nQueued == 0) {
        if (!lost.empty() && (m_bPlaying || m_bPaused)) {
            MyMessageBox(std::string(kOutputStopped) + lost, 0);
            lock.unlock();
            Stop();
        } else if (m_bRepeat && lost.empty()) {
            PrepareRepeat();
        } else {
            lock.unlock();
            Stop();
        }
    }
    return 0;
}

intptr_t CWavePlay::OnMM_WOM_CLOSE(uint64_t, int64_t) { return 0; }

intptr_t CWavePlay::OnClose(uint64_t, int64_t)
{
    Close();
    return 0;
}

void CWavePlay::PrepareRepeat()
{
    // Neither playing nor paused with buffers coming back: a Stop is under
    // way. Going on would reopen the file it closed and mark the player as
    // playing after it.
    if (!m_bPlaying && !m_bPaused)
        return;
    m_nProgress = 0;
    PostToParent(WM_WAVEPLAY_PROGRESS, 0, m_nRangeMax);
    std::this_thread::sleep_for(kRepeatPause);
    if (!m_bPlaying && !m_bPaused)
        return;
    if (!m_hmmio.isOpen() && !Open(m_strFilePath, 1))
        return;
    if (!m_hWaveOut) {
        // Completions go to the view when there is one, else to the callback
        // (a parent whose view could not be made has no window to notify).
        WaveOutNotify notify;
        if (m_hParent && HasWindow()) {
            notify.window = GetSafeHwnd();
        } else {
            notify.proc = &CWavePlay::waveOutProc;
            notify.instance = reinterpret_cast<uintptr_t>(this);
        }
        if (waveOutOpen(&m_hWaveOut, m_uDeviceID, m_wfx, notify) != MMSYSERR_NOERROR)
            m_hWaveOut = nullptr;
    }
    // A device paused while the last buffer came back stays paused: the new
    // pass waits in its queue for the Restart.
    const bool paused = m_bPaused;
    m_bPaused = paused ? 1 : 0;
    m_bPlaying = paused ? 0 : 1;
    m_dwBytesRead = 0;
    m_nQueued = 0;
    m_hmmio.seek(static_cast<uint32_t>(m_lDataOffset));
    QueueInitialBuffers();
}

void CWavePlay::Stop()
{
    std::lock_guard state(m_csState);
    // The flags go first, before the lock: refills and a repeat on the
    // output's thread stop at them and let go of the lock. An output that
    // returns buffers at once would otherwise take it back after every
    // buffer, and a repeating file never ends, so Stop could wait for ever.
    // They are cleared without a device too: a player stopped is idle.
    m_bPaused = 0;
    m_bPlaying = 0;
    {
        // The output's thread may be reading the file.
        std::lock_guard lock(g_csWavePlay);
        CloseFile();
        if (!m_hWaveOut)
            return;
    }
    if (!TakeQueueBack(true))
        return;
    CloseDevice();
}

void CWavePlay::Close()
{
    std::lock_guard state(m_csState);
    if (!m_hWaveOut)
        return;
    // The pass ends with the device: a repeat or a paused pass left marked
    // as playing would make every later Play and Stop do nothing.
    m_bPaused = 0;
    m_bPlaying = 0;
    if (!TakeQueueBack(false))
        return;
    CloseDevice();
}

bool CWavePlay::TakeQueueBack(bool pauseFirst)
{
    {
        std::lock_guard lock(g_csWavePlay);
        if (!m_hWaveOut)
            return false;
        // Again, and in the same hold as the reset flag: a repeat that was
        // already past its check has set them to playing.
        m_bPaused = 0;
        m_bPlaying = 0;
        g_bResetting = 1;
    }
    // Outside the lock: the reset hands every buffer to the callback, which
    // takes it.
    if (pauseFirst && waveOutPause(m_hWaveOut) != MMSYSERR_NOERROR)
        MyMessageBox("waveOutPause failed", 0);
    if (waveOutReset(m_hWaveOut) != MMSYSERR_NOERROR) {
        MyMessageBox("waveOutReset failed", 0);
        // The queued buffers did not come back: let them play out, or the
        // close would wait for them for ever on a paused device.
        waveOutRestart(m_hWaveOut);
    }
    g_bResetting = 0;
    return true;
}

void CWavePlay::CloseDevice()
{
    // After a reset every buffer is back; only a device whose reset failed
    // still plays some, and then for a bounded time.
    const auto deadline = std::chrono::steady_clock::now() + kLongestPlayOut;
    for (uint32_t i = 0; m_ppHeaders && i < m_nBufferCount; ++i) {
        WAVEHDR* header = m_ppHeaders[i].get();
        if (!header || !(headerFlags(*header) & (WHDR_DONE | WHDR_PREPARED)))
            continue;
        while (waveOutUnprepareHeader(m_hWaveOut, *header) == WAVERR_STILLPLAYING &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kStillPlayingWait);
    }
    uint32_t result = waveOutClose(m_hWaveOut);
    if (result == WAVERR_STILLPLAYING) {
        // A buffer was queued again while the others were unprepared: the
        // device cannot close with it, and left open it would go on calling
        // back into this object. Take the queue back and close.
        g_bResetting = 1;
        waveOutReset(m_hWaveOut);
        g_bResetting = 0;
        result = waveOutClose(m_hWaveOut);
    }
    if (result != MMSYSERR_NOERROR)
        MyMessageBox("waveOutClose failed", 0);
    {
        std::lock_guard lock(g_csWavePlay);
        m_hWaveOut = nullptr;
    }
    if (m_hParent && !m_rcClient.empty() && HasWindow()) {
        std::lock_guard lock(g_csWavePlay);
        ClientDC dc(*this);
        DrawWindowBG(dc.dc());
    }
    PostToParent(WM_WAVEPLAY_PROGRESS, 0, m_nRangeMax);
    PostToParent(WM_WAVEPLAY_CLOSE, 0, 0);
}

void CWavePlay::Pause()
{
    std::lock_guard state(m_csState);
    if (!m_hWaveOut || !m_bPlaying)
        return;
    if (waveOutPause(m_hWaveOut) != MMSYSERR_NOERROR) {
        MyMessageBox("waveOutPause failed", 0);
        return;
    }
    // Under the lock, as the callback ends a pass under it: a pass that
    // ended meanwhile is not marked as paused.
    std::lock_guard lock(g_csWavePlay);
    if (!m_bPlaying)
        return;
    m_bPaused = 1;
    m_bPlaying = 0;
}

void CWavePlay::Restart()
{
    std::lock_guard state(m_csState);
    if (!m_hWaveOut || !MarkResumed())
        return;
    if (waveOutRestart(m_hWaveOut) != MMSYSERR_NOERROR)
        MyMessageBox("waveOutRestart failed", 0);
}

bool CWavePlay::MarkResumed()
{
    // Under the lock, as the callback ends a pass under it: a device with
    // nothing queued would otherwise be marked as playing for good.
    std::lock_guard lock(g_csWavePlay);
    m_bPaused = 0;
    if (m_nQueued == 0)
        return false;
    m_bPlaying = 1;
    return true;
}

int CWavePlay::IsPlaying() const { return m_bPlaying; }

int CWavePlay::IsPaused() const { return m_bPaused; }

void CWavePlay::SetRepeat(int repeat) { m_bRepeat = repeat; }

void CWavePlay::SetOutputVolume(int volume) { m_nOutputVolume = volume; }

void CWavePlay::SetPosition(int block)
{
    std::lock_guard lock(g_csWavePlay);
    // A negative block would read the file's headers as sound.
    if (!m_hmmio.isOpen() || block < 0)
        return;
    uint64_t offset = static_cast<uint64_t>(block) * m_dwBlockLength;
    m_hmmio.seek(static_cast<uint64_t>(static_cast<uint32_t>(m_lDataOffset)) + offset);
    m_nProgress = block;
    m_dwBytesRead = offset > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(offset);
}

int CWavePlay::GetRangeMax() const { return m_nRangeMax; }

void CWavePlay::PostToParent(uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (m_hParent)
        postWindowMessage(m_hParent, message, wParam, lParam);
}
