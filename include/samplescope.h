/* Public C interface of libsamplescope: a WAV sample player with a waveform
   view. Seven plain functions drive one player owned by the library; the
   samplescope* extensions choose the audio output, receive messages and
   notifications, and read the view's picture. Paths are zero-terminated
   8-bit strings. Window handles are X11 window ids. */
#ifndef SAMPLESCOPE_H
#define SAMPLESCOPE_H

#include <stddef.h>
#include <stdint.h>

#if defined(SAMPLESCOPE_BUILDING)
#define SAMPLESCOPE_API __attribute__((visibility("default")))
#else
#define SAMPLESCOPE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The format record of a "fmt " chunk, 18 bytes. The library's own sources
   define the same record; the guard lets a file include both. */
#ifndef VOXBANK_WAVEFORMATEX_DEFINED
#define VOXBANK_WAVEFORMATEX_DEFINED
#pragma pack(push, 1)
typedef struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} WAVEFORMATEX;
#pragma pack(pop)
#endif

/* A rectangle in the parent's client coordinates. */
typedef struct {
    int32_t left, top, right, bottom;
} SamplescopeRect;

/* As the parent of waveplayInit: an offscreen view, drawn in memory only
   (hosts without X, tests). Notifications for it reach the notification
   sink with this value as the window. */
#define SAMPLESCOPE_OFFSCREEN_PARENT ((unsigned long)-1)

/* Notifications posted to the parent window. */
#define SAMPLESCOPE_WM_WAVEPLAY_PROGRESS 1857u /* wParam position (or range), lParam range (or -1) */
#define SAMPLESCOPE_WM_WAVEPLAY_CLOSE 3266u    /* the device was closed, or playback ended */

/* ---- The plain functions ---- */

/* Resets the player and makes its view a child of parent at rect (null: a
   window of size 0). parent 0: no view and no notifications. Call it while
   nothing plays. */
SAMPLESCOPE_API void waveplayInit(unsigned long parent, const SamplescopeRect* rect, unsigned int blockLength);
/* Opens path and starts playing; returns at once. While playing: nothing.
   While paused: resumes. */
SAMPLESCOPE_API void wavePlay(const char* path);
/* Stops and closes the file and the device. */
SAMPLESCOPE_API void waveplayStop(void);
/* 1 while blocks are being played, else 0. */
SAMPLESCOPE_API int waveplayIsPlaying(void);
/* Checks a WAV file and fills *format; 1 accepted, 0 not. closeFlag 0 keeps
   the file open until waveplayStop. */
SAMPLESCOPE_API int waveplayCheckValidity(const char* path, WAVEFORMATEX* format, int closeFlag);
/* Software volume of the blocks queued from now on, 0 to 255 (limited to
   the sample range): 8-bit samples are scaled by v/127, so 127 leaves them
   as they are; 16-bit samples by v/128, rounded, so 127 takes 32767 to
   32512 and 0 makes every sample 1. */
SAMPLESCOPE_API void waveplaySetOutputVolume(int volume);
/* 1: start again 500 ms after the end. */
SAMPLESCOPE_API void waveplaySetRepeat(int repeat);

/* ---- Extensions ---- */

/* Message boxes of the player: box type 0x10 error, 0x30 warning, 0x40
   information. A null sink restores the default, one line on stderr. */
typedef void (*SamplescopeMessageSink)(void* user, const char* caption, const char* text, unsigned int boxType);
SAMPLESCOPE_API void samplescopeSetMessageSink(SamplescopeMessageSink sink, void* user);

/* Window messages the player posts (to the parent, to the main window). The
   sink runs on the posting thread, often the audio thread: it must not call
   back into the player. Without a sink they go to the X11 window as client
   messages of the atom "SAMPLESCOPE_MESSAGE" (format 32; data: message,
   wParam low, wParam high, lParam low, lParam high). A null sink restores
   that default. */
