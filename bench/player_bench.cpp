// player_bench: the player's costs on a generated 10-minute 44.1 kHz 16-bit
// stereo file, printed as ratios from one run:
//   (a) wavePlay to the first buffer handed to the output (goal <= 1 ms),
//   (b) CPU time per second of audio played, as % of one core (goal < 1 %),
//       without and with an offscreen view,
//   (b2) the same with the view as an X11 child window of a host window,
//   (c) peak memory while playing against the ring and the file,
//   (d) one block drawn on a 600x200 offscreen view against filling its
//       raster once (goal <= 0.1 ms),
//   (d2) the same on the X11 child window, the put to the server included.
// The X11 rows need a reachable $DISPLAY (run-player-bench.py starts an
// Xvfb when none is set). With --server-pid, (b2) also gives the server's
// CPU time while it shows the view.
//
// usage: player_bench [--work DIR] [--speed N] [--seconds S] [--runs N]
//                     [--server-pid PID]
#include "platform/draw/Draw.h"
#include "platform/WaveOut.h"
#include "platform/window/WindowSystem.h"
#include "platform/window/X11Connection.h"
#include "player/WavePlay.h"
#include "player/engine/ModuleLock.h"
#include "samplescope.h"
#include "tests/player/XcbHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 44100;
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBits = 16;
constexpr uint32_t kBytesPerSecond = kRate * kChannels * kBits / 8;
constexpr uint32_t kSeconds = 600;
constexpr uint32_t kDataSize = kBytesPerSecond * kSeconds;
constexpr uint32_t kBlock = 4096;
constexpr uint32_t kRingBuffers = kBits / 8 + kRate / 11025 + kChannels;
constexpr int kViewWidth = 600;
constexpr int kViewHeight = 200;

struct Settings {
    std::string work = "/tmp";
    double speed = 20;
    double audioSeconds = 60;
    int runs = 7;
    long serverPid = 0; // the X server's process, 0: not known
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Noise from a fixed generator, so that every run plays the same bytes.
void FillNoise(uint8_t* bytes, size_t count, uint32_t& seed)
{
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = static_cast<uint8_t>(seed >> 24);
    }
}

// Written a megabyte at a time, so that the benchmark's own memory stays small.
bool WriteTestFile(const std::string& path)
{
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    Put32(header, 4 + 8 + 16 + 8 + kDataSize);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(header, 16);
    Put16(header, 1);
    Put16(header, kChannels);
    Put32(header, kRate);
    Put32(header, kBytesPerSecond);
    Put16(header, kChannels * kBits / 8);
    Put16(header, kBits);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    Put32(header, kDataSize);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    std::vector<uint8_t> chunk(1 << 20);
    uint32_t seed = 1;
    for (uint32_t written = 0; ok && written < kDataSize;) {
        size_t n = std::min<size_t>(chunk.size(), kDataSize - written);
        FillNoise(chunk.data(), n, seed);
        ok = std::fwrite(chunk.data(), 1, n, file) == n;
        written += static_cast<uint32_t>(n);
    }
    return std::fclose(file) == 0 && ok;
}

// ---- (a): an output that notes when the first buffer reaches it ----------

uint32_t LoadFlags(platform::WAVEHDR& header) { return std::atomic_ref<uint32_t>(header.dwFlags).load(); }
void StoreFlags(platform::WAVEHDR& header, uint32_t flags) { std::atomic_ref<uint32_t>(header.dwFlags).store(flags); }

