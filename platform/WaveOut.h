// Wave output: a queue of PCM buffers played by a device, each buffer handed
// back through a completion callback that runs on a thread of the output's
// own (or posted as MM_WOM_DONE to a window). The numbering of results,
// header flags and messages is the one the player was written against.
//
// Three outputs stand behind the same calls: ALSA (the default), a null
// output that only keeps time, and a capture output that writes what would
// have been heard into a WAV file. selectWaveOutput chooses one for the
// calls that follow; SAMPLESCOPE_OUTPUT gives the first choice.
#pragma once

#include "platform/WaveFormat.h"
#include "platform/draw/Window.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Results (0 is success).
enum : uint32_t {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_ALLOCATED = 4,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NODRIVER = 6,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_NOTSUPPORTED = 8,
    MMSYSERR_INVALPARAM = 11,
    WAVERR_BADFORMAT = 32,
    WAVERR_STILLPLAYING = 33,
    WAVERR_UNPREPARED = 34,
};

constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;

// Completion messages: the callback's message, and the window message of the
// same meaning.
enum : uint32_t {
    WOM_OPEN = 0x3BB,
    WOM_CLOSE = 0x3BC,
    WOM_DONE = 0x3BD,
    MM_WOM_OPEN = 0x3BB,
    MM_WOM_CLOSE = 0x3BC,
    MM_WOM_DONE = 0x3BD,
};

// Header flags.
enum : uint32_t {
    WHDR_DONE = 0x01,
    WHDR_PREPARED = 0x02,
    WHDR_BEGINLOOP = 0x04,
    WHDR_ENDLOOP = 0x08,
    WHDR_INQUEUE = 0x10,
};

// Support bits of the capabilities.
enum : uint32_t {
    WAVECAPS_PITCH = 0x01,
    WAVECAPS_PLAYBACKRATE = 0x02,
    WAVECAPS_VOLUME = 0x04,
    WAVECAPS_LRVOLUME = 0x08,
};

// One buffer of the queue. Pointers take their natural width here, so the
// record is 48 bytes rather than the 32 of a 32-bit build; its fields and
// their order are unchanged. dwFlags is written by the output's thread:
// read it with headerFlags().
struct WAVEHDR {
    uint8_t* lpData;
    uint32_t dwBufferLength;
    uint32_t dwBytesRecorded;
    uintptr_t dwUser;
    uint32_t dwFlags;
    uint32_t dwLoops;
    WAVEHDR* lpNext;
    uintptr_t reserved;
};

uint32_t headerFlags(const WAVEHDR& header);

#pragma pack(push, 1)
struct WAVEOUTCAPSA {
    uint16_t wMid;
    uint16_t wPid;
    uint32_t vDriverVersion;
    char szPname[32];
    uint32_t dwFormats; // standard formats the device takes; 0: ask with a query
    uint16_t wChannels;
    uint16_t wReserved1;
    uint32_t dwSupport; // WAVECAPS_* bits
};
#pragma pack(pop)
static_assert(sizeof(WAVEOUTCAPSA) == 52, "capabilities record is 52 bytes");

class WaveOutStream;
using HWAVEOUT = WaveOutStream*;

// [in] device: the handle; [in] message: WOM_OPEN, WOM_DONE or WOM_CLOSE;
// [in] instance: what the opener gave; [in] param1: the returned WAVEHDR*
// for WOM_DONE. Runs on the output's own thread.
using WaveOutProc = uint32_t (*)(HWAVEOUT device, uint32_t message, uintptr_t instance, uintptr_t param1,
                                 uintptr_t param2);

// Where completions go: to proc with instance, or, when proc is null and
// window is set, as MM_WOM_* window messages (wParam device, lParam header).
struct WaveOutNotify {
    WaveOutProc proc = nullptr;
    uintptr_t instance = 0;
    WindowId window = 0;
};