typedef void (*SamplescopeNotificationSink)(void* user, unsigned long window, unsigned int message, uint64_t wParam,
                                            int64_t lParam);
SAMPLESCOPE_API void samplescopeSetNotificationSink(SamplescopeNotificationSink sink, void* user);

/* The application's main window, which gets WM_WAVEPLAY_CLOSE at the end of
   playback (0: none; the message then reaches the sink with window 0). */
SAMPLESCOPE_API void samplescopeSetMainWindow(unsigned long window);

/* The audio output of the next open: "alsa", "alsa:NAME", "null",
   "null:SPEED", "wav:PATH", "wav:PATH@SPEED"; null or "" returns to
   $SAMPLESCOPE_OUTPUT, else ALSA. 1 accepted, 0 (with a message) not. */
SAMPLESCOPE_API int samplescopeSetOutput(const char* choice);

/* Number of output devices, and the capabilities record (52 bytes: mid, pid,
   driver version, product name[32], formats, channels, reserved, support
   bits 1 pitch, 2 rate, 4 volume, 8 separate volume) of one device or of
   0xFFFFFFFF, the default. 1 when filled. */
SAMPLESCOPE_API unsigned int samplescopeGetDeviceCount(void);
SAMPLESCOPE_API int samplescopeGetDeviceCaps(unsigned int device, void* caps52);
/* The whole name of a device (or of 0xFFFFFFFF, the default) and the output
   choice that plays on it alone ("alsa:NAME"; "" when there is none), each
   cut to fit its buffer and zero-terminated. 1 when filled. */
SAMPLESCOPE_API int samplescopeGetDeviceNames(unsigned int device, char* name, size_t nameSize, char* output,
                                              size_t outputSize);

/* The view's picture as last drawn: width and height, and 0x00RRGGBB
   pixels row after row into a buffer of width * height words. 0 without a
   view or when the buffer is too small. */
SAMPLESCOPE_API int samplescopeGetViewSize(int* width, int* height);
SAMPLESCOPE_API int samplescopeCopyView(uint32_t* pixels, int width, int height);
/* Saves the picture as a PNG file; 1 on success, 0 with a message. */
SAMPLESCOPE_API int samplescopeSaveViewPng(const char* path);

/* A picture of a whole WAV file: each column the minimum and maximum of its
   samples, first channel above, second below, on the view's background and
   grid in the default colours. 1 on success, 0 with a message. */
SAMPLESCOPE_API int samplescopeRenderFile(const char* wavPath, const char* pngPath, int width, int height);

/* A picture of a WAV file as audio editors draw one: positive samples up,
   each chosen channel a lane over the whole height (a mono file fills it),
   each column the band from its smallest to its largest sample and, inside
   it, the band of its RMS level, and a time axis with labels along the
   bottom (left out below 60 pixels of height). Colours are 0xRRGGBB. */
typedef struct SamplescopeRenderOptions {
    int structSize;      /* sizeof(SamplescopeRenderOptions) */
    int width, height;   /* 1 to 16384 */
    int channels;        /* bit 0 first channel, bit 1 second; 0: all */
    double startSeconds; /* from here */
    double endSeconds;   /* to here; 0 or less: to the end */
    int bands;           /* bit 0 peaks, bit 1 RMS; 0: both */
    uint32_t background, peakColour, rmsColour, axisColour;
} SamplescopeRenderOptions;

/* Fills options with the defaults: 1200x300, all channels, the whole file,
   both bands, a light background. */
SAMPLESCOPE_API void samplescopeDefaultRenderOptions(SamplescopeRenderOptions* options);
/* 1 on success, 0 with a message (unreadable file, a channel the file does
   not have, an empty time range, a PNG error). */
SAMPLESCOPE_API int samplescopeRenderPicture(const char* wavPath, const char* pngPath,
                                             const SamplescopeRenderOptions* options);

#ifdef __cplusplus
}
#endif

#endif /* SAMPLESCOPE_H */
