// CWavePlay: the sample player. It checks and loads WAV files, plays them
// through the wave output (a ring of buffers refilled from the output's
// completion thread) and, given a parent window, draws each queued block in
// a child window of its own.
//
// The check of a file is the platform's WAV reader (platform/wav/), which
// libvoxbank uses on its own; only libsamplescope holds the player, with
// its engine and view (player/engine/).
//
// Threads: the host's thread calls the public members; the output's thread
// runs waveOutProc; the view's event thread runs the message map. The module
// lock g_csWavePlay (recursive) serialises the callback with the initial
// queueing and with everything the view draws from; g_bResetting makes the
// callback ignore the buffers that a Stop hands back.
#pragma once

#include "platform/Riff.h"
#include "platform/WaveFormat.h"
#include "platform/WaveOut.h"
#include "platform/draw/Draw.h"
#include "platform/draw/Window.h"
#include "platform/wav/WavLayout.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Notifications posted to the parent window.
constexpr uint32_t WM_WAVEPLAY_PROGRESS = 1857;
constexpr uint32_t WM_WAVEPLAY_CLOSE = 3266;

// libsamplescope exports the class with all its members.
#define WAVEPLAY_CLASS_API __attribute__((visibility("default")))

class WAVEPLAY_CLASS_API CWavePlay : public platform::Window {
public:
    // A loop record of the sampler chunk, as the file stores it.
    using LOOP_RECORD = platform::wav::LoopRecord;

    CWavePlay();
    ~CWavePlay() override;

    // ---- Checking and loading ----
    // Accepts a RIFF "WAVE" file with a PCM "fmt " of 8 or 16 bits and a
    // nonempty "data" chunk; fills format, the data size and offset, the
    // tuning and the last loop. closeFlag 0 keeps the file open in m_hmmio.
    int CheckValidity(std::string path, WAVEFORMATEX& format, int closeFlag);
    // Play flag 0: checks the file into m_wfx and closes it. Nonzero: also
    // opens the device and allocates the ring. A missing file gives 0
    // without a message.
    int Open(std::string path, int playFlag);
    // Open with play flag 0 over bytes already at hand: a build that read
    // the headers of its samples ahead. path names the file in messages.
    int OpenFrom(std::unique_ptr<platform::ByteSource> source, const std::string& path);
    void CalcCTuneFTune(int unityNote, int samplePeriod, int sampleRate);
    void GetWaveFormatEx(WAVEFORMATEX& format) const;
    int GetDataSize() const;
    void GetLoopStartLoopEnd(uint32_t& start, uint32_t& end) const;
    void GetCTuneFTune(int& coarse, int& fine) const;

    // ---- Playing ----
    void Play(std::string path);
    void Pause();
    void Restart();
    void Stop();
    void Close();
    int IsPlaying() const;
    int IsPaused() const;
    void SetRepeat(int repeat);
    void SetOutputVolume(int volume);
    void SetPosition(int block);
    int GetRangeMax() const;

    uint32_t GetNumDevsOut();
    void GetDevNum(uint32_t& count);
    void GetDevID(uint32_t& id);
    void SetDevID(uint32_t id);
    void GetProductNames(std::vector<std::string>& names);
    void GetWaveOutCaps(platform::WAVEOUTCAPSA& caps) const;

    void SetVolume(uint32_t volume);
    void GetVolume(uint32_t& volume);
    void SetVolumeLR(uint16_t left, uint16_t right);
    void GetVolumeLR(uint16_t& left, uint16_t& right);
    void SetPitch(uint32_t pitch);
    void GetPitch(uint32_t& pitch);
    void SetPlaybackRate(uint32_t rate);
    void GetPlaybackRate(uint32_t& rate);

    // ---- The view ----
    void Init(platform::WindowId parent, const platform::Rect* rect, uint32_t blockLength, uint32_t deviceId);
    void SetColors(platform::Colour back, platform::Colour wave, platform::Colour text, platform::Colour grid);
    void GetColors(platform::Colour& back, platform::Colour& wave, platform::Colour& text,
                   platform::Colour& grid) const;

    // Kept protected rather than private so that tests reach single steps
    // through a subclass.
protected:
    // Kind 0 error, 1 warning, 2 information; any other kind shows nothing.
    void MyMessageBox(std::string text, unsigned int kind);
    int AllocateMemory(uint32_t length);
    void Release();
    int ReadSoundDataFromFile(uint8_t* buffer, int& length);
    uint32_t SplitStereo2Mono(WAVEFORMATEX format, const uint8_t* block, uint32_t length);

    int AddOutputBufferToQueue(int index, int length);
    void PrepareRepeat();
    void CalcForProgess();
    static uint32_t waveOutProc(platform::HWAVEOUT device, uint32_t message, uintptr_t instance, uintptr_t param1,
                                uintptr_t param2);

