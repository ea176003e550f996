// Public C interface of libvoxbank: builds, checks and opens user-voice data
// files. Paths are zero-terminated 8-bit strings; results are 1 for success
// and 0 for failure. Every failure is reported through the message sink.
#pragma once

#if defined(VOXBANK_BUILDING)
#define VOXBANK_API __attribute__((visibility("default")))
#else
#define VOXBANK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

VOXBANK_API int makeuservoice(const char* datFile, const char* lstFile);
VOXBANK_API void makeUserVoiceInit(void);
VOXBANK_API void makeUserVoiceRelease(void);
VOXBANK_API int makeUserVoiceGetTotalVoiceNo(void);
VOXBANK_API int makeUserVoiceGetTotalSampleNo(void);
VOXBANK_API int makeUserVoiceCheckDatFile(const char* datFile);
VOXBANK_API int makeUserVoiceOpenDatFile(const char* datFile);

// nameOut must hold 33 bytes, pathOut 256 bytes. An index outside the table
// gives an empty text.
VOXBANK_API void GetMakeUserVoiceName(int voiceIndex, char* nameOut);
VOXBANK_API void GetMakeUserVoicePath(int voiceIndex, int slotIndex, char* pathOut);
VOXBANK_API int GetMakeUserVoiceVolume(int voiceIndex, int slotIndex);
VOXBANK_API int GetMakeUserVoiceVelLow(int voiceIndex, int slotIndex);
VOXBANK_API int GetMakeUserVoiceVelHi(int voiceIndex, int slotIndex);

VOXBANK_API void SetFlashVID(int vid);
VOXBANK_API void SetFlashPID1(int pid);
VOXBANK_API void SetFlashPID2(int pid);
VOXBANK_API void SetFlashPID3(int pid);

// Message boxes. Box types: 0x10 error, 0x40 information, 0x30 warning,
// 0 plain application box. Boxes never block; a host decides how to show them.
typedef void (*VoxbankMessageSink)(void* user, const char* caption, const char* text, unsigned int boxType);

// Installs a process-wide handler for every message box; a null sink
// restores the default, which prints one line on stderr.
VOXBANK_API void voxbankSetMessageSink(VoxbankMessageSink sink, void* user);

// Names the application folder (working files, Flash/, Samples/) before the
// library first uses it. Returns 0 when the folder has already been fixed.
VOXBANK_API int voxbankSetApplicationFolder(const char* folder);

#ifdef __cplusplus
}
#endif
