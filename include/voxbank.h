/* Public C interface of libvoxbank: builds, checks and opens user-voice data
   files. Paths are zero-terminated 8-bit strings; results are 1 for success
   and 0 for failure. Every failure is reported through the message sink
   before the call returns. Calls are made one at a time: the library keeps
   one voice table for the whole process. A build or an open may use up to
   VOXBANK_THREADS threads of its own (default 4; 1 keeps all work on the
   calling thread), all joined before the call returns. */
#ifndef VOXBANK_H
#define VOXBANK_H

#if defined(VOXBANK_BUILDING)
#define VOXBANK_API __attribute__((visibility("default")))
#else
#define VOXBANK_API
#endif

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The plain functions ---- */

/* Builds datFile from the voice list lstFile and the WAV files it names; the
   voice table then holds the list's voices. 1 built, 0 failed. */
VOXBANK_API int makeuservoice(const char* datFile, const char* lstFile);
/* Empties the voice table: both counts 0, every name and path empty. */
VOXBANK_API void makeUserVoiceInit(void);
/* Frees the build's sample list; the voice table stays readable. */
VOXBANK_API void makeUserVoiceRelease(void);
/* Number of voices, and of samples, in the voice table (last build or open). */
VOXBANK_API int makeUserVoiceGetTotalVoiceNo(void);
VOXBANK_API int makeUserVoiceGetTotalSampleNo(void);
/* Verifies the signature and the section checksum of datFile. 1 valid, 0 not. */
VOXBANK_API int makeUserVoiceCheckDatFile(const char* datFile);
/* Reads datFile into the voice table and writes its samples as WAV files into
   Samples/ of the application folder; slot paths name those files. 1 opened. */
VOXBANK_API int makeUserVoiceOpenDatFile(const char* datFile);

/* The voice table, by 0-based voice index (below the voice count) and slot
   0 or 1. nameOut must hold 33 bytes, pathOut 256 bytes; both are filled to
   that size, zero-terminated. An index outside the table gives an empty text
   and 0; an unused slot has an empty path. */
VOXBANK_API void GetMakeUserVoiceName(int voiceIndex, char* nameOut);
VOXBANK_API void GetMakeUserVoicePath(int voiceIndex, int slotIndex, char* pathOut);
/* The slot's volume, and its lowest and highest velocity (0..127). */
VOXBANK_API int GetMakeUserVoiceVolume(int voiceIndex, int slotIndex);
VOXBANK_API int GetMakeUserVoiceVelLow(int voiceIndex, int slotIndex);
VOXBANK_API int GetMakeUserVoiceVelHi(int voiceIndex, int slotIndex);

/* Store a flash chip identity (vendor, three device words). A build always
   uses its fixed identity and overwrites what these stored. */
VOXBANK_API void SetFlashVID(int vid);
VOXBANK_API void SetFlashPID1(int pid);
VOXBANK_API void SetFlashPID2(int pid);
VOXBANK_API void SetFlashPID3(int pid);

/* ---- Extensions ---- */

/* Message boxes. Box types: 0x10 error, 0x40 information, 0x30 warning,
   0 plain application box. Boxes never block; a host decides how to show
   them. The sink runs on the calling thread, inside the call that failed. */
typedef void (*VoxbankMessageSink)(void* user, const char* caption, const char* text, unsigned int boxType);

/* Installs a process-wide handler for every message box; a null sink
   restores the default, which prints one line on stderr. */
VOXBANK_API void voxbankSetMessageSink(VoxbankMessageSink sink, void* user);

/* Names the application folder (Flash/ with the configure database, the
   build's TempFolder, SoundBank.bin and Samples/ of an open) before the
   library first uses it. Without it: $VOXBANK_APP_FOLDER, else the folder of
   the host's executable. Returns 0 when the folder has already been fixed. */
VOXBANK_API int voxbankSetApplicationFolder(const char* folder);

/* Seconds a build or an open waits for the application folder while another
   build or open of it (in this process or another) holds it, saying once
   that it waits and for what; 0, the default, refuses at once. */
VOXBANK_API void voxbankSetLockWait(int seconds);

/* Removes the files a build or an open is writing at this moment (the hidden
   staging file beside the data file), for a host that is about to end on a
   signal. Safe to call from a signal handler; the interrupted call must not
   be continued afterwards. */
VOXBANK_API void voxbankRemovePendingFiles(void);

/* Receives a report piece by piece, in order; text is zero-terminated and
   valid only during the call. */
typedef void (*VoxbankTextSink)(void* user, const char* text);

/* The json argument of the two reports below: 0 the whole report as text,
   1 (or any other nonzero value) one JSON object, VOXBANK_REPORT_SUMMARY its
   top level only as text, each list given by its length. */
