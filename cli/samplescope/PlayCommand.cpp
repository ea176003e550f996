// play: starts the player, then the host's thread waits for the end while it
// draws the progress line and reads keys. The player's threads only reach
// the PlaybackMonitor.
#include "cli/samplescope/Commands.h"

#include "cli/samplescope/HostWindow.h"
#include "cli/samplescope/PlaybackMonitor.h"
#include "cli/samplescope/Player.h"
#include "cli/samplescope/ProgressLine.h"
#include "cli/samplescope/TerminalKeys.h"
#include "player/WavePlay.h"
#include "samplescope.h"
#include "voxbank/common/EscapedText.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace cli {

namespace {

struct PlayOptions {
    std::string path;
    bool repeat = false;
    long volume = -1;
    long position = -1;
    long device = -1;
    std::string output;
    bool view = false;
    int width = 600;
    int height = 200;
    std::string snapshot;
};

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler writes it");
// The monitor whose wait a signal ends, while there is one.
std::atomic<const PlaybackMonitor*> g_signalWakes{nullptr};
static_assert(std::atomic<const PlaybackMonitor*>::is_always_lock_free, "the signal handler reads it");

void OnSignal(int signal)
{
    // A second signal while the first is being handled: give up at once.
    if (g_signal.exchange(signal) != 0) {
        TerminalKeys::restore();
        _exit(1);
    }
    if (const PlaybackMonitor* monitor = g_signalWakes.load())
        monitor->wake();
}

void InstallSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(signal, &action, nullptr);
}

// 0 when parsed, else the status of the usage error (printed).
int ParsePlayOptions(const Parsed& call, PlayOptions& options)
{
    struct Number {
        const char* name;
        long low, high;
        long& value;
    };
    const Number numbers[] = {{"--volume", 0, 255, options.volume},
                              {"--position", 0, 0x7FFFFFFF, options.position},
                              {"--device", 0, 0x7FFFFFFE, options.device}};
    for (const Number& number : numbers) {
        if (call.has(number.name) && !ParseNumber(call.value(number.name), number.low, number.high, number.value))
            return UsageError(std::string(number.name) + " needs a number from " + std::to_string(number.low) + " to " +
                              std::to_string(number.high));
    }
    options.path = call.arguments[0];
    options.repeat = call.has("--repeat");
    options.output = call.value("--output");
    options.snapshot = call.value("--snapshot");
    options.view = call.has("--view");
    if (call.has("--view") && !call.value("--view").empty() &&
        !ParseSize(call.value("--view"), options.width, options.height))
        return UsageError("--view takes WIDTHxHEIGHT, each from 1 to 8192");
    if (call.has("--snapshot") && options.snapshot.empty())
        return UsageError("--snapshot needs a file name");
    if (!options.snapshot.empty() && (options.device >= 0 || options.position >= 0))
        return UsageError("--snapshot saves the view of the library's own player; it cannot be combined with "
                          "--device or --position");
    return 0;
}

// The plain functions serve the default; a device, a position or pausing
// from the keyboard need a player object of the host's, whose view cannot be
// saved.
std::unique_ptr<Player> ChoosePlayer(const PlayOptions& options, bool keysWanted)
{
    bool objectNeeded = options.device >= 0 || options.position >= 0;
    if (options.device >= 0 && static_cast<unsigned long>(options.device) >= samplescopeGetDeviceCount()) {
        PrintError("there is no output device " + std::to_string(options.device) + " (the output has " +
                   std::to_string(samplescopeGetDeviceCount()) + "; see `samplescope devices`)");
        return nullptr;
    }
    if (objectNeeded || (keysWanted && options.snapshot.empty()))
        return MakeOwnPlayer(options.device >= 0 ? static_cast<unsigned>(options.device) : platform::WAVE_MAPPER);
    return MakeGlobalPlayer();
}

struct Outcome {
    bool interrupted = false;
    bool ended = false;
};

// The host's loop while the player plays. Returns when the playback ended,
// the user stopped it, or a signal arrived.
Outcome WaitForEnd(Player& player, const PlaybackMonitor& monitor, ProgressLine& progress, TerminalKeys& keys,
                   HostWindow* window)
{
    Outcome outcome;
    PlaybackMonitor::State state = monitor.state();
    // Keys, a progress line and a window want a quick tick; otherwise the
    // end and a signal wake the loop themselves, and the tick is only a
    // look at the player now and then.
    const bool interactive = keys.active() || (CurrentVerbosity() != Verbosity::Quiet && isatty(STDERR_FILENO));
    const auto tick = std::chrono::milliseconds(interactive || window ? 50 : 1000);
    for (;;) {
        state = monitor.waitForChange(state.changes, tick);
        if (g_signal.load() != 0) {
            outcome.interrupted = true;
            break;
        }
        bool quit = false;
        for (int key = keys.readKey(); key >= 0; key = keys.readKey()) {
            if (key == 'q' || key == 'Q')
                quit = true;
            else if (key == ' ' && player.canPause())
                player.isPaused() ? player.resume() : player.pause();
        }
        if (quit || (window && window->closeRequested()))
            break;
        if (state.ended || (!player.isPlaying() && !player.isPaused())) {
            outcome.ended = true;
            break;
        }
        if (CurrentVerbosity() != Verbosity::Quiet)
            progress.update(state.position, state.range, player.isPaused());
    }
    return outcome;
}

