// libsamplescope.so as a host loads it: what it exports, what libvoxbank.so
// keeps to itself, both libraries in one process, the plain functions, and
// unloading while a file plays. Each scenario that loads a library runs in
// a child process of its own, so that nothing loaded stays for the next.
#include "TestSupport.h"

#include "samplescope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

const std::set<std::string> kPlainFunctions = {
    "waveplayInit",          "wavePlay",
    "waveplayStop",          "waveplayIsPlaying",
    "waveplayCheckValidity", "waveplaySetOutputVolume",
    "waveplaySetRepeat",
};
const std::set<std::string> kExtensions = {
    "samplescopeSetMessageSink", "samplescopeSetNotificationSink", "samplescopeSetMainWindow",
    "samplescopeSetOutput",      "samplescopeGetDeviceCount",      "samplescopeGetDeviceCaps",
    "samplescopeGetDeviceNames", "samplescopeGetViewSize",         "samplescopeCopyView",
    "samplescopeSaveViewPng",    "samplescopeRenderFile",          "samplescopeDefaultRenderOptions",
    "samplescopeRenderPicture",
};
// Every member of the class, each under its own name.
const char* const kMembers[] = {
    "CheckValidity",
    "Open",
    "CalcCTuneFTune",
    "GetWaveFormatEx",
    "GetDataSize",
    "GetLoopStartLoopEnd",
    "GetCTuneFTune",
    "AllocateMemory",
    "Release",
    "ReadSoundDataFromFile",
    "SplitStereo2Mono",
    "MyMessageBox",
    "Play",
    "Pause",
    "Restart",
    "Stop",
    "Close",
    "IsPlaying",
    "IsPaused",
    "SetRepeat",
    "SetOutputVolume",
    "SetPosition",
    "GetRangeMax",
    "GetNumDevsOut",
    "GetDevNum",
    "GetDevID",
    "SetDevID",
    "GetProductNames",
    "GetWaveOutCaps",
    "SetVolume",
    "GetVolume",
    "SetVolumeLR",
    "GetVolumeLR",
    "SetPitch",
    "GetPitch",
    "SetPlaybackRate",
    "GetPlaybackRate",
    "AddOutputBufferToQueue",
    "PrepareRepeat",
    "CalcForProgess",
    "waveOutProc",
    "OnClose",
    "OnMM_WOM_DONE",
    "OnMM_WOM_CLOSE",
    "Init",
    "SetColors",
    "GetColors",
    "Create",
    "GetDrawRect",
    "DrawWindowBG",
    "DrawWave",
    "DrwaWave8",
    "DrwaWave16",
    "OnEraseBkgnd",
    "GetMessageMap",
    "GetThisMessageMap",
    "CWavePlay",
    "~CWavePlay",
};

std::vector<std::string> DynamicSymbols(const std::string& library)
{
    std::string output;
    EXPECT_EQ(RunCommand("nm -D --defined-only " + library + " | awk '{print $3}' | c++filt", &output), 0) << output;
    std::vector<std::string> symbols;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            symbols.push_back(line);
    return symbols;
}

std::vector<std::string> NeededLibraries(const std::string& library)
{
    std::string output;
    EXPECT_EQ(RunCommand("readelf -d " + library + " | grep NEEDED", &output), 0) << output;
    std::vector<std::string> needed;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t open = line.find('['), close = line.find(']');
        if (open != std::string::npos && close != std::string::npos)
            needed.push_back(line.substr(open + 1, close - open - 1));
    }
    return needed;
}

bool IsClassSymbol(const std::string& symbol)
{
    return symbol.rfind("CWavePlay::", 0) == 0 || symbol == "vtable for CWavePlay" ||
           symbol == "typeinfo for CWavePlay" || symbol == "typeinfo name for CWavePlay";
}

// What a class derived from CWavePlay links against besides the class: its
// base window and the picture type of CopyPicture.
bool IsBaseSymbol(const std::string& symbol)
{
    for (const char* type : {"platform::Window", "platform::Raster"})
        if (symbol.rfind(std::string(type) + "::", 0) == 0 || symbol == std::string("vtable for ") + type ||
            symbol == std::string("typeinfo for ") + type || symbol == std::string("typeinfo name for ") + type)
            return true;
    return false;
}

