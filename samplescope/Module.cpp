// libsamplescope: the one player behind the plain functions and the host
// extensions.
#include "samplescope.h"

#include "platform/AppFolder.h"
#include "platform/MessageSink.h"
#include "platform/WaveOut.h"
#include "platform/window/WindowSystem.h"
#include "player/WavePlay.h"
#include "player/engine/EditorPicture.h"
#include "player/engine/Overview.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The process-wide services are built here, before the player: static
// objects go in the reverse order, so they outlive the player, whose
// destruction at unload stops playback, reports, posts and closes windows.
struct ModuleStart {
    ModuleStart()
    {
        platform::installWindowSystem();
        platform::setMessageHandler(nullptr, nullptr);
        (void)platform::currentWaveOutput();
    }
};
ModuleStart g_moduleStart;

struct HostNotificationSink {
    SamplescopeNotificationSink sink;
    void* user;
};
// The host's sinks, kept until unload (after the player is gone).
struct NotificationSinks {
    std::mutex mutex;
    std::vector<std::unique_ptr<HostNotificationSink>> records;
};
NotificationSinks g_notificationSinks;

// The plain functions serialise on it, so that a host may call them from
// any thread. It is not g_csWavePlay: a Stop waits for the output's thread,
// which needs that one.
std::recursive_mutex g_csPlainCalls;

} // namespace

CWavePlay g_WavePlay;

namespace {

std::string TextArg(const char* text) { return text ? text : ""; }

void ForwardNotification(void* user, platform::WindowId window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    auto* host = static_cast<HostNotificationSink*>(user);
    host->sink(host->user, static_cast<unsigned long>(window), message, wParam, lParam);
}

// A check must not take the file, the sizes or the tuning from under a
// player that is using them: while the global player has a device, a check
// that closes its file runs on a reader of its own.
int CheckWhileBusy(const std::string& path, WAVEFORMATEX& format)
{
    auto reader = std::make_unique<CWavePlay>();
    return reader->CheckValidity(path, format, 1);
}

bool PictureOf(platform::Raster& picture) { return g_WavePlay.CopyPicture(picture) && picture.width() > 0; }

// Runs the body of an export: nothing thrown inside gets past it. Memory
// running out is the one failure that throws here; it is reported as the
// other failures are, and the export gives its failure result.
template <typename Result, typename Body>
Result Guarded(Result failure, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        platform::showMessageBox(platform::applicationName(), "Out of memory", platform::kBoxError);
    } catch (...) {
        platform::showMessageBox(platform::applicationName(), "Unexpected internal error", platform::kBoxError);
    }
    return failure;
}

template <typename Body>
void Guarded(Body body)
{
    Guarded(0, [&] {
        body();
        return 0;
    });
}

// A plain function: serialised with the others, and guarded.
template <typename Result, typename Body>
Result PlainCall(Result failure, Body body)
{
    return Guarded(failure, [&] {
        std::lock_guard calls(g_csPlainCalls);
        return body();
    });
}

template <typename Body>
void PlainCall(Body body)
{
    PlainCall(0, [&] {
        body();
        return 0;
    });
}

} // namespace