    int Create(platform::WindowId parent, const platform::Rect* rect);
    platform::Rect GetDrawRect(int firstChannel) const;
    void DrawWindowBG(platform::DrawContext& dc);
    void DrawWave(uint32_t bytesPerChannel);
    void DrwaWave8(platform::DrawContext& dc, const uint8_t* samples, uint32_t count, int firstChannel);
    void DrwaWave16(platform::DrawContext& dc, const int16_t* samples, uint32_t count, int firstChannel);

    intptr_t OnClose(uint64_t wParam, int64_t lParam);
    intptr_t OnMM_WOM_DONE(uint64_t wParam, int64_t lParam);
    intptr_t OnMM_WOM_CLOSE(uint64_t wParam, int64_t lParam);
    int OnEraseBkgnd(platform::DrawContext* dc);
    static const platform::MessageMap* GetThisMessageMap();
    const platform::MessageMap* GetMessageMap() const override;

    // The play part of Open: device capabilities, block setup, ring, device.
    int PrepareToPlay();
    // The initial queueing of Play and of a repeat.
    void QueueInitialBuffers();
    // Reads the next block into a returned buffer and queues it again, while
    // playing or paused.
    void RefillBuffer(uintptr_t index);
    // Play and Restart of a paused or ended pass: marks the player as
    // playing when buffers are queued; false (and not paused) when the
    // pass has ended.
    bool MarkResumed();
    // The handler of WM_ERASEBKGND: takes the module lock, then a ClientDC.
    intptr_t OnEraseMessage(uint64_t wParam, int64_t lParam);
    void CloseFile();
    // The first half of Stop and Close: the flags cleared and every queued
    // buffer taken back under the reset flag (paused first for Stop).
    // False when no device is open.
    bool TakeQueueBack(bool pauseFirst);
    // The second half: headers unprepared, the device closed, the view
    // cleared, the parent told.
    void CloseDevice();
    // The check over bytes from any source (a buffer, for fuzzing); path is
    // only used in the messages. CheckValidity opens the file and calls it.
    int CheckValidityFrom(std::unique_ptr<platform::ByteSource> source, const std::string& path, WAVEFORMATEX& format,
                          int closeFlag);
    void PostToParent(uint32_t message, uint64_t wParam, int64_t lParam);
    // A device control may run: a device is open and has the support bit;
    // without the bit the refusal is shown.
    bool HasControl(uint32_t bit, const char* refusal);

    // Held by every change of the play state that a caller makes (Play,
    // Pause, Restart, Stop, Close), from the host's thread or the view's.
    // The output's thread never takes it, so a holder may wait for the
    // output: two closes never meet on one device.
    std::recursive_mutex m_csState;

    platform::WindowId m_hParent = 0;
    platform::Rect m_rcClient{};
    platform::Pen m_penCenter;
    platform::Pen m_penWave;
    platform::Pen m_penGrid;
    std::unique_ptr<uint8_t[]> m_pLeftData;
    std::unique_ptr<uint8_t[]> m_pRightData;
    platform::Colour m_crBack = 0x000000;
    platform::Colour m_crWave = 0xA7F34B;
    platform::Colour m_crText = 0x686C62;
    platform::Colour m_crGrid = 0x003500;
    // Read by the output's thread and the host's without the module lock.
    std::atomic<int32_t> m_bPlaying{0};
    std::atomic<int32_t> m_bPaused{0};
    std::atomic<int32_t> m_bRepeat{0};
    uint32_t m_uDeviceID = platform::WAVE_MAPPER;
    platform::RiffFile m_hmmio;
    platform::RiffChunk m_ckRiff{};
    platform::RiffChunk m_ckChunk{};
    uint32_t m_dwFmtSize = 0;
    uint32_t m_dwSmplSize = 0;
    uint32_t m_dwBlockLength = 4096;
    uint32_t m_nBufferCount = 0;
    int32_t m_nQueued = 0;
    platform::HWAVEOUT m_hWaveOut = nullptr;
    WAVEFORMATEX m_wfx{};
    platform::WAVEOUTCAPSA m_woc{};
    std::unique_ptr<std::unique_ptr<uint8_t[]>[]> m_ppBuffers;
    std::unique_ptr<std::unique_ptr<platform::WAVEHDR>[]> m_ppHeaders;
    LOOP_RECORD m_Loop{};
    int32_t m_nCoarseTune = 0;
    int32_t m_nFineTune = 0;
    std::atomic<int32_t> m_nOutputVolume{127};
    std::string m_strFilePath;
    uint32_t m_dwDataSize = 0;
    uint32_t m_dwBytesRead = 0;
    int32_t m_nRangeMax = 0;
    int32_t m_lDataOffset = 0;
    int32_t m_nProgress = 0;

    // The background that DrawWave drew last and what it was drawn from:
    // the next block copies it while none of these has changed.
    struct BackgroundKey {
        platform::Rect client{};
        platform::Colour back = 0;
        platform::Colour text = 0;
        platform::Pen grid;
        platform::Pen centre;
        bool operator==(const BackgroundKey& other) const;
    };
    BackgroundKey BackgroundNow() const;
    void DrawCachedBackground(platform::DrawContext& dc);
    platform::Raster m_background;
    BackgroundKey m_backgroundKey{};
};
