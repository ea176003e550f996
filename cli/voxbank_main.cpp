// voxbank: command-line host of libvoxbank. It uses only the library's
// exports, as any other host would.
#include "cli/JsonMessages.h"
#include "cli/Misuse.h"
#include "cli/voxbank/AppFolder.h"
#include "voxbank/common/EscapedText.h"
#include "voxbank.h"

#include <csignal>
#include <cstdio>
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
    if (text.rfind("You must connect your device at least once", 0) == 0)
        return "  looked for Flash/database.dat and the configure file it names for the flash chip in " +
               g_context.appFolder.folder + " (" + g_context.appFolder.origin +
               "); --app-folder DIR or VOXBANK_APP_FOLDER names another application folder";
    return {};
}

std::string Printable(const std::string& text) { return EscapedText(text, Escape::Controls); }

void PrintMessage(void*, const char*, const char* text, unsigned boxType)
{
    const char* prefix = boxType == 0x10 ? "error: " : boxType == 0x30 ? "warning: " : "";
    std::fprintf(stderr, "%s%s\n", prefix, EscapedText(text, Escape::ControlsKeepingLineEnds).c_str());
    std::string hint = HintFor(text);
    if (!hint.empty())
        std::fprintf(stderr, "%s\n", hint.c_str());
    g_context.messages.emplace_back(boxType, text);
}