class RecordingStream : public platform::WaveOutStream {
public:
    RecordingStream(const platform::WaveOutNotify& notify, Clock::time_point& firstWrite)
        : m_notify(notify), m_firstWrite(firstWrite)
    {}
    uint32_t prepareHeader(platform::WAVEHDR& header) override
    {
        StoreFlags(header, LoadFlags(header) | platform::WHDR_PREPARED);
        return platform::MMSYSERR_NOERROR;
    }
    uint32_t unprepareHeader(platform::WAVEHDR& header) override
    {
        if (LoadFlags(header) & platform::WHDR_INQUEUE)
            return platform::WAVERR_STILLPLAYING;
        StoreFlags(header, LoadFlags(header) & ~platform::WHDR_PREPARED);
        return platform::MMSYSERR_NOERROR;
    }
    uint32_t write(platform::WAVEHDR& header) override
    {
        if (!(LoadFlags(header) & platform::WHDR_PREPARED))
            return platform::WAVERR_UNPREPARED;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty() && m_firstWrite == Clock::time_point())
            m_firstWrite = Clock::now();
        StoreFlags(header, (LoadFlags(header) & ~platform::WHDR_DONE) | platform::WHDR_INQUEUE);
        m_queue.push_back(&header);
        return platform::MMSYSERR_NOERROR;
    }
    uint32_t pause() override { return platform::MMSYSERR_NOERROR; }
    uint32_t restart() override { return platform::MMSYSERR_NOERROR; }
    // Nothing plays: every buffer stays queued until the reset hands it back.
    uint32_t reset() override
    {
        std::vector<platform::WAVEHDR*> queued;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            queued.swap(m_queue);
        }
        for (platform::WAVEHDR* header : queued) {
            StoreFlags(*header, (LoadFlags(*header) & ~platform::WHDR_INQUEUE) | platform::WHDR_DONE);
            if (m_notify.proc)
                m_notify.proc(this, platform::WOM_DONE, m_notify.instance, reinterpret_cast<uintptr_t>(header), 0);
        }
        return platform::MMSYSERR_NOERROR;
    }
    uint32_t close() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.empty() ? platform::MMSYSERR_NOERROR : platform::WAVERR_STILLPLAYING;
    }
    uint32_t deviceId(uint32_t& id) override
    {
        id = 0;
        return platform::MMSYSERR_NOERROR;
    }
    uint32_t setVolume(uint32_t) override { return platform::MMSYSERR_NOTSUPPORTED; }
    uint32_t getVolume(uint32_t&) override { return platform::MMSYSERR_NOTSUPPORTED; }
    uint32_t setPitch(uint32_t) override { return platform::MMSYSERR_NOTSUPPORTED; }
    uint32_t getPitch(uint32_t&) override { return platform::MMSYSERR_NOTSUPPORTED; }
    uint32_t setPlaybackRate(uint32_t) override { return platform::MMSYSERR_NOTSUPPORTED; }
    uint32_t getPlaybackRate(uint32_t&) override { return platform::MMSYSERR_NOTSUPPORTED; }

private:
    platform::WaveOutNotify m_notify;
    Clock::time_point& m_firstWrite;
    std::mutex m_mutex;
    std::vector<platform::WAVEHDR*> m_queue;
};

class RecordingBackend : public platform::WaveOutBackend {
public:
    uint32_t deviceCount() override { return 1; }
    uint32_t capabilities(uint32_t, platform::WAVEOUTCAPSA& caps) override
    {
        caps = {};
        std::snprintf(caps.szPname, sizeof caps.szPname, "benchmark recorder");
        caps.wChannels = 2;
        return platform::MMSYSERR_NOERROR;
    }
    uint32_t queryFormat(uint32_t, const WAVEFORMATEX&) override { return platform::MMSYSERR_NOERROR; }
    uint32_t open(uint32_t, const WAVEFORMATEX&, const platform::WaveOutNotify& notify,
                  std::unique_ptr<platform::WaveOutStream>& stream, std::string&) override
    {
        stream = std::make_unique<RecordingStream>(notify, firstWrite);
        return platform::MMSYSERR_NOERROR;
    }

    Clock::time_point firstWrite;
};

