// The plain exports: thin wrappers over the one CMakeUserVoice object.
#include "voxbank/builder/MakeUserVoice.h"

#include "platform/AppFolder.h"
#include "platform/MessageSink.h"
#include "platform/PendingFiles.h"
#include "voxbank/common/Utilities.h"

#include <cstring>
#include <new>

namespace {

std::string TextArg(const char* text) { return text ? text : ""; }

// An allocation that fails deep inside a build or an open ends the call
// with a message; the files under way are discarded as the stack unwinds.
template <typename Call> int NoThrow(Call call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return ReportError("Allocate memory failed.");
    }
}

template <size_t N>
void CopyField(char* out, const char (&field)[N])
{
    if (out)
        std::memcpy(out, field, N);
}

} // namespace

extern "C" {

VOXBANK_API int makeuservoice(const char* datFile, const char* lstFile)
{
    return NoThrow([&] { return g_MakeUserVoice.MakeUserVoice(TextArg(datFile), TextArg(lstFile)); });
}

VOXBANK_API void makeUserVoiceInit(void) { g_MakeUserVoice.Init(); }

VOXBANK_API void makeUserVoiceRelease(void) { g_MakeUserVoice.Release(); }

VOXBANK_API int makeUserVoiceGetTotalVoiceNo(void) { return g_MakeUserVoice.GetTotalVoiceNo(); }

VOXBANK_API int makeUserVoiceGetTotalSampleNo(void) { return g_MakeUserVoice.GetTotalSampleNo(); }

VOXBANK_API int makeUserVoiceCheckDatFile(const char* datFile)
{
    return NoThrow([&] { return g_MakeUserVoice.CheckDatFile(TextArg(datFile)); });
}

VOXBANK_API int makeUserVoiceOpenDatFile(const char* datFile)
{
    return NoThrow([&] { return g_MakeUserVoice.OpenDatFile(TextArg(datFile)); });
}

VOXBANK_API void GetMakeUserVoiceName(int voiceIndex, char* nameOut)
{
    static const char empty[33] = {};
    const VoiceEntry* entry = g_MakeUserVoice.Voice(voiceIndex);
    CopyField(nameOut, entry ? entry->szVoiceName : empty);
}

VOXBANK_API void GetMakeUserVoicePath(int voiceIndex, int slotIndex, char* pathOut)
{
    static const char empty[256] = {};
    const SampleSlot* slot = g_MakeUserVoice.Slot(voiceIndex, slotIndex);
    CopyField(pathOut, slot ? slot->szPath : empty);
}

VOXBANK_API int GetMakeUserVoiceVolume(int voiceIndex, int slotIndex)
{
    const SampleSlot* slot = g_MakeUserVoice.Slot(voiceIndex, slotIndex);
    return slot ? slot->nVolume : 0;
}

VOXBANK_API int GetMakeUserVoiceVelLow(int voiceIndex, int slotIndex)
{
    const SampleSlot* slot = g_MakeUserVoice.Slot(voiceIndex, slotIndex);
    return slot ? slot->nVelLow : 0;
}

VOXBANK_API int GetMakeUserVoiceVelHi(int voiceIndex, int slotIndex)
{
    const SampleSlot* slot = g_MakeUserVoice.Slot(voiceIndex, slotIndex);
    return slot ? slot->nVelHi : 0;
}

VOXBANK_API void SetFlashVID(int vid) { g_nFlashVID = vid; }
VOXBANK_API void SetFlashPID1(int pid) { g_nFlashPID1 = pid; }
VOXBANK_API void SetFlashPID2(int pid) { g_nFlashPID2 = pid; }
VOXBANK_API void SetFlashPID3(int pid) { g_nFlashPID3 = pid; }

VOXBANK_API void voxbankSetMessageSink(VoxbankMessageSink sink, void* user) { platform::setMessageHandler(sink, user); }

VOXBANK_API int voxbankSetApplicationFolder(const char* folder)
{
    return platform::setApplicationFolder(TextArg(folder)) ? 1 : 0;
}

VOXBANK_API void voxbankRemovePendingFiles(void) { platform::removePendingFilesNow(); }

} // extern "C"

// The report tools: a tree built by the tool, handed to the host's text sink
// in the form it asked for.
#include "voxbank/reader/InspectDatFile.h"
#include "voxbank/tools/NewList.h"

namespace {

void SendReport(const ReportNode& report, int json, VoxbankTextSink sink, void* user)
{
    if (sink)
        sink(user, (json == VOXBANK_REPORT_SUMMARY ? report.ToSummaryText()
                    : json                         ? report.ToJson()
                                                   : report.ToText())
                       .c_str());
}

} // namespace

extern "C" {

VOXBANK_API int voxbankInspectDatFile(const char* datFile, int json, VoxbankTextSink sink, void* user)
{
    ReportNode report;
    bool consistent = DatFileInspector().Inspect(TextArg(datFile), report);
    SendReport(report, json, sink, user);
    return consistent ? 1 : 0;
}

VOXBANK_API int voxbankNewVoiceList(const char* folder, const char* listOut, int json, VoxbankTextSink sink,
                                    void* user)
{
    ReportNode report;
    bool written = VoiceListMaker().Make(TextArg(folder), TextArg(listOut), report);
    SendReport(report, json, sink, user);
    return written ? 1 : 0;
}

} // extern "C"