#define VOXBANK_REPORT_SUMMARY 2

/* Looks into datFile without extracting it and writes a report through sink
   (nothing when sink is null): both headers with their stored and computed
   checksums, counts and offsets, every voice and sample record, the mapping
   table, each instrument's splits and sample addresses, the pool and the
   configure section's first lines. json nonzero: one JSON object. A damaged
   file is shown as far as it can be read. 1 when everything agrees, 0 when
   the report names an inconsistency or the file cannot be read. */
VOXBANK_API int voxbankInspectDatFile(const char* datFile, int json, VoxbankTextSink sink, void* user);

/* Writes a voice list for the WAV files of folder to listOut (null or empty:
   NAME.lst inside folder, NAME being the folder's name), one voice per file
   or per soft/hard pair, and a report of what it wrote through sink (json
   nonzero: one JSON object). Files the WAV reader refuses, and files a
   build would refuse (name or path too long, a name that differs from
   another only in case), are reported through the message sink and left
   out, so the list builds as it is. 1 when the list was written, 0 when no
   file could be used or the list could not be written. */
VOXBANK_API int voxbankNewVoiceList(const char* folder, const char* listOut, int json, VoxbankTextSink sink,
                                    void* user);

/* voxbankNewVoiceList with flags. Without VOXBANK_NEW_LIST_FORCE an existing
   list, or an existing converted sample, is left alone and the call fails.
   Files that are not 8- or 16-bit PCM WAV at 48 kHz or less (FLAC, AIFF,
   24-bit, float, 96 kHz, ...) are converted into a folder beside the list
   named after it ("kit.lst": "kit-wav/"); so are stereo layers that share a
   voice (mixed down to mono). */
#define VOXBANK_NEW_LIST_FORCE 1
VOXBANK_API int voxbankNewVoiceListWithFlags(const char* folder, const char* listOut, int flags, int json,
                                             VoxbankTextSink sink, void* user);

/* Imports a Hydrogen kit (drumkit.xml or its folder), an SFZ file or a
   folder of audio files into outDir: one 16-bit PCM WAV per chosen layer
   and a voice list NAME.lst ready to build, NAME the kit's name. A report of
   what was kept, set aside, converted and dropped goes through sink (json
   nonzero: one JSON object). rate > 0 converts every sample to that rate;
   otherwise only rates above 48 kHz are converted. Without
   VOXBANK_IMPORT_FORCE no existing file of outDir is replaced. 1 when the
   list was written; 0 otherwise, and then nothing of it stays in outDir. */
#define VOXBANK_IMPORT_FORCE 1
#define VOXBANK_IMPORT_NO_DITHER 2
#define VOXBANK_IMPORT_KEEP_STEREO 4
/* Makes the sound bank fit the flash that the application folder's configure
   file describes: silent tails trimmed, then the longest samples at half
   their rate, then soft layers dropped, each step in the report. */
#define VOXBANK_IMPORT_FIT 8
VOXBANK_API int voxbankImportKit(const char* source, const char* outDir, int flags, int rate, int json,
                                 VoxbankTextSink sink, void* user);

/* The voices of a data file as a picture of the kit shows them. Each slot's
   samples are spread over the columns asked for: low and high hold the
   smallest and largest sample of each column (8-bit samples scaled to 16
   bits). Everything is valid during the sink's call only. */
typedef struct VoxbankKitSlot {
    int velLow, velHigh; /* the velocities it plays, 0..127 */
    int bits;            /* 8 or 16 */
    unsigned int frames;
    const int16_t* low;
    const int16_t* high;
} VoxbankKitSlot;
typedef struct VoxbankKitVoice {
    int note;
    const char* name;
    int slotCount; /* 0 to 2 */
    VoxbankKitSlot slots[2];
} VoxbankKitVoice;
typedef struct VoxbankKit {
    int voiceCount;
    const VoxbankKitVoice* voices;
    int columns;
    uint64_t bankBytes; /* the sound bank's length */
    uint64_t bankRoom;  /* what the flash holds above the bank base; 0: not described */
} VoxbankKit;
typedef void (*VoxbankKitSink)(void* user, const VoxbankKit* kit);
/* Reads datFile's voices and samples without extracting them and hands them
   to sink. columns 1 to 4096. 1 when read; 0 with a message when the file
   cannot be read or its parts disagree (voxbankInspectDatFile says where). */
VOXBANK_API int voxbankReadKit(const char* datFile, int columns, VoxbankKitSink sink, void* user);

#ifdef __cplusplus
}
#endif

#endif /* VOXBANK_H */