// The floor of (a): opening the file and reading its first block.
double OpenAndReadMilliseconds(const std::string& path)
{
    uint8_t block[kBlock];
    auto start = Clock::now();
    int fd = ::open(path.c_str(), O_RDONLY);
    ssize_t got = fd >= 0 ? ::pread(fd, block, sizeof block, 44) : -1;
    if (fd >= 0)
        ::close(fd);
    auto end = Clock::now();
    return got == static_cast<ssize_t>(sizeof block) ? Milliseconds(end - start) : 0.0;
}

void MeasureFirstBuffer(const std::string& path, int runs)
{
    auto backend = std::make_shared<RecordingBackend>();
    platform::setWaveOutBackendForTesting(backend);
    waveplayInit(0, nullptr, kBlock);
    std::vector<double> first, returned, floor;
    for (int run = 0; run < runs; ++run) {
        backend->firstWrite = Clock::time_point();
        auto start = Clock::now();
        wavePlay(path.c_str());
        auto end = Clock::now();
        waveplayStop();
        if (backend->firstWrite == Clock::time_point()) {
            std::printf("(a) no buffer reached the output\n");
            break;
        }
        first.push_back(Milliseconds(backend->firstWrite - start));
        returned.push_back(Milliseconds(end - start));
        floor.push_back(OpenAndReadMilliseconds(path));
    }
    platform::setWaveOutBackendForTesting(nullptr);
    if (first.empty())
        return;
    double firstMs = Median(first), floorMs = Median(floor);
    std::printf("(a) wavePlay to the first buffer at the output: %.3f ms (median of %d)\n", firstMs, runs);
    std::printf("    = %.2f x the goal of 1 ms; %.1f x opening the file and reading one block (%.3f ms)\n", firstMs,
                floorMs > 0 ? firstMs / floorMs : 0.0, floorMs);
    std::printf("    wavePlay returned after %.3f ms, with the ring of %u buffers queued\n", Median(returned),
                kRingBuffers);
}

// ---- (b), (c): playing through the null output -----------------------------

std::atomic<int> g_position{0};

void CountBlocks(void*, unsigned long, unsigned message, uint64_t wParam, int64_t lParam)
{
    if (message == SAMPLESCOPE_WM_WAVEPLAY_PROGRESS && lParam != -1)
        g_position.store(static_cast<int>(wParam));
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// VmHWM or VmRSS of this process in bytes.
long StatusBytes(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kb = std::strtol(line + length + 1, nullptr, 10);
    }
    std::fclose(status);
    return kb < 0 ? -1 : kb * 1024;
}

// Lets VmHWM start again from the present size (Linux 4.0 and later).
bool ResetPeak()
{
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs)
        return false;
    bool ok = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && ok;
}

struct PlayCost {
    double cpuPercent = 0; // of one core, per second of audio
    double wallPercent = 0;
    double audioSeconds = 0;
    double serverPercent = -1; // the X server's CPU per second of audio
    bool viewShown = false;
    long peakGrowth = -1;
    bool peakReset = false;
};