TEST(ModuleExports, ThePlainFunctionsTheExtensionsAndTheClassAndNothingElse)
{
    std::set<std::string> functions;
    std::set<std::string> members;
    std::set<std::string> classSymbols;
    std::set<std::string> baseSymbols;
    for (const std::string& symbol : DynamicSymbols(SAMPLESCOPE_SHARED_LIBRARY_PATH)) {
        if (IsClassSymbol(symbol)) {
            classSymbols.insert(symbol);
            const size_t open = symbol.find('(');
            if (symbol.rfind("CWavePlay::", 0) == 0 && open != std::string::npos)
                members.insert(symbol.substr(11, open - 11));
            continue;
        }
        if (IsBaseSymbol(symbol)) {
            baseSymbols.insert(symbol);
            continue;
        }
        EXPECT_TRUE(kPlainFunctions.count(symbol) || kExtensions.count(symbol)) << "unexpected export: " << symbol;
        functions.insert(symbol);
    }
    for (const std::string& name : kPlainFunctions)
        EXPECT_TRUE(functions.count(name)) << "missing: " << name;
    for (const std::string& name : kExtensions)
        EXPECT_TRUE(functions.count(name)) << "missing: " << name;
    for (const char* member : kMembers)
        EXPECT_TRUE(members.count(member)) << "member not exported: CWavePlay::" << member;
    for (const char* symbol : {"vtable for CWavePlay", "typeinfo for CWavePlay", "typeinfo name for CWavePlay"})
        EXPECT_TRUE(classSymbols.count(symbol)) << "missing: " << symbol;
    for (const char* symbol : {"platform::Window::GetSafeHwnd() const", "platform::Window::HasWindow() const",
                               "platform::Window::CopyPicture(platform::Raster&) const", "platform::Window::~Window()",
                               "typeinfo for platform::Window"})
        EXPECT_TRUE(baseSymbols.count(symbol)) << "missing: " << symbol;
}

TEST(ModuleExports, LibvoxbankKeepsItsPlayerAndLinksNoAudioOrWindowLibrary)
{
    for (const std::string& symbol : DynamicSymbols(VOXBANK_SHARED_LIBRARY_PATH))
        EXPECT_EQ(symbol.find("CWavePlay"), std::string::npos) << "libvoxbank exports " << symbol;
    for (const std::string& needed : NeededLibraries(VOXBANK_SHARED_LIBRARY_PATH))
        for (const char* forbidden : {"libasound", "libxcb", "libpng", "libX11"})
            EXPECT_EQ(needed.find(forbidden), std::string::npos) << "libvoxbank needs " << needed;
}

// ---- Scenarios in a child process ----------------------------------------

struct Captured {
    std::mutex mutex;
    std::vector<std::pair<std::string, unsigned>> messages;
    std::vector<std::vector<int64_t>> notifications; // window, message, wParam, lParam
};

Captured& captured()
{
    static Captured instance;
    return instance;
}

void CaptureMessage(void*, const char*, const char* text, unsigned type)
{
    std::lock_guard lock(captured().mutex);
    captured().messages.emplace_back(text, type);
}

void CaptureNotification(void*, unsigned long window, unsigned message, uint64_t wParam, int64_t lParam)
{
    std::lock_guard lock(captured().mutex);
    captured().notifications.push_back(
        {static_cast<int64_t>(window), static_cast<int64_t>(message), static_cast<int64_t>(wParam), lParam});
}

// Copies, so that no scenario holds the capture's lock while the library
// is unloaded (its player posts under its own lock).
std::vector<std::vector<int64_t>> NotificationsSoFar()
{
    std::lock_guard lock(captured().mutex);
    return captured().notifications;
}

std::vector<std::pair<std::string, unsigned>> MessagesSoFar()
{
    std::lock_guard lock(captured().mutex);
    return captured().messages;
}

// A loaded library and its functions by name; the first failure is kept.
class Library {
public:
    Library(const char* path, int flags) : m_handle(dlopen(path, flags))
    {
        if (!m_handle)
            fail(std::string("dlopen: ") + dlerror());
    }
    template <typename Function>
    Function get(const char* name)
    {
        void* symbol = m_handle ? dlsym(m_handle, name) : nullptr;
        if (!symbol)
            fail(std::string("no symbol ") + name);
        return reinterpret_cast<Function>(symbol);
    }
    void close()
    {
        if (m_handle && dlclose(m_handle) != 0)
            fail(std::string("dlclose: ") + dlerror());
        m_handle = nullptr;
    }
    bool loaded() const { return m_handle != nullptr; }

    static void fail(const std::string& why)
    {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::fflush(stderr);
        std::_Exit(3);
    }

private:
    void* m_handle;
};

void Require(bool condition, const std::string& why)
{
    if (!condition)
        Library::fail(why);
}