extern "C" {

SAMPLESCOPE_API void waveplayInit(unsigned long parent, const SamplescopeRect* rect, unsigned int blockLength)
{
    PlainCall([&] {
        platform::Rect place;
        if (rect)
            place = {rect->left, rect->top, rect->right, rect->bottom};
        g_WavePlay.Init(parent, rect ? &place : nullptr, blockLength, platform::WAVE_MAPPER);
    });
}

SAMPLESCOPE_API void wavePlay(const char* path)
{
    PlainCall([&] { g_WavePlay.Play(TextArg(path)); });
}

SAMPLESCOPE_API void waveplayStop(void)
{
    PlainCall([] { g_WavePlay.Stop(); });
}

SAMPLESCOPE_API int waveplayIsPlaying(void)
{
    return PlainCall(0, [] { return g_WavePlay.IsPlaying(); });
}

SAMPLESCOPE_API int waveplayCheckValidity(const char* path, WAVEFORMATEX* format, int closeFlag)
{
    return PlainCall(0, [&] {
        if (!format)
            return 0;
        const bool busy = g_WavePlay.IsPlaying() || g_WavePlay.IsPaused();
        if (busy && closeFlag)
            return CheckWhileBusy(TextArg(path), *format);
        // The file is to stay open in the player: a pass in progress ends first.
        if (busy)
            g_WavePlay.Stop();
        return g_WavePlay.CheckValidity(TextArg(path), *format, closeFlag);
    });
}

SAMPLESCOPE_API void waveplaySetOutputVolume(int volume)
{
    PlainCall([&] { g_WavePlay.SetOutputVolume(volume); });
}

SAMPLESCOPE_API void waveplaySetRepeat(int repeat)
{
    PlainCall([&] { g_WavePlay.SetRepeat(repeat); });
}

SAMPLESCOPE_API void samplescopeSetMessageSink(SamplescopeMessageSink sink, void* user)
{
    Guarded([&] { platform::setMessageHandler(sink, user); });
}

SAMPLESCOPE_API void samplescopeSetNotificationSink(SamplescopeNotificationSink sink, void* user)
{
    Guarded([&] {
        if (!sink) {
            platform::setNotificationHandler(nullptr, nullptr);
            return;
        }
        // Each sink gets a record of its own that never changes, so a post on
        // the audio thread never sees one half-written. A host sets its sink a
        // few times at most; the records are kept for the life of the process.
        std::lock_guard lock(g_notificationSinks.mutex);
        g_notificationSinks.records.push_back(std::make_unique<HostNotificationSink>(HostNotificationSink{sink, user}));
        platform::setNotificationHandler(ForwardNotification, g_notificationSinks.records.back().get());
    });
}

SAMPLESCOPE_API void samplescopeSetMainWindow(unsigned long window)
{
    Guarded([&] { platform::setMainWindow(window); });
}

SAMPLESCOPE_API int samplescopeSetOutput(const char* choice)
{
    return Guarded(0, [&] {
        std::string error;
        if (platform::selectWaveOutput(TextArg(choice), error))
            return 1;
        platform::showMessageBox(platform::applicationName(), error, platform::kBoxError);
        return 0;
    });
}

SAMPLESCOPE_API unsigned int samplescopeGetDeviceCount(void)
{
    return Guarded(0u, [] { return platform::waveOutGetNumDevs(); });
}

SAMPLESCOPE_API int samplescopeGetDeviceCaps(unsigned int device, void* caps52)
{
    return Guarded(0, [&] {
        platform::WAVEOUTCAPSA caps{};
        if (!caps52 || platform::waveOutGetDevCaps(device, caps) != platform::MMSYSERR_NOERROR)
            return 0;
        std::memcpy(caps52, &caps, sizeof caps);
        return 1;
    });
}

SAMPLESCOPE_API int samplescopeGetDeviceNames(unsigned int device, char* name, size_t nameSize, char* output,
                                              size_t outputSize)
{
    return Guarded(0, [&] {
        std::string fullName, choice;
        if (!name || !nameSize || !output || !outputSize || !platform::waveOutDescribe(device, fullName, choice))
            return 0;
        const auto put = [](const std::string& text, char* buffer, size_t size) {
            const size_t length = std::min(text.size(), size - 1);
            std::memcpy(buffer, text.data(), length);
            buffer[length] = '\0';
        };
        put(fullName, name, nameSize);
        put(choice, output, outputSize);
        return 1;
    });
}

SAMPLESCOPE_API int samplescopeGetViewSize(int* width, int* height)
{
    return Guarded(0, [&] {
        platform::Raster picture;
        if (!width || !height || !PictureOf(picture))
            return 0;
        *width = picture.width();
        *height = picture.height();
        return 1;
    });
}

SAMPLESCOPE_API int samplescopeCopyView(uint32_t* pixels, int width, int height)
{
    return Guarded(0, [&] {
        platform::Raster picture;
        if (!pixels || !PictureOf(picture) || width < picture.width() || height < picture.height())
            return 0;
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(width),
                        picture.pixels().data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width()),
                        static_cast<size_t>(picture.width()) * sizeof(uint32_t));
        return 1;
    });
}

SAMPLESCOPE_API int samplescopeSaveViewPng(const char* path)
{
    return Guarded(0, [&] {
        platform::Raster picture;
        if (!PictureOf(picture)) {
            platform::showMessageBox(platform::applicationName(), "There is no view to save", platform::kBoxError);
            return 0;
        }
        std::string error;
        if (platform::savePng(picture, TextArg(path), error))
            return 1;
        platform::showMessageBox(platform::applicationName(), error, platform::kBoxError);
        return 0;
    });
}

SAMPLESCOPE_API int samplescopeRenderFile(const char* wavPath, const char* pngPath, int width, int height)
{
    return Guarded(0, [&] { return RenderWaveFile(TextArg(wavPath), TextArg(pngPath), width, height); });
}

SAMPLESCOPE_API void samplescopeDefaultRenderOptions(SamplescopeRenderOptions* options)
{
    if (options)
        *options = DefaultEditorPictureOptions();
}

SAMPLESCOPE_API int samplescopeRenderPicture(const char* wavPath, const char* pngPath,
                                             const SamplescopeRenderOptions* options)
{
    // A caller built against a smaller record gets the defaults for the rest.
    SamplescopeRenderOptions chosen = DefaultEditorPictureOptions();
    if (options && options->structSize > 0)
        std::memcpy(&chosen, options, std::min(sizeof chosen, static_cast<size_t>(options->structSize)));
    chosen.structSize = sizeof chosen;
    return RenderEditorPicture(TextArg(wavPath), TextArg(pngPath), chosen);
}

} // extern "C"