// CPU seconds of another process (the X server), -1 when unknown.
double ProcessCpuSeconds(long pid)
{
    if (pid <= 0)
        return -1;
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat)
        return -1;
    char line[1024];
    bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // The command name may hold spaces: fields are counted after its ')'.
    const char* rest = read ? std::strrchr(line, ')') : nullptr;
    unsigned long user = 0, system = 0;
    if (!rest || std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

PlayCost MeasurePlaying(const std::string& path, const Settings& settings, unsigned long parent,
                        const SamplescopeRect* view)
{
    char choice[32];
    std::snprintf(choice, sizeof choice, "null:%g", settings.speed);
    samplescopeSetOutput(choice);
    samplescopeSetNotificationSink(CountBlocks, nullptr);
    waveplayInit(parent, view, kBlock);
    g_position.store(0);

    PlayCost cost;
    int width = 0, height = 0;
    cost.viewShown = view && samplescopeGetViewSize(&width, &height) && width > 0;
    long before = StatusBytes("VmRSS");
    cost.peakReset = ResetPeak();
    wavePlay(path.c_str());
    int startBlock = g_position.load();
    double cpuStart = CpuSeconds();
    double serverStart = ProcessCpuSeconds(settings.serverPid);
    auto wallStart = Clock::now();
    int targetBlocks = static_cast<int>(settings.audioSeconds * kBytesPerSecond / kBlock);
    while (waveplayIsPlaying() && g_position.load() - startBlock < targetBlocks)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    double cpu = CpuSeconds() - cpuStart;
    double serverEnd = ProcessCpuSeconds(settings.serverPid);
    double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    int blocks = g_position.load() - startBlock;
    long peak = StatusBytes("VmHWM");
    waveplayStop();
    samplescopeSetNotificationSink(nullptr, nullptr);
    samplescopeSetOutput(nullptr);

    cost.audioSeconds = static_cast<double>(blocks) * kBlock / kBytesPerSecond;
    cost.cpuPercent = cost.audioSeconds > 0 ? 100.0 * cpu / cost.audioSeconds : 0;
    cost.wallPercent = wall > 0 ? 100.0 * cpu / wall : 0;
    if (serverStart >= 0 && serverEnd >= 0 && cost.audioSeconds > 0)
        cost.serverPercent = 100.0 * (serverEnd - serverStart) / cost.audioSeconds;
    if (before >= 0 && peak >= 0)
        cost.peakGrowth = peak - before;
    return cost;
}

// ---- the host window of (b2) and (d2) ----------------------------------

// What a host application has: a client of its own with a top-level window
// for the view; or why there is none.
struct X11Host {
    std::unique_ptr<testing_support::Host> host;
    std::string missing;
    bool ready() const { return host != nullptr; }
    unsigned long window() const { return host->window(); }
};

X11Host OpenX11Host()
{
    X11Host x11;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        x11.missing = "DISPLAY is not set (run-player-bench.py starts an Xvfb then)";
        return x11;
    }
    auto host = std::make_unique<testing_support::Host>();
    std::string reason;
    if (!host->connected()) {
        x11.missing = std::string("cannot connect to DISPLAY=") + display;
    } else if (!platform::X11Connection::shared(reason)) {
        x11.missing = "the library cannot use DISPLAY=" + std::string(display) + ": " + reason;
    } else {
        platform::installWindowSystem();
        x11.host = std::move(host);
    }
    return x11;
}

void SkipX11Row(const char* row, const X11Host& x11)
{
    std::printf("%s skipped: no X11 view, %s\n", row, x11.missing.c_str());
}

bool ServerSharesMemory()
{
    auto connection = platform::X11Connection::sharedOrNone();
    return connection && connection->sharedMemory();
}

// ---- (b), (b2), (c) reported -----------------------------------------------

