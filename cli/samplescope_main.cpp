// samplescope: command-line host of libsamplescope. It uses only the
// library's exports (the plain functions, the extensions and CWavePlay), as
// any other host would.
#include "cli/Options.h"
#include "cli/samplescope/Commands.h"
#include "samplescope.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kVersion[] = "1.0.0";

bool IsSize(const std::string& text)
{
    int width = 0, height = 0;
    return cli::ParseSize(text, width, height);
}

const cli::Option kOutput = {"--output", "OUTPUT",
                             "alsa, alsa:NAME, null, null:SPEED, wav:PATH, wav:PATH@SPEED\n"
                             "(default: $SAMPLESCOPE_OUTPUT, else alsa)"};
const cli::Option kJson = {"--json", nullptr, "one JSON object, also on failure (docs/json-schema.json)"};

const cli::Program kProgram = {
    "samplescope",
    "[-q|-v] COMMAND ARGS",
    {
        {"-q", nullptr, "print errors only (no progress line)"},
        {"-v", nullptr, "print more where there is more"},
    },
    {
        {"play",
         "FILE.wav [OPTIONS]",
         "play a WAV file with a progress line on stderr; in a\nterminal the space bar pauses and resumes, q stops",
         {
             {"--repeat", nullptr, "start again 500 ms after the end, until stopped"},
             {"--volume", "N", "software volume 0..255 (127: as recorded)"},
             {"--position", "BLOCK", "go on from block BLOCK after the first blocks"},
             {"--device", "N", "play on output device N (see devices)"},
             kOutput,
             {"--view", "[WxH]", "show the waveform view in a window (default 600x200)", IsSize},
             {"--snapshot", "OUT.png",
              "save the view as drawn after the last block (offscreen\nwithout --view; not with --device or "
              "--position)"},
         },
         1,
         1,
         cli::PlayCommand},
        {"check",
         "FILE.wav [--json]",
         "format, data size, blocks, tuning and last loop",
         {kJson},
         1,
         1,
         cli::CheckCommand},
        {"devices",
         "[--output OUTPUT] [--json]",
         "the output devices: whole name, the --output choice that\nplays on each alone, channels and controls",
         {kOutput, kJson},
         0,
         0,
         cli::DevicesCommand},
        {"render",
         "FILE.wav OUT.png [OPTIONS] | FILE.wav... --out-dir DIR [OPTIONS]",
         "a picture of a file as audio editors draw one: positive\nsamples up, each channel over the whole height, "
         "the peak\nband with the RMS band inside it, a time axis",
         {
             {"--size", "WxH", "the picture's size, each side 1 to 8192 (default 1200x300)"},
             {"--out-dir", "DIR", "one picture per file, DIR/NAME.png"},
             {"--channels", "LIST", "1, 2 or 1,2 (default: all)"},
             {"--start", "SECONDS", "draw from here (default 0)"},
             {"--end", "SECONDS", "draw to here (default: the end)"},
             {"--peaks", nullptr, "draw the peak band (alone without --rms)"},
             {"--rms", nullptr, "draw the RMS band (alone without --peaks)"},
             {"--background", "RRGGBB", "the background; colours are six hex digits (# or not)"},
             {"--peak-colour", "RRGGBB", "the peak band's colour"},
             {"--rms-colour", "RRGGBB", "the RMS band's colour"},
             {"--axis-colour", "RRGGBB", "the axis, its labels and the lines between lanes"},
         },
         1,
         100000,
         cli::RenderCommand},
    },
    "\nexit status: 0 done, 1 the operation failed, 2 the command line is wrong\n",
};

// The program's options: verbosity, then the library's messages through
// the host's sink.
int Configure(const cli::Parsed& call)
{
    if (const int status = cli::CheckQuietOrVerbose(call); status != cli::kExitSuccess)
        return status;
    cli::SetVerbosity(call.has("-q")   ? cli::Verbosity::Quiet
                      : call.has("-v") ? cli::Verbosity::Verbose
                                       : cli::Verbosity::Normal);
    samplescopeSetMessageSink(cli::PrintLibraryMessage, nullptr);
    return cli::kExitSuccess;
}

} // namespace

int main(int argc, char** argv)
{
    const int status = cli::RunHost({kProgram, kVersion, Configure}, argc, argv);
    samplescopeSetMessageSink(nullptr, nullptr);
    return status;
}