// The monitor's sink, and the monitor as the one that signals wake, for as
// long as this lives.
class SinkInstallation {
public:
    explicit SinkInstallation(PlaybackMonitor& monitor)
    {
        samplescopeSetNotificationSink(PlaybackMonitor::notificationSink, &monitor);
        g_signalWakes.store(&monitor);
    }
    ~SinkInstallation()
    {
        g_signalWakes.store(nullptr);
        samplescopeSetNotificationSink(nullptr, nullptr);
    }
    SinkInstallation(const SinkInstallation&) = delete;
    SinkInstallation& operator=(const SinkInstallation&) = delete;
};

// Warnings of this first look (a file cut short) are left to the player's own
// open of the same file, so that each is told once; refusals are told here.
void PrintAllButWarnings(void* user, const char* caption, const char* text, unsigned boxType)
{
    if (boxType != 0x30)
        PrintLibraryMessage(user, caption, text, boxType);
}

bool ReadFormat(const std::string& path, WAVEFORMATEX& format, uint32_t& dataSize)
{
    CWavePlay reader;
    samplescopeSetMessageSink(PrintAllButWarnings, nullptr);
    const bool opened = reader.Open(path, 0);
    samplescopeSetMessageSink(PrintLibraryMessage, nullptr);
    if (!opened)
        return false;
    reader.GetWaveFormatEx(format);
    dataSize = static_cast<uint32_t>(reader.GetDataSize());
    return true;
}

} // namespace

int PlayCommand(const Parsed& call)
{
    PlayOptions options;
    if (int status = ParsePlayOptions(call, options))
        return status;
    WAVEFORMATEX format{};
    uint32_t dataSize = 0;
    if (!CheckFileExists(options.path) || !ReadFormat(options.path, format, dataSize))
        return 1;
    if (!options.output.empty() && !samplescopeSetOutput(options.output.c_str()))
        return 1;
    // Checked before anything plays: a capture or picture over the sample
    // would destroy it, and a picture that cannot be saved would otherwise
    // be found out only at the end.
    const char* environmentOutput = std::getenv("SAMPLESCOPE_OUTPUT");
    const std::string capture = CapturePathOf(!options.output.empty() ? options.output
                                              : environmentOutput     ? environmentOutput
                                                                      : "");
    if (!CheckOutputSparesInput(capture, options.path, "the capture") ||
        !CheckOutputSparesInput(options.snapshot, options.path, "the snapshot") ||
        (!options.snapshot.empty() && !CheckOutputPath(options.snapshot, "the snapshot")))
        return 1;

    InstallSignalHandlers();
    TerminalKeys keys;
    // The window outlives the player, whose view is its child.
    HostWindow window;
    std::unique_ptr<Player> player = ChoosePlayer(options, keys.active());
    if (!player)
        return 1;

    unsigned long parent = SAMPLESCOPE_OFFSCREEN_PARENT;
    if (options.view) {
        std::string error;
        if (!window.open(options.width, options.height, "samplescope: " + options.path, error)) {
            PrintError("--view needs an X display: " + error);
            return 1;
        }
        parent = window.id();
    }
    SamplescopeRect rect = {0, 0, options.width, options.height};
    bool viewWanted = options.view || !options.snapshot.empty();

    PlaybackMonitor monitor(parent);
    SinkInstallation sink(monitor);
    player->init(parent, viewWanted ? &rect : nullptr);
    player->setRepeat(options.repeat);
    if (options.volume >= 0)
        player->setVolume(static_cast<int>(options.volume));
    if (keys.active() && CurrentVerbosity() != Verbosity::Quiet)
        std::fprintf(stderr, "%s: %s\n", EscapedText(options.path, Escape::Controls).c_str(),
                     player->canPause() ? "space pauses and resumes, q stops" : "q stops");

    unsigned errorsBefore = LibraryErrorCount();
    player->play(options.path);
    // The first blocks are read before play returns; none means the player
    // refused the file or the device. Either way it has said why.
    if (!monitor.state().blockRead || LibraryErrorCount() != errorsBefore)
        return 1;
    if (options.position >= 0)
        player->setPosition(static_cast<int>(options.position));

    ProgressLine progress(4096, format.nAvgBytesPerSec, dataSize);
    Outcome outcome = WaitForEnd(*player, monitor, progress, keys, options.view ? &window : nullptr);
    monitor.freeze();
    PlaybackMonitor::State last = monitor.state();
    if (CurrentVerbosity() != Verbosity::Quiet)
        progress.finish(last.position, last.range, false);

    int status = outcome.interrupted || LibraryErrorCount() != errorsBefore ? 1 : 0;
    if (options.view && window.displayLost()) {
        PrintError("lost the X display \"" + window.displayName() + "\": its server closed the connection");
        status = 1;
    }
    // Saved before the stop, which clears the view.
    if (!options.snapshot.empty() && !player->saveView(options.snapshot))
        status = 1;
    player->stop();
    // The stop closes the device, which is when a capture is saved.
    if (LibraryErrorCount() != errorsBefore)
        status = 1;
    if (outcome.interrupted)
        ProgressLine::printMessage("interrupted");
    return status;
}

} // namespace cli
