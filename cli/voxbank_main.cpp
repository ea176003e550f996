// voxbank: command-line host of libvoxbank. It uses only the library's
// exports, as any other host would.
#include "cli/JsonMessages.h"
#include "cli/Options.h"
#include "cli/voxbank/AppFolder.h"
#include "cli/voxbank/KitPicture.h"
#include "platform/PendingFiles.h"
#include "voxbank/common/EscapedText.h"
#include "voxbank.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kVersion[] = "1.0.0";

// What a hint needs to say where the library looked.
struct RunContext {
    cli::AppFolderChoice appFolder;
    std::string listFile;
    cli::HostMessages messages;
    bool quiet = false;   // -q: errors only
    bool verbose = false; // -v: whole reports
    int waitSeconds = 60; // --wait: for a work folder another build or open holds
};
RunContext g_context;

std::string Absolute(const std::string& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

// A second line for the messages that leave a new user without a next step.
std::string HintFor(const std::string& text)
{
    if (text == "Can't find the LST file")
        return "  looked for the voice list " + Absolute(g_context.listFile) +
               "; name an existing LIST.lst as the last argument of build";
    const bool folderMissing = !std::filesystem::exists(g_context.appFolder.folder);
    if (folderMissing && (text.rfind("You must connect your device at least once", 0) == 0 ||
                          text.rfind("The application folder does not exist", 0) == 0))
        return "  the application folder " + g_context.appFolder.folder + " (" + g_context.appFolder.origin +
               ") does not exist; --app-folder DIR or VOXBANK_APP_FOLDER names one that holds Flash/database.dat "
               "(examples/app is one)";
    if (text.rfind("Another build is using the work folder", 0) == 0 ||
        text.rfind("Another open or build is using the application folder", 0) == 0)
        return "  try again when the other one is done, or let this one wait for it: --wait SECONDS (now " +
               std::to_string(g_context.waitSeconds) + ")";
    if (text == "WriteSoundBank error")
        return "  the sound bank could not be written (the lines above say why); no data file was written and a "
               "previous one is kept";
    if (text.rfind("The file is not exist: ", 0) == 0)
        return "  no such data file; name an existing FILE.dat";
    if (text.rfind("You must connect your device at least once", 0) == 0)
        return "  looked for Flash/database.dat and the configure file it names for the flash chip in " +
               g_context.appFolder.folder + " (" + g_context.appFolder.origin +
               "); --app-folder DIR or VOXBANK_APP_FOLDER names another application folder";
    // Formats a build refuses but the import takes.
    if (text.rfind("Can't support non-PCM format wave data: ", 0) == 0 ||
        text.rfind("The bits per sample must be 8 or 16: ", 0) == 0)
        return "  voxbank import, or new-list, converts such a file (24-bit, float, extensible WAV, FLAC, AIFF) "
               "to 16-bit PCM";
    return {};
}

using cli::Printable;

void PrintMessage(void*, const char*, const char* text, unsigned boxType)
{
    g_context.messages.emplace_back(boxType, text);
    if (g_context.quiet && boxType != 0x10)
        return;
    const char* prefix = boxType == 0x10 ? "error: " : boxType == 0x30 ? "warning: " : "";
    std::fprintf(stderr, "%s%s\n", prefix, EscapedText(text, Escape::ControlsKeepingLineEnds).c_str());
    std::string hint = HintFor(text);
    if (!hint.empty())
        std::fprintf(stderr, "%s\n", hint.c_str());
}

struct SlotInfo {
    int slot;
    std::string path;
    int volume, velLow, velHi;
};

std::vector<SlotInfo> SlotsOf(int voice)
{
    std::vector<SlotInfo> slots;
    for (int slot = 0; slot < 2; ++slot) {
        char path[256] = {};
        GetMakeUserVoicePath(voice, slot, path);
        if (!path[0])
            continue;
        slots.push_back({slot, path, GetMakeUserVoiceVolume(voice, slot), GetMakeUserVoiceVelLow(voice, slot),
                         GetMakeUserVoiceVelHi(voice, slot)});
    }
    return slots;
}

std::string FileNameOf(const std::string& path)
{
    size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The folder of the first sample: every sample of an open lies there.
std::string SampleFolder(int voices)
{
    for (int voice = 0; voice < voices; ++voice) {
        for (const SlotInfo& slot : SlotsOf(voice)) {
            size_t separator = slot.path.find_last_of("/\\");
            return separator == std::string::npos ? std::string() : slot.path.substr(0, separator + 1);
        }
    }
    return {};
}

// One line per voice: number, name, then each sample with its volume and
// velocity range; the folder of the WAV files closes the table.
void PrintVoiceTable()
{
    int voices = makeUserVoiceGetTotalVoiceNo();
    std::printf("%d voices, %d samples\n", voices, makeUserVoiceGetTotalSampleNo());
    for (int voice = 0; voice < voices; ++voice) {
        char name[34] = {};
        GetMakeUserVoiceName(voice, name);
        std::printf("%3d %-32s", voice + 1, Printable(name).c_str());
        for (const SlotInfo& slot : SlotsOf(voice))
            std::printf("  %s (volume %d, velocity %d-%d)", Printable(FileNameOf(slot.path)).c_str(), slot.volume,
                        slot.velLow, slot.velHi);
        std::printf("\n");
    }
    std::string folder = SampleFolder(voices);
    if (!folder.empty())
        std::printf("WAV files in %s\n", Printable(folder).c_str());
}

// The voice table of an open; for a failed one the file and the messages
// that say why.
void PrintOpenJson(const std::string& datFile, bool opened)
{
    std::printf("{\n  \"file\": %s,\n  \"opened\": %s,\n", JsonQuoted(datFile).c_str(), opened ? "true" : "false");
    if (opened) {
        int voices = makeUserVoiceGetTotalVoiceNo();
        std::printf("  \"voiceCount\": %d,\n  \"sampleCount\": %d,\n  \"samplesFolder\": %s,\n  \"voices\": [", voices,
                    makeUserVoiceGetTotalSampleNo(), JsonQuoted(SampleFolder(voices)).c_str());
        for (int voice = 0; voice < voices; ++voice) {
            char name[34] = {};
            GetMakeUserVoiceName(voice, name);
            std::printf("%s\n    {\"number\": %d, \"name\": %s, \"samples\": [", voice ? "," : "", voice + 1,
                        JsonQuoted(name).c_str());
            bool first = true;
            for (const SlotInfo& slot : SlotsOf(voice)) {
                std::printf("%s{\"slot\": %d, \"path\": %s, \"volume\": %d, \"velLow\": %d, \"velHigh\": %d}",
                            first ? "" : ", ", slot.slot, JsonQuoted(slot.path).c_str(), slot.volume, slot.velLow,
                            slot.velHi);
                first = false;
            }
            std::printf("]}");
        }
        std::printf("%s],\n", voices ? "\n  " : "");
    }
    std::printf("  \"messages\": %s\n}\n", cli::MessagesJson(g_context.messages).c_str());
}

void PrintCheckJson(const std::string& datFile, bool valid)
{
    std::printf("{\n  \"file\": %s,\n  \"valid\": %s,\n  \"messages\": %s\n}\n", JsonQuoted(datFile).c_str(),
                valid ? "true" : "false", cli::MessagesJson(g_context.messages).c_str());
}

void KeepText(void* user, const char* text) { *static_cast<std::string*>(user) += text; }

// inspect and new-list: the library writes the object, the host adds the
// messages of the call to it.
void PrintWithMessages(const std::string& object)
{
    std::fputs(cli::WithMessages(object, g_context.messages).c_str(), stdout);
}

const char kEnvironment[] = "environment:\n"
                            "  VOXBANK_APP_FOLDER        the application folder, when --app-folder is not given\n"
                            "  VOXBANK_THREADS=N         threads a build or an open may use to read and write\n"
                            "                            samples (1 to 64, default 4; 1 keeps all work on one)\n"
                            "\n"
                            "exit status: 0 done, 1 the operation failed, 2 the command line is wrong\n";

const cli::Option kJson = {"--json", nullptr,
                           "print one JSON object, also on failure\n(its schema: docs/json-schema.json)"};

int BuildCommand(const cli::Parsed& call);
int CheckCommand(const cli::Parsed& call);
int OpenCommand(const cli::Parsed& call);
int InspectCommand(const cli::Parsed& call);
int NewListCommand(const cli::Parsed& call);
int ImportCommand(const cli::Parsed& call);

const cli::Program kProgram = {
    "voxbank",
    "[--app-folder DIR] [-q|-v] COMMAND ARGS",
    {
        {"--app-folder", "DIR",
         "folder with Flash/ and the working files (default:\n$VOXBANK_APP_FOLDER; else, for an installed voxbank,\n"
         "$XDG_DATA_HOME/voxbank or ~/.local/share/voxbank, seeded\nfrom the install's share/voxbank/; else the "
         "folder of\nthe executable)"},
        {"-q", nullptr, "print errors only"},
        {"-v", nullptr, "print whole reports (inspect, new-list, import)"},
        {"--wait", "SECONDS",
         "how long a build or an open waits for the application\nfolder while another one uses it (default 60; 0: not "
         "at all)"},
    },
    {
        {"build",
         "OUT.dat LIST.lst",
         "compile a voice list and its WAV samples into a data file",
         {},
         2,
         2,
         BuildCommand},
        {"check", "[--json] FILE.dat", "verify the signature and checksum of a data file", {kJson}, 1, 1, CheckCommand},
        {"open",
         "[--json] FILE.dat",
         "extract the samples of a data file into Samples/ and print\nits voice table, one line per voice",
         {kJson},
         1,
         1,
         OpenCommand},
        {"inspect",
         "[--json] FILE.dat [--picture KIT.png]",
         "show what a data file holds without extracting it: both\nheaders with stored and computed checksums, the "
         "records,\nthe mapping table, the instruments, the pool and the\nconfigure section; a damaged file up to "
         "where it breaks,\nwith the first inconsistency named (exit status 1);\na summary unless -v or --json",
         {kJson,
          {"--picture", "KIT.png",
           "also draw the kit: a row per voice with its note, name,\neach slot's velocity range and a thumbnail of "
           "its sample,\na column per 88 voices, and a bar of the sample memory\nthe sound bank takes"}},
         1,
         1,
         InspectCommand},
        {"new-list",
         "[--json] FOLDER [--out LIST.lst]",
         "write a voice list for the audio files of FOLDER: one voice\nper sound with two of its layers "
         "(NAME-Soft/NAME-Hard,\nNAME_01..NAME_05, ...: docs/import.md), root key from a\nnote name (tom-C3.wav) "
         "else 60; files a build does not take\nare converted beside the list; unreadable files, and files\na build "
         "would refuse (names too long, names differing only\nin case, names a list line cannot hold), are left "
         "out and\ncounted; a summary unless -v or --json",
         {kJson,
          {"--out", "LIST.lst",
           "where to write the voice list\n(default: FOLDER/NAME.lst, NAME the folder's "
           "name)"},
          {"--force", nullptr, "replace an existing list and converted samples"}},
         1,
         1,
         NewListCommand},
        {"import",
         "[--json] SOURCE OUTDIR",
         "turn a Hydrogen kit (drumkit.xml or its folder), an SFZ\nfile or a folder of audio files into 16-bit WAVs "
         "and a\nvoice list in OUTDIR, ready to build, with a report of\nwhat was kept, set aside, converted and "
         "dropped;\na summary unless -v or --json",
         {kJson,
          {"--force", nullptr, "replace files of OUTDIR that this run did not write"},
          {"--no-dither", nullptr, "round to 16 bits without dither"},
          {"--stereo", "keep|mix",
           "keep a stereo layer as a stereo line (one layer per\nvoice), or mix it down to "
           "mono (default)"},
          {"--rate", "HZ", "convert every sample to HZ (default: only rates\nabove 48000)"},
          {"--fit", nullptr,
           "make the kit fit the flash: trim silent tails, then\nhalve the rate of the longest "
           "samples, then drop soft\nlayers, each step in the report"}},
         2,
         2,
         ImportCommand},
    },
    kEnvironment,
};

// inspect --picture: the kit's picture, never written over the data file.
bool DrawKitPicture(const std::string& datFile, const std::string& pngPath)
{
    std::error_code ignored;
    std::string error;
    if (std::filesystem::equivalent(datFile, pngPath, ignored))
        error = "the picture " + pngPath + " would replace the data file";
    else if (kit_picture::Render(datFile, pngPath, error))
        return true;
    std::fprintf(stderr, "error: %s\n", cli::Printable(error).c_str());
    return false;
}

// A line on stdout that -q leaves out.
template <typename... Values>
void Report(const char* format, Values... values)
{
    if (!g_context.quiet)
        std::printf(format, values...);
}

int BuildCommand(const cli::Parsed& call)
{
    const std::vector<std::string>& args = call.arguments;
    g_context.listFile = args[1];
    if (!makeuservoice(args[0].c_str(), args[1].c_str()))
        return cli::kExitFailure;
    Report("built %s: %d voices, %d samples\n", Printable(args[0]).c_str(), makeUserVoiceGetTotalVoiceNo(),
           makeUserVoiceGetTotalSampleNo());
    return cli::kExitSuccess;
}

int CheckCommand(const cli::Parsed& call)
{
    const std::string& datFile = call.arguments[0];
    bool valid = makeUserVoiceCheckDatFile(datFile.c_str()) != 0;
    if (call.has("--json"))
        PrintCheckJson(datFile, valid);
    else if (valid)
        Report("%s: valid\n", Printable(datFile).c_str());
    return valid ? cli::kExitSuccess : cli::kExitFailure;
}

int OpenCommand(const cli::Parsed& call)
{
    const std::string& datFile = call.arguments[0];
    makeUserVoiceInit();
    bool opened = makeUserVoiceOpenDatFile(datFile.c_str()) != 0;
    if (call.has("--json"))
        PrintOpenJson(datFile, opened);
    else if (opened && !g_context.quiet)
        PrintVoiceTable();
    return opened ? cli::kExitSuccess : cli::kExitFailure;
}

// inspect, new-list and import: the library writes the report, the host
// adds the messages of the call to a JSON one.
int ReportMode(const cli::Parsed& call)
{
    return call.has("--json") ? 1 : g_context.verbose ? 0 : VOXBANK_REPORT_SUMMARY;
}

int PrintReport(const cli::Parsed& call, bool done, const std::string& report)
{
    const bool json = call.has("--json");
    if (json)
        PrintWithMessages(report);
    else if (!g_context.quiet)
        std::fputs(report.c_str(), stdout);
    if (!json && !g_context.verbose && !g_context.quiet && !report.empty())
        std::printf("(-v shows the whole report)\n");
    return done ? cli::kExitSuccess : cli::kExitFailure;
}

int InspectCommand(const cli::Parsed& call)
{
    const std::string& datFile = call.arguments[0];
    std::string report;
    bool done = voxbankInspectDatFile(datFile.c_str(), ReportMode(call), KeepText, &report) != 0;
    if (done && call.has("--picture") && !DrawKitPicture(datFile, call.value("--picture")))
        done = false;
    return PrintReport(call, done, report);
}

int NewListCommand(const cli::Parsed& call)
{
    std::string report;
    const bool done = voxbankNewVoiceListWithFlags(call.arguments[0].c_str(), call.value("--out").c_str(),
                                                   call.has("--force") ? VOXBANK_NEW_LIST_FORCE : 0, ReportMode(call),
                                                   KeepText, &report) != 0;
    return PrintReport(call, done, report);
}

int ImportCommand(const cli::Parsed& call)
{
    int flags = call.has("--force") ? VOXBANK_IMPORT_FORCE : 0;
    flags |= call.has("--no-dither") ? VOXBANK_IMPORT_NO_DITHER : 0;
    flags |= call.has("--fit") ? VOXBANK_IMPORT_FIT : 0;
    const std::string stereo = call.value("--stereo", "mix");
    if (stereo != "mix" && stereo != "keep")
        return cli::UsageError("--stereo takes keep or mix, not " + cli::Printable(stereo));
    flags |= stereo == "keep" ? VOXBANK_IMPORT_KEEP_STEREO : 0;
    char* end = nullptr;
    const std::string rateText = call.value("--rate", "0");
    const long rate = std::strtol(rateText.c_str(), &end, 10);
    if (*end || rateText.empty() || (call.has("--rate") && (rate < 4000 || rate > 48000)))
        return cli::UsageError("--rate takes a rate from 4000 to 48000 Hz, not " + cli::Printable(rateText));
    std::string report;
    const bool done = voxbankImportKit(call.arguments[0].c_str(), call.arguments[1].c_str(), flags,
                                       static_cast<int>(rate), ReportMode(call), KeepText, &report) != 0;
    return PrintReport(call, done, report);
}

} // namespace

namespace {

// A build stopped from outside removes its half-written file before the
// process ends with the signal's own status.
void StopOnSignal(int signalNumber)
{
    voxbankRemovePendingFiles();
    platform::removePendingFilesNow(); // the host's own: a picture under way
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void InstallSignalHandlers()
{
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction action {};
        action.sa_handler = StopOnSignal;
        sigemptyset(&action.sa_mask);
        for (int other : {SIGTERM, SIGHUP, SIGINT})
            sigaddset(&action.sa_mask, other);
        sigaction(signalNumber, &action, nullptr);
    }
    // Past the file-size limit a write fails with EFBIG and the build
    // reports it, instead of the process dying half-way.
    std::signal(SIGXFSZ, SIG_IGN);
}

// The program's options, before any command runs.
int Configure(const cli::Parsed& call)
{
    const std::string appFolderOption = call.value("--app-folder");
    if (call.has("--app-folder") && appFolderOption.empty())
        return cli::UsageError("--app-folder needs a folder");
    if (const int status = cli::CheckQuietOrVerbose(call); status != cli::kExitSuccess)
        return status;
    if (call.has("--wait")) {
        const std::string wait = call.value("--wait");
        char* end = nullptr;
        const long seconds = std::strtol(wait.c_str(), &end, 10);
        if (wait.empty() || *end || seconds < 0 || seconds > 86400)
            return cli::UsageError("--wait needs a number of seconds from 0 to 86400");
        g_context.waitSeconds = static_cast<int>(seconds);
    }
    voxbankSetLockWait(g_context.waitSeconds);
    g_context.quiet = call.has("-q");
    g_context.verbose = call.has("-v");
    g_context.appFolder = cli::ChooseAppFolder(appFolderOption);
    voxbankSetApplicationFolder(g_context.appFolder.folder.c_str());
    return cli::kExitSuccess;
}

} // namespace

int main(int argc, char** argv)
{
    InstallSignalHandlers();
    voxbankSetMessageSink(PrintMessage, nullptr);
    return cli::RunHost({kProgram, kVersion, Configure}, argc, argv);
}