// The samplescope functions a scenario uses.
struct Samplescope {
    explicit Samplescope(Library& lib)
        : setMessageSink(lib.get<decltype(&samplescopeSetMessageSink)>("samplescopeSetMessageSink")),
          setNotificationSink(lib.get<decltype(&samplescopeSetNotificationSink)>("samplescopeSetNotificationSink")),
          setOutput(lib.get<decltype(&samplescopeSetOutput)>("samplescopeSetOutput")),
          init(lib.get<decltype(&waveplayInit)>("waveplayInit")), play(lib.get<decltype(&wavePlay)>("wavePlay")),
          stop(lib.get<decltype(&waveplayStop)>("waveplayStop")),
          isPlaying(lib.get<decltype(&waveplayIsPlaying)>("waveplayIsPlaying")),
          checkValidity(lib.get<decltype(&waveplayCheckValidity)>("waveplayCheckValidity"))
    {
        setMessageSink(CaptureMessage, nullptr);
        setNotificationSink(CaptureNotification, nullptr);
    }
    void playToEnd(const std::string& path)
    {
        play(path.c_str());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (isPlaying()) {
            Require(std::chrono::steady_clock::now() < deadline, "the file did not finish playing");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    decltype(&samplescopeSetMessageSink) setMessageSink;
    decltype(&samplescopeSetNotificationSink) setNotificationSink;
    decltype(&samplescopeSetOutput) setOutput;
    decltype(&waveplayInit) init;
    decltype(&wavePlay) play;
    decltype(&waveplayStop) stop;
    decltype(&waveplayIsPlaying) isPlaying;
    decltype(&waveplayCheckValidity) checkValidity;
};

std::string WriteWavFile(const std::string& name, uint16_t bits, const std::vector<uint8_t>& data)
{
    WavSpec shape;
    shape.bits = bits;
    shape.channels = 1;
    shape.sampleRate = 22050;
    shape.data = data;
    const std::string path = ScratchFolder() + name;
    WriteFile(path, MakeWav(shape));
    return path;
}

std::vector<uint8_t> CapturedData(const std::string& path)
{
    for (const auto& chunk : SplitChunks(ReadFile(path)))
        if (chunk.id == "data")
            return chunk.body;
    return {};
}

class ModuleInProcess : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void BothLibrariesWork(bool samplescopeFirst)
{
    // 8-bit data: the default volume hands it over unchanged.
    const std::vector<uint8_t> data = PatternBytes(10000, 5);
    const std::string wav = WriteWavFile("in.wav", 8, data);
    const std::string capture = ScratchFolder() + "heard.wav";
    const std::string missing = ScratchFolder() + "missing.dat";

    std::unique_ptr<Library> voxbank, samplescope;
    if (samplescopeFirst)
        samplescope = std::make_unique<Library>(SAMPLESCOPE_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL);
    voxbank = std::make_unique<Library>(VOXBANK_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL);
    if (!samplescopeFirst)
        samplescope = std::make_unique<Library>(SAMPLESCOPE_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL);

    using Sink = void (*)(void (*)(void*, const char*, const char*, unsigned), void*);
    voxbank->get<Sink>("voxbankSetMessageSink")(CaptureMessage, nullptr);
    const int checked = voxbank->get<int (*)(const char*)>("makeUserVoiceCheckDatFile")(missing.c_str());
    Require(checked == 0, "voxbank accepted a missing file");
    Require(MessagesSoFar().size() == 1 && MessagesSoFar()[0].first == "The file is not exist: " + missing,
            "voxbank's message is missing");

    Samplescope player(*samplescope);
    Require(player.setOutput(("wav:" + capture).c_str()) == 1, "the capture output was refused");
    player.playToEnd(wav);
    player.stop();
    Require(CapturedData(capture) == data, "the capture does not hold the file's data");
    Require(MessagesSoFar().size() == 1, "samplescope reported: " + MessagesSoFar().back().first);
    std::exit(0);
}

TEST_F(ModuleInProcess, BothLibrariesInOneProcessWorkSamplescopeLoadedFirst)
{
    EXPECT_EXIT(BothLibrariesWork(true), ::testing::ExitedWithCode(0), "");
}

TEST_F(ModuleInProcess, BothLibrariesInOneProcessWorkVoxbankLoadedFirst)
{
    EXPECT_EXIT(BothLibrariesWork(false), ::testing::ExitedWithCode(0), "");
}

void CheckValidityOfA24BitFile()
{
    const std::string path = WriteWavFile("deep.wav", 24, std::vector<uint8_t>(300, 1));
    Library lib(SAMPLESCOPE_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    Samplescope player(lib);
    WAVEFORMATEX format{};
    Require(player.checkValidity(path.c_str(), &format, 1) == 0, "a 24-bit file was accepted");
    const auto messages = MessagesSoFar();
    Require(messages.size() == 1, "one message expected");
    Require(messages[0].first == "The bits per sample must be 8 or 16: " + path, "message: " + messages[0].first);
    Require(messages[0].second == 0x40, "kind 2 is box type 0x40");
    Require(format.wBitsPerSample == 24, "the format record is filled as far as it was read");
    Require(player.checkValidity(path.c_str(), nullptr, 1) == 0, "a null record is refused");
    std::exit(0);
}

TEST_F(ModuleInProcess, CheckValidityOfA24BitFileSaysWhyWithAnInformationBox)
{
    EXPECT_EXIT(CheckValidityOfA24BitFile(), ::testing::ExitedWithCode(0), "");
}

void PlayBeforeInit()
{
    const std::vector<uint8_t> data = PatternBytes(4096 * 3 + 7, 9);
    const std::string wav = WriteWavFile("in.wav", 8, data);
    const std::string capture = ScratchFolder() + "heard.wav";
    Library lib(SAMPLESCOPE_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    Samplescope player(lib);
    Require(player.setOutput(("wav:" + capture).c_str()) == 1, "the capture output was refused");
    player.playToEnd(wav);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    player.stop();
    Require(CapturedData(capture) == data, "the file did not play whole");
    // Without a parent only the end of the pass reaches the sink, addressed
    // to the main window (none).
    const auto notifications = NotificationsSoFar();
    for (const auto& n : notifications)
        Require(n == std::vector<int64_t>{0, SAMPLESCOPE_WM_WAVEPLAY_CLOSE, 0, 0},
                "a notification without a parent: message " + std::to_string(n[1]) + " to " + std::to_string(n[0]));
    Require(notifications.size() <= 1, "more than the end of the pass");
    const auto messages = MessagesSoFar();
    Require(messages.empty(), "message: " + (messages.empty() ? "" : messages[0].first));
    std::exit(0);
}

TEST_F(ModuleInProcess, WavePlayBeforeWaveplayInitPlaysWithoutNotifications)
{
    EXPECT_EXIT(PlayBeforeInit(), ::testing::ExitedWithCode(0), "");
}

void NotificationsAfterInit()
{
    const std::string wav = WriteWavFile("in.wav", 16, PatternBytes(4096 * 2 + 100, 3));
    Library lib(SAMPLESCOPE_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    Samplescope player(lib);
    Require(player.setOutput("null:0") == 1, "the null output was refused");
    const SamplescopeRect rect{0, 0, 200, 100};
    player.init(SAMPLESCOPE_OFFSCREEN_PARENT, &rect, 4096);
    player.playToEnd(wav);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    player.stop();
    const int64_t parent = static_cast<int64_t>(SAMPLESCOPE_OFFSCREEN_PARENT);
    const std::vector<std::vector<int64_t>> expected = {
        {parent, SAMPLESCOPE_WM_WAVEPLAY_PROGRESS, 3, -1}, {parent, SAMPLESCOPE_WM_WAVEPLAY_PROGRESS, 1, 3},
        {parent, SAMPLESCOPE_WM_WAVEPLAY_PROGRESS, 2, 3},  {parent, SAMPLESCOPE_WM_WAVEPLAY_PROGRESS, 3, 3},
        {0, SAMPLESCOPE_WM_WAVEPLAY_CLOSE, 0, 0},          {parent, SAMPLESCOPE_WM_WAVEPLAY_PROGRESS, 0, 3},
        {parent, SAMPLESCOPE_WM_WAVEPLAY_CLOSE, 0, 0},
    };
    Require(NotificationsSoFar() == expected,
            "notifications differ; got " + std::to_string(NotificationsSoFar().size()));
    auto getSize = lib.get<decltype(&samplescopeGetViewSize)>("samplescopeGetViewSize");
    int width = 0, height = 0;
    Require(getSize(&width, &height) == 1 && width == 200 && height == 100, "the view is 200 x 100");
    std::exit(0);
}

TEST_F(ModuleInProcess, ThePlainFunctionsNotifyTheParentGivenToWaveplayInit)
{
    EXPECT_EXIT(NotificationsAfterInit(), ::testing::ExitedWithCode(0), "");
}

void UnloadWhilePlaying()
{
    // Ten seconds of sound at the pace it would be heard.
    const std::string wav = WriteWavFile("long.wav", 16, PatternBytes(22050 * 2 * 10, 4));
    Library lib(SAMPLESCOPE_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    Samplescope player(lib);
    Require(player.setOutput("null:1") == 1, "the null output was refused");
    const SamplescopeRect rect{0, 0, 120, 60};
    player.init(SAMPLESCOPE_OFFSCREEN_PARENT, &rect, 4096);
    player.play(wav.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Require(player.isPlaying() == 1, "not playing");
    player.setNotificationSink(nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    lib.close();
    Require(std::chrono::steady_clock::now() - start < std::chrono::seconds(3), "unloading took too long");
    std::exit(0);
}

TEST_F(ModuleInProcess, UnloadingWhilePlayingStopsCleanly)
{
    EXPECT_EXIT(UnloadWhilePlaying(), ::testing::ExitedWithCode(0), "");
}

} // namespace