void PrintUsage(FILE* out)
{
    std::fputs("usage: voxbank [--app-folder DIR] COMMAND ARGS\n"
               "\n"
               "commands:\n"
               "  build OUT.dat LIST.lst   compile a voice list and its WAV samples into a data file\n"
               "  check [--json] FILE.dat  verify the signature and checksum of a data file\n"
               "                           (--json: the result and the messages as JSON)\n"
               "  open [--json] FILE.dat   extract the samples of a data file into Samples/ and print\n"
               "                           its voice table, one line per voice (--json: as JSON)\n"
               "  inspect [--json] FILE.dat\n"
               "                           show what a data file holds without extracting it: both\n"
               "                           headers with stored and computed checksums, the records,\n"
               "                           the mapping table, the instruments, the pool and the\n"
               "                           configure section; a damaged file up to where it breaks,\n"
               "                           with the first inconsistency named (exit status 1)\n"
               "  new-list [--json] FOLDER [--out LIST.lst]\n"
               "                           write a voice list for the WAV files of FOLDER: one voice\n"
               "                           per file, soft/hard pairs (NAME-soft/NAME-hard, NAME_1/NAME_2)\n"
               "                           in one voice, root key from a note name (tom-C3.wav) else 60;\n"
               "                           unreadable files, and files a build would refuse (names\n"
               "                           too long, names differing only in case), are left out\n"
               "                           and counted\n"
               "                           (default list: FOLDER/NAME.lst, NAME the folder's name)\n"
               "\n"
               "options:\n"
               "  --app-folder DIR         folder with Flash/ and the working files (default:\n"
               "                           $VOXBANK_APP_FOLDER; else, for an installed voxbank,\n"
               "                           $XDG_DATA_HOME/voxbank or ~/.local/share/voxbank, seeded\n"
               "                           from the install's share/voxbank/; else the folder of\n"
               "                           the executable)\n"
               "  --json                   (check, open, inspect, new-list) print one JSON object,\n"
               "                           also on failure (its schema: docs/json-schema.json)\n"
               "  --out LIST.lst           (new-list) where to write the voice list\n"
               "  --help                   show this text\n"
               "  --version                show the version\n"
               "\n"
               "environment:\n"
               "  VOXBANK_APP_FOLDER       the application folder, when --app-folder is not given\n"
               "  VOXBANK_THREADS=N        threads a build or an open may use to read and write\n"
               "                           samples (1 to 64, default 4; 1 keeps all work on one)\n",
               out);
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
        std::printf("  \"voiceCount\": %d,\n  \"sampleCount\": %d,\n  \"samplesFolder\": %s,\n  \"voices\": [",
                    voices, makeUserVoiceGetTotalSampleNo(), JsonQuoted(SampleFolder(voices)).c_str());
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

void PrintText(void*, const char* text) { std::fputs(text, stdout); }

void KeepText(void* user, const char* text) { *static_cast<std::string*>(user) += text; }

// inspect and new-list: the library writes the object, the host adds the
// messages of the call to it.
void PrintWithMessages(const std::string& object)
{
    std::fputs(cli::WithMessages(object, g_context.messages).c_str(), stdout);
}

// Takes "--out FILE" out of a command's arguments; false when it lacks its file.
bool TakeOutOption(std::vector<std::string>& args, std::string& out)
{
    for (auto it = args.begin() + 1; it != args.end(); ++it) {
        if (*it == "--out") {
            if (it + 1 == args.end() || (it + 1)->empty())
                return false;
            out = *(it + 1);
            args.erase(it, it + 2);
            return true;
        }
    }
    return true;
}

// Takes "--json" out of a command's arguments; true when it was there.
bool TakeJsonFlag(std::vector<std::string>& args)
{
    bool found = false;
    for (auto it = args.begin() + 1; it != args.end();) {
        if (*it == "--json") {
            found = true;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    return found;
}

const cli::CommandForm kCommandForms[] = {
    {"build", "OUT.dat LIST.lst"},      {"check", "[--json] FILE.dat"},
    {"open", "[--json] FILE.dat"},      {"inspect", "[--json] FILE.dat"},
    {"new-list", "[--json] FOLDER [--out LIST.lst]"},
};

int Run(std::vector<std::string> args)
{
    const std::string command = args[0];
    const bool json =
        (command == "check" || command == "open" || command == "inspect" || command == "new-list") && TakeJsonFlag(args);
    if (command == "build" && args.size() == 3) {
        g_context.listFile = args[2];
        if (!makeuservoice(args[1].c_str(), args[2].c_str()))
            return 1;
        std::printf("built %s: %d voices, %d samples\n", args[1].c_str(), makeUserVoiceGetTotalVoiceNo(),
                    makeUserVoiceGetTotalSampleNo());
        return 0;
    }
    if (command == "check" && args.size() == 2) {
        bool valid = makeUserVoiceCheckDatFile(args[1].c_str()) != 0;
        if (json)
            PrintCheckJson(args[1], valid);
        else if (valid)
            std::printf("%s: valid\n", args[1].c_str());
        return valid ? 0 : 1;
    }
    if (command == "open" && args.size() == 2) {
        const std::string& datFile = args[1];
        makeUserVoiceInit();
        bool opened = makeUserVoiceOpenDatFile(datFile.c_str()) != 0;
        if (json)
            PrintOpenJson(datFile, opened);
        else if (opened)
            PrintVoiceTable();
        return opened ? 0 : 1;
    }
    if (command == "inspect" && args.size() == 2) {
        if (!json)
            return voxbankInspectDatFile(args[1].c_str(), 0, PrintText, nullptr) ? 0 : 1;
        std::string object;
        bool consistent = voxbankInspectDatFile(args[1].c_str(), 1, KeepText, &object) != 0;
        PrintWithMessages(object);
        return consistent ? 0 : 1;
    }
    std::string listOut;
    if (command == "new-list" && TakeOutOption(args, listOut) && args.size() == 2) {
        if (!json)
            return voxbankNewVoiceList(args[1].c_str(), listOut.c_str(), 0, PrintText, nullptr) ? 0 : 1;
        std::string object;
        bool written = voxbankNewVoiceList(args[1].c_str(), listOut.c_str(), 1, KeepText, &object) != 0;
        PrintWithMessages(object);
        return written ? 0 : 1;
    }
    cli::PrintMisuse("voxbank", Printable(command), kCommandForms);
    PrintUsage(stderr);
    return 1;
}

} // namespace

namespace {

// A build stopped from outside removes its half-written file before the
// process ends with the signal's own status.
void StopOnSignal(int signalNumber)
{
    voxbankRemovePendingFiles();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void InstallSignalHandlers()
{
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction action{};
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

} // namespace

int main(int argc, char** argv)
{
    InstallSignalHandlers();
    voxbankSetMessageSink(PrintMessage, nullptr);
    std::vector<std::string> args;
    std::string appFolderOption;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("voxbank %s\n", kVersion);
            return 0;
        }
        if (arg == "--app-folder") {
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::fputs("error: --app-folder needs a folder\n", stderr);
                return 1;
            }
            appFolderOption = argv[++i];
            continue;
        }
        args.push_back(arg);
    }
    if (args.empty()) {
        PrintUsage(stderr);
        return 1;
    }
    g_context.appFolder = cli::ChooseAppFolder(appFolderOption);
    voxbankSetApplicationFolder(g_context.appFolder.folder.c_str());
    return Run(args);
}
