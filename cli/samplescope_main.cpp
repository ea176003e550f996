// samplescope: command-line host of libsamplescope. It uses only the
// library's exports (the plain functions, the extensions and CWavePlay), as
// any other host would.
#include "cli/Misuse.h"
#include "cli/samplescope/Commands.h"
#include "samplescope.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kVersion[] = "1.0.0";

void PrintUsage(FILE* out)
{
    std::fputs("usage: samplescope COMMAND ARGS\n"
               "\n"
               "commands:\n"
               "  play FILE.wav [OPTIONS]     play a WAV file with a progress line on stderr; in a\n"
               "                              terminal the space bar pauses and resumes, q stops\n"
               "      --repeat                start again 500 ms after the end, until stopped\n"
               "      --volume N              software volume 0..255 (127: as recorded)\n"
               "      --position BLOCK        go on from block BLOCK after the first blocks\n"
               "      --device N              play on output device N (see devices)\n"
               "      --output OUTPUT         alsa, alsa:NAME, null, null:SPEED, wav:PATH, wav:PATH@SPEED\n"
               "                              (default: $SAMPLESCOPE_OUTPUT, else alsa)\n"
               "      --view [WxH]            show the waveform view in a window (default 600x200)\n"
               "      --snapshot OUT.png      save the view as drawn after the last block (offscreen\n"
               "                              without --view; not with --device or --position)\n"
               "  check FILE.wav [--json]     format, data size, blocks, tuning and last loop (--json:\n"
               "                              one JSON object, also on failure; docs/json-schema.json)\n"
               "  devices [--output OUTPUT]   the output devices with their names and controls\n"
               "  render FILE.wav OUT.png [--size WxH]\n"
               "                              a picture of the whole file (default 1200x300)\n"
               "\n"
               "options:\n"
               "  --help                      show this text\n"
               "  --version                   show the version\n",
               out);
}

const cli::CommandForm kCommandForms[] = {
    {"play", "FILE.wav [OPTIONS]"},
    {"check", "FILE.wav [--json]"},
    {"devices", "[--output OUTPUT]"},
    {"render", "FILE.wav OUT.png [--size WxH]"},
};

int Run(const std::vector<std::string>& args)
{
    const std::string& command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    int status = -1;
    if (command == "play")
        status = cli::PlayCommand(rest);
    else if (command == "check")
        status = cli::CheckCommand(rest);
    else if (command == "devices")
        status = cli::DevicesCommand(rest);
    else if (command == "render")
        status = cli::RenderCommand(rest);
    if (status < 0) {
        cli::PrintMisuse("samplescope", command, kCommandForms);
        PrintUsage(stderr);
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    samplescopeSetMessageSink(cli::PrintLibraryMessage, nullptr);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("samplescope %s\n", kVersion);
            return 0;
        }
        args.push_back(arg);
    }
    if (args.empty()) {
        PrintUsage(stderr);
        return 1;
    }
    int status = Run(args);
    samplescopeSetMessageSink(nullptr, nullptr);
    return status;
}