void ReportPlaying(const std::string& path, const Settings& settings, const X11Host& x11)
{
    PlayCost plain = MeasurePlaying(path, settings, SAMPLESCOPE_OFFSCREEN_PARENT, nullptr);
    SamplescopeRect rect = {0, 0, kViewWidth, kViewHeight};
    PlayCost viewed = MeasurePlaying(path, settings, SAMPLESCOPE_OFFSCREEN_PARENT, &rect);
    std::printf("(b) CPU per second of audio, played through null:%g (%.0f s of audio):\n", settings.speed,
                plain.audioSeconds);
    std::printf("    %.3f %% of one core (goal < 1 %%: %.2f x the goal); %.1f %% while running %gx real time\n",
                plain.cpuPercent, plain.cpuPercent / 1.0, plain.wallPercent, settings.speed);
    std::printf("    with a %dx%d offscreen view: %.3f %% of one core (%.2f x without the view)\n", kViewWidth,
                kViewHeight, viewed.cpuPercent, plain.cpuPercent > 0 ? viewed.cpuPercent / plain.cpuPercent : 0.0);
    if (!x11.ready()) {
        SkipX11Row("(b2)", x11);
    } else {
        PlayCost onX11 = MeasurePlaying(path, settings, x11.window(), &rect);
        if (!onX11.viewShown)
            std::printf("(b2) the X11 view could not be made\n");
        std::printf("(b2) the same with a %dx%d X11 child window (%s): %.3f %% of one core (goal < 1 %%: %.2f x the "
                    "goal; %.2f x without the view, %.2f x with the offscreen view)\n",
                    kViewWidth, kViewHeight, ServerSharesMemory() ? "MIT-SHM put" : "plain put", onX11.cpuPercent,
                    onX11.cpuPercent / 1.0, plain.cpuPercent > 0 ? onX11.cpuPercent / plain.cpuPercent : 0.0,
                    viewed.cpuPercent > 0 ? onX11.cpuPercent / viewed.cpuPercent : 0.0);
        if (onX11.serverPercent >= 0)
            std::printf("     the X server meanwhile: %.3f %% of one core per second of audio (%.3f %% together)\n",
                        onX11.serverPercent, onX11.cpuPercent + onX11.serverPercent);
    }
    const double ring = static_cast<double>(kRingBuffers) * kBlock;
    if (plain.peakGrowth < 0) {
        std::printf("(c) peak memory: /proc/self/status cannot be read\n");
        return;
    }
    std::printf("(c) peak memory growth while playing: %.1f KB = %.2f x the ring (%u x %u bytes), %.5f x the file "
                "(%.1f MB)%s\n",
                plain.peakGrowth / 1024.0, plain.peakGrowth / ring, kRingBuffers, kBlock,
                plain.peakGrowth / static_cast<double>(kDataSize + 44), (kDataSize + 44) / 1048576.0,
                plain.peakReset ? "" : " (peak not reset: includes what came before)");
}

// ---- (d), (d2): the view -------------------------------------------------

// Reaches the single drawing steps of the player.
class ViewBench : public CWavePlay {
public:
    bool prepare(const std::string& path, platform::WindowId parent)
    {
        platform::Rect rect{0, 0, kViewWidth, kViewHeight};
        Init(parent, &rect, kBlock, platform::WAVE_MAPPER);
        return HasWindow() && Open(path, 0) && AllocateMemory(kBlock);
    }
    // As the audio thread draws a block: under the module lock, which the
    // window's erase handler takes too.
    bool drawBlock(const uint8_t* block)
    {
        std::lock_guard lock(g_csWavePlay);
        uint32_t perChannel = SplitStereo2Mono(m_wfx, block, kBlock);
        if (perChannel == 0)
            return false;
        DrawWave(perChannel);
        return true;
    }
};

// `finish` runs once after the last step, inside the time.
template <typename Step, typename Finish>
double MicrosecondsPerStep(Step step, Finish finish, int& count)
{
    count = 0;
    auto start = Clock::now();
    auto end = start;
    do {
        for (int i = 0; i < 100; ++i)
            step();
        count += 100;
        end = Clock::now();
    } while (end - start < std::chrono::milliseconds(300));
    finish();
    end = Clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count() / count;
}

template <typename Step>
double MicrosecondsPerStep(Step step, int& count)
{
    return MicrosecondsPerStep(
        step, [] {}, count);
}

double FillMicroseconds()
{
    platform::Raster raster(kViewWidth, kViewHeight);
    platform::DrawContext dc(raster);
    platform::Colour colour = 0;
    int fills = 0;
    return MicrosecondsPerStep([&] { dc.fillRect({0, 0, kViewWidth, kViewHeight}, colour++ & 0xFF); }, fills);
}

