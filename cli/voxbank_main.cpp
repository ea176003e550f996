// voxbank: command-line host of libvoxbank. It uses only the library's
// exports, as any other host would.
#include "voxbank.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kVersion[] = "1.0.0";

void PrintMessage(void*, const char*, const char* text, unsigned boxType)
{
    const char* prefix = boxType == 0x10 ? "error: " : boxType == 0x30 ? "warning: " : "";
    std::fprintf(stderr, "%s%s\n", prefix, text);
}

void PrintUsage(FILE* out)
{
    std::fputs("usage: voxbank [--app-folder DIR] COMMAND ARGS\n"
               "\n"
               "commands:\n"
               "  build OUT.dat LIST.lst   compile a voice list and its WAV samples into a data file\n"
               "  check FILE.dat           verify the signature and checksum of a data file\n"
               "  open FILE.dat            print the voice table of a data file and extract its samples\n"
               "\n"
               "options:\n"
               "  --app-folder DIR         folder with Flash/ and the working files (default: the\n"
               "                           executable's folder, or $VOXBANK_APP_FOLDER)\n"
               "  --help                   show this text\n"
               "  --version                show the version\n",
               out);
}

struct SlotInfo {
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
        slots.push_back({path, GetMakeUserVoiceVolume(voice, slot), GetMakeUserVoiceVelLow(voice, slot),
                         GetMakeUserVoiceVelHi(voice, slot)});
    }
    return slots;
}

void PrintVoiceTable()
{
    int voices = makeUserVoiceGetTotalVoiceNo();
    std::printf("%d voices, %d samples\n", voices, makeUserVoiceGetTotalSampleNo());
    for (int voice = 0; voice < voices; ++voice) {
        char name[34] = {};
        GetMakeUserVoiceName(voice, name);
        std::printf("%3d %s\n", voice + 1, name);
        for (const SlotInfo& slot : SlotsOf(voice))
            std::printf("      volume %3d  velocity %3d-%-3d  %s\n", slot.volume, slot.velLow, slot.velHi,
                        slot.path.c_str());
    }
}

int Run(const std::vector<std::string>& args)
{
    const std::string& command = args[0];
    if (command == "build" && args.size() == 3) {
        if (!makeuservoice(args[1].c_str(), args[2].c_str()))
            return 1;
        std::printf("built %s: %d voices, %d samples\n", args[1].c_str(), makeUserVoiceGetTotalVoiceNo(),
                    makeUserVoiceGetTotalSampleNo());
        return 0;
    }
    if (command == "check" && args.size() == 2) {
        if (!makeUserVoiceCheckDatFile(args[1].c_str()))
            return 1;
        std::printf("%s: valid\n", args[1].c_str());
        return 0;
    }
    if (command == "open" && args.size() == 2) {
        makeUserVoiceInit();
        if (!makeUserVoiceOpenDatFile(args[1].c_str()))
            return 1;
        PrintVoiceTable();
        return 0;
    }
    PrintUsage(stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    voxbankSetMessageSink(PrintMessage, nullptr);
    std::vector<std::string> args;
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
            if (i + 1 >= argc || !voxbankSetApplicationFolder(argv[++i])) {
                std::fputs("error: --app-folder needs a folder, given before any command\n", stderr);
                return 1;
            }
            continue;
        }
        args.push_back(arg);
    }
    if (args.empty()) {
        PrintUsage(stderr);
        return 1;
    }
    return Run(args);
}
