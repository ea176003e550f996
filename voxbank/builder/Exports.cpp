// The plain exports: thin wrappers over the one CMakeUserVoice object.
#include "voxbank/builder/MakeUserVoice.h"

#include "platform/AppFolder.h"
#include "platform/MessageSink.h"
#include "platform/PendingFiles.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/WorkFolder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

std::string TextArg(const char* text) { return text ? text : ""; }

// An allocation that fails deep inside a build or an open ends the call
// with a message; the files under way are discarded as the stack unwinds.
template <typename Call>
int NoThrow(Call call)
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

VOXBANK_API void voxbankSetLockWait(int seconds) { soundbank::SetLockWait(seconds); }

} // extern "C"

// The report tools: a tree built by the tool, handed to the host's text sink
// in the form it asked for.
#include "voxbank/reader/InspectDatFile.h"
#include "platform/File.h"
#include "voxbank/builder/FlashConfig.h"
#include "voxbank/format/SampleMemory.h"
#include "voxbank/tools/KitImport.h"
#include "voxbank/tools/NewList.h"

#include <exception>

namespace {

void SendReport(const ReportNode& report, int json, VoxbankTextSink sink, void* user)
{
    if (sink)
        sink(user, (json == VOXBANK_REPORT_SUMMARY ? report.ToSummaryText()
                    : json                         ? report.ToJson()
                                                   : report.ToText())
                       .c_str());
}

// The flash a build of the import's list would have, from the configure file
// the build would use; without one, why there is none.
void FitRoom(ImportOptions& options)
{
    options.fit = true;
    options.fitConfigure = FindConfigureFile(kFlashVendor, kFlashDevice1, kFlashDevice2, kFlashDevice3);
    std::vector<uint8_t> text;
    if (options.fitConfigure.empty() || !platform::readWholeFile(options.fitConfigure, text)) {
        options.fitError = "--fit needs the flash's configure file, and the application folder has none: " +
                           GetModuleFolder() + "Flash/";
        return;
    }
    const auto flash = sample_memory::FlashOf(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    if (!flash) {
        options.fitError = "the configure file gives no flash size for --fit to fit to: " + options.fitConfigure;
        return;
    }
    options.fitRoom = flash->BankRoom();
    options.fitConfigure = FileNameOf(options.fitConfigure);
}

// A tool that runs out of memory, or meets any other exception, ends its call
// with a message and the report it has.
template <typename Tool>
int NoThrowReport(Tool tool, int json, VoxbankTextSink sink, void* user)
{
    ReportNode report = ReportNode::Object();
    bool done = false;
    try {
        done = tool(report);
    } catch (const std::bad_alloc&) {
        ReportError("Allocate memory failed.");
    } catch (const std::exception& error) {
        ReportError(std::string("Internal error: ") + error.what());
    }
    try {
        SendReport(report, json, sink, user);
    } catch (const std::exception&) {
        return 0;
    }
    return done ? 1 : 0;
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

VOXBANK_API int voxbankReadKit(const char* datFile, int columns, VoxbankKitSink sink, void* user)
{
    const std::string path = TextArg(datFile);
    if (columns < 1 || columns > 4096)
        return ReportError("A picture of a kit takes 1 to 4096 columns per sample, not " + std::to_string(columns));
    try {
        KitOutline kit;
        std::string problem;
        if (!DatFileInspector().ReadKit(path, static_cast<size_t>(columns), kit, problem))
            return ReportError("Cannot read the kit of " + path + ": " + problem);
        std::vector<VoxbankKitVoice> voices(kit.voices.size());
        for (size_t v = 0; v < voices.size(); ++v) {
            const KitOutline::Voice& from = kit.voices[v];
            VoxbankKitVoice& to = voices[v];
            to.note = from.note;
            to.name = from.name.c_str();
            to.slotCount = static_cast<int>(std::min<size_t>(from.slots.size(), 2));
            for (size_t s = 0; s < static_cast<size_t>(to.slotCount); ++s) {
                const KitOutline::Slot& slot = from.slots[s];
                to.slots[s] = {slot.velLow, slot.velHigh, slot.bits, slot.frames, slot.low.data(), slot.high.data()};
            }
        }
        const VoxbankKit shown{static_cast<int>(voices.size()), voices.data(), columns, kit.bankBytes, kit.bankRoom};
        if (sink)
            sink(user, &shown);
        return 1;
    } catch (const std::bad_alloc&) {
        return ReportError("Allocate memory failed.");
    } catch (const std::exception& error) {
        return ReportError(std::string("Internal error: ") + error.what());
    }
}

VOXBANK_API int voxbankNewVoiceList(const char* folder, const char* listOut, int json, VoxbankTextSink sink, void* user)
{
    return voxbankNewVoiceListWithFlags(folder, listOut, 0, json, sink, user);
}

VOXBANK_API int voxbankNewVoiceListWithFlags(const char* folder, const char* listOut, int flags, int json,
                                             VoxbankTextSink sink, void* user)
{
    return NoThrowReport(
        [&](ReportNode& report) {
            VoiceListMaker maker;
            maker.SetForce((flags & VOXBANK_NEW_LIST_FORCE) != 0);
            return maker.Make(TextArg(folder), TextArg(listOut), report);
        },
        json, sink, user);
}

VOXBANK_API int voxbankImportKit(const char* source, const char* outDir, int flags, int rate, int json,
                                 VoxbankTextSink sink, void* user)
{
    return NoThrowReport(
        [&](ReportNode& report) {
            ImportOptions options;
            options.force = (flags & VOXBANK_IMPORT_FORCE) != 0;
            options.dither = (flags & VOXBANK_IMPORT_NO_DITHER) == 0;
            options.keepStereo = (flags & VOXBANK_IMPORT_KEEP_STEREO) != 0;
            options.rate = rate > 0 ? static_cast<uint32_t>(rate) : 0;
            if ((flags & VOXBANK_IMPORT_FIT) != 0)
                FitRoom(options);
            return KitImporter().Import(TextArg(source), TextArg(outDir), options, report);
        },
        json, sink, user);
}

} // extern "C"