// One round trip on the library's connection: the server has then done
// every put sent before it.
void WaitForServer()
{
    if (auto connection = platform::X11Connection::sharedOrNone()) {
        xcb_connection_t* c = connection->get();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

struct BlockCost {
    bool measured = false;
    double drawUs = 0;
    int draws = 0;
};

BlockCost MeasureBlock(const std::string& path, platform::WindowId parent, bool onServer)
{
    BlockCost cost;
    ViewBench view;
    if (!view.prepare(path, parent))
        return cost;
    // The first expose redraws the background on the window's event thread;
    // let it pass before timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<uint8_t> block(kBlock);
    uint32_t seed = 7;
    FillNoise(block.data(), block.size(), seed);
    bool drawn = true;
    auto step = [&] { drawn = view.drawBlock(block.data()) && drawn; };
    cost.drawUs = onServer ? MicrosecondsPerStep(step, WaitForServer, cost.draws)
                           : MicrosecondsPerStep(step, cost.draws);
    cost.measured = drawn;
    return cost;
}

void MeasureView(const std::string& path, const X11Host& x11)
{
    BlockCost offscreen = MeasureBlock(path, platform::kOffscreenParent, false);
    double fillUs = FillMicroseconds();
    auto ratioToFill = [&](double us) { return fillUs > 0 ? us / fillUs : 0.0; };
    if (!offscreen.measured) {
        std::printf("(d) the offscreen view could not be prepared or drew nothing\n");
    } else {
        std::printf("(d) one 4096-byte 16-bit stereo block drawn on a %dx%d offscreen view: %.2f us (%d draws)\n",
                    kViewWidth, kViewHeight, offscreen.drawUs, offscreen.draws);
        std::printf("    = %.3f x the goal of 0.1 ms; %.2f x filling the raster once (%.2f us)\n",
                    offscreen.drawUs / 100.0, ratioToFill(offscreen.drawUs), fillUs);
    }
    if (!x11.ready()) {
        SkipX11Row("(d2)", x11);
        return;
    }
    BlockCost onX11 = MeasureBlock(path, x11.window(), true);
    if (!onX11.measured) {
        std::printf("(d2) the X11 view could not be made or drew nothing\n");
        return;
    }
    std::printf("(d2) the same block drawn and put on a %dx%d X11 child window (%s), until the server has it: "
                "%.2f us (%d draws)\n",
                kViewWidth, kViewHeight, ServerSharesMemory() ? "MIT-SHM put" : "plain put", onX11.drawUs, onX11.draws);
    std::printf("     = %.3f x the goal of 0.1 ms; %.2f x filling the raster once (%.2f us)", onX11.drawUs / 100.0,
                ratioToFill(onX11.drawUs), fillUs);
    if (offscreen.measured)
        std::printf("; the put adds %.2f us to (d)", onX11.drawUs - offscreen.drawUs);
    std::printf("\n");
}

bool ParseArguments(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc)
            return false;
        if (arg == "--work")
            settings.work = argv[++i];
        else if (arg == "--speed")
            settings.speed = std::atof(argv[++i]);
        else if (arg == "--seconds")
            settings.audioSeconds = std::atof(argv[++i]);
        else if (arg == "--runs")
            settings.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--server-pid")
            settings.serverPid = std::atol(argv[++i]);
        else
            return false;
    }
    return settings.speed > 0 && settings.audioSeconds > 0;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fputs("usage: player_bench [--work DIR] [--speed N] [--seconds S] [--runs N] [--server-pid PID]\n",
                   stderr);
        return 1;
    }
    std::string path = settings.work + "/player-bench-" + std::to_string(getpid()) + ".wav";
    if (!WriteTestFile(path)) {
        std::fprintf(stderr, "error: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("player benchmark: %u-minute %u Hz %u-bit stereo file of %.1f MB, blocks of %u bytes\n", kSeconds / 60,
                kRate, kBits, (kDataSize + 44) / 1048576.0, kBlock);
    X11Host x11 = OpenX11Host();
    MeasureFirstBuffer(path, settings.runs);
    ReportPlaying(path, settings, x11);
    MeasureView(path, x11);
    std::remove(path.c_str());
    return 0;
}