// An open device. Every call may come from any thread, including the
// completion callback itself.
class WaveOutStream {
public:
    virtual ~WaveOutStream() = default;
    virtual uint32_t prepareHeader(WAVEHDR& header) = 0;
    // WAVERR_STILLPLAYING while the buffer is queued.
    virtual uint32_t unprepareHeader(WAVEHDR& header) = 0;
    // WAVERR_UNPREPARED for a header that was not prepared.
    virtual uint32_t write(WAVEHDR& header) = 0;
    // Pause and restart keep the queued data.
    virtual uint32_t pause() = 0;
    virtual uint32_t restart() = 0;
    // Drops what is queued; every queued buffer comes back (WHDR_DONE set)
    // through the completion before reset returns.
    virtual uint32_t reset() = 0;
    // WAVERR_STILLPLAYING while buffers are queued; after success the
    // stream is finished (the caller deletes it).
    virtual uint32_t close() = 0;
    virtual uint32_t deviceId(uint32_t& id) = 0;
    virtual uint32_t setVolume(uint32_t volume) = 0; // left low 16 bits, right high 16 bits
    virtual uint32_t getVolume(uint32_t& volume) = 0;
    virtual uint32_t setPitch(uint32_t pitch) = 0; // 16.16 fixed point
    virtual uint32_t getPitch(uint32_t& pitch) = 0;
    virtual uint32_t setPlaybackRate(uint32_t rate) = 0;
    virtual uint32_t getPlaybackRate(uint32_t& rate) = 0;
    // Why the device stopped for good (its server went away, its file could
    // not be written), or "" while it plays. Once stopped, every queued
    // buffer has come back and write refuses new ones.
    virtual std::string failure() { return {}; }
};

// A kind of output: its devices and how to open one.
class WaveOutBackend {
public:
    virtual ~WaveOutBackend() = default;
    virtual uint32_t deviceCount() = 0;
    // [in] device: 0 .. deviceCount()-1 or WAVE_MAPPER.
    virtual uint32_t capabilities(uint32_t device, WAVEOUTCAPSA& caps) = 0;
    virtual uint32_t queryFormat(uint32_t device, const WAVEFORMATEX& format) = 0;
    // [out] stream: the open device; [out] reason: the device's own words
    // when the open fails.
    virtual uint32_t open(uint32_t device, const WAVEFORMATEX& format, const WaveOutNotify& notify,
                          std::unique_ptr<WaveOutStream>& stream, std::string& reason) = 0;
    // For listings: the device's whole name (the capabilities hold 31
    // characters) and the output choice that plays on it, such as
    // "alsa:hw:CARD=PCH,DEV=0"; "" where no choice names it alone. False
    // for a device that is not there. By default the capabilities' name.
    virtual bool describe(uint32_t device, std::string& name, std::string& choice);
};

// Chooses the output for the calls that follow: "alsa", "alsa:NAME",
// "null", "null:SPEED" (SPEED times real time; 0 returns buffers at once),
// "wav:PATH" (capture, unpaced), "wav:PATH@SPEED" (capture, paced). An empty
// choice returns to SAMPLESCOPE_OUTPUT, else ALSA. False with error for a
// choice that names no output; an unusable SAMPLESCOPE_OUTPUT instead stays
// in force and fails every open with its reason.
bool selectWaveOutput(const std::string& choice, std::string& error);
// The choice in force, as it was given.
std::string currentWaveOutput();
// For tests: an output of their own (null returns to the selection).
void setWaveOutBackendForTesting(std::shared_ptr<WaveOutBackend> backend);

// The platform's calls over the chosen output.
uint32_t waveOutGetNumDevs();
uint32_t waveOutGetDevCaps(uint32_t device, WAVEOUTCAPSA& caps);
bool waveOutDescribe(uint32_t device, std::string& name, std::string& choice);
uint32_t waveOutQueryFormat(uint32_t device, const WAVEFORMATEX& format);
uint32_t waveOutOpen(HWAVEOUT* device, uint32_t deviceId, const WAVEFORMATEX& format, const WaveOutNotify& notify);
// Why the last failed waveOutOpen of this thread failed, in the device's words.
std::string waveOutLastOpenError();
// Why the open device stopped playing for good, or "" while it plays.
std::string waveOutFailure(HWAVEOUT device);
uint32_t waveOutPrepareHeader(HWAVEOUT device, WAVEHDR& header);
uint32_t waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR& header);
uint32_t waveOutWrite(HWAVEOUT device, WAVEHDR& header);
uint32_t waveOutPause(HWAVEOUT device);
uint32_t waveOutRestart(HWAVEOUT device);
uint32_t waveOutReset(HWAVEOUT device);
// Deletes the stream on success.
uint32_t waveOutClose(HWAVEOUT device);
uint32_t waveOutGetID(HWAVEOUT device, uint32_t& id);
uint32_t waveOutSetVolume(HWAVEOUT device, uint32_t volume);
uint32_t waveOutGetVolume(HWAVEOUT device, uint32_t& volume);
uint32_t waveOutSetPitch(HWAVEOUT device, uint32_t pitch);
uint32_t waveOutGetPitch(HWAVEOUT device, uint32_t& pitch);
uint32_t waveOutSetPlaybackRate(HWAVEOUT device, uint32_t rate);
uint32_t waveOutGetPlaybackRate(HWAVEOUT device, uint32_t& rate);

} // namespace platform
