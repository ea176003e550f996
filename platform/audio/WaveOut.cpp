// The platform's wave output calls over the output chosen for this process.
#include "platform/WaveOut.h"

#include "platform/audio/AlsaBackend.h"
#include "platform/audio/OutputChoice.h"
#include "platform/audio/UnusableBackend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

constexpr const char* kDefaultOutput = "alsa";

struct Selection {
    std::mutex mutex;
    bool chosen = false;
    std::string choice;
    std::shared_ptr<WaveOutBackend> backend;
    std::shared_ptr<WaveOutBackend> testing;
};

Selection& selection()
{
    static Selection instance;
    return instance;
}

thread_local std::string t_lastOpenError;

// With the selection's mutex held. A SAMPLESCOPE_OUTPUT that names no
// output stays in force, so that the next open says what is wrong with it.
bool chooseFromEnvironment(Selection& chosen, std::string& error)
{
    const char* fromEnvironment = std::getenv("SAMPLESCOPE_OUTPUT");
    chosen.chosen = true;
    if (!fromEnvironment || !*fromEnvironment) {
        chosen.choice = kDefaultOutput;
        chosen.backend = std::make_shared<AlsaBackend>();
        return true;
    }
    chosen.choice = fromEnvironment;
    std::string reason;
    chosen.backend = makeWaveOutBackend(fromEnvironment, reason);
    if (chosen.backend)
        return true;
    error = "SAMPLESCOPE_OUTPUT: " + reason;
    chosen.backend = std::make_shared<UnusableBackend>(error);
    return false;
}

std::shared_ptr<WaveOutBackend> currentBackend()
{
    Selection& chosen = selection();
    std::lock_guard lock(chosen.mutex);
    if (chosen.testing)
        return chosen.testing;
    if (!chosen.chosen) {
        std::string ignored;
        chooseFromEnvironment(chosen, ignored);
    }
    return chosen.backend;
}

} // namespace

uint32_t headerFlags(const WAVEHDR& header)
{
    // The output's thread changes the flags through atomic_ref as well.
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(header.dwFlags)).load();
}

bool selectWaveOutput(const std::string& choice, std::string& error)
{
    Selection& chosen = selection();
    std::lock_guard lock(chosen.mutex);
    if (choice.empty())
        return chooseFromEnvironment(chosen, error);
    auto backend = makeWaveOutBackend(choice, error);
    if (!backend)
        return false;
    chosen.chosen = true;
    chosen.choice = choice;
    chosen.backend = std::move(backend);
    return true;
}

std::string currentWaveOutput()
{
    currentBackend();
    Selection& chosen = selection();
    std::lock_guard lock(chosen.mutex);
    return chosen.choice;
}

void setWaveOutBackendForTesting(std::shared_ptr<WaveOutBackend> backend)
{
    Selection& chosen = selection();
    std::lock_guard lock(chosen.mutex);
    chosen.testing = std::move(backend);
}

uint32_t waveOutGetNumDevs() { return currentBackend()->deviceCount(); }

uint32_t waveOutGetDevCaps(uint32_t device, WAVEOUTCAPSA& caps) { return currentBackend()->capabilities(device, caps); }

bool WaveOutBackend::describe(uint32_t device, std::string& name, std::string& choice)
{
    WAVEOUTCAPSA caps{};
    if (capabilities(device, caps) != MMSYSERR_NOERROR)
        return false;
    name.assign(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
    choice.clear();
    return true;
}

bool waveOutDescribe(uint32_t device, std::string& name, std::string& choice)
{
    return currentBackend()->describe(device, name, choice);
}

uint32_t waveOutQueryFormat(uint32_t device, const WAVEFORMATEX& format)
{
    return currentBackend()->queryFormat(device, format);
}

uint32_t waveOutOpen(HWAVEOUT* device, uint32_t deviceId, const WAVEFORMATEX& format, const WaveOutNotify& notify)
{
    if (!device) {
        t_lastOpenError = "no place for the device handle";
        return MMSYSERR_INVALPARAM;
    }
    std::unique_ptr<WaveOutStream> stream;
    std::string reason;
    const uint32_t result = currentBackend()->open(deviceId, format, notify, stream, reason);
    if (result != MMSYSERR_NOERROR || !stream) {
        t_lastOpenError = reason;
        return result != MMSYSERR_NOERROR ? result : MMSYSERR_ERROR;
    }
    *device = stream.release();
    return MMSYSERR_NOERROR;
}

std::string waveOutLastOpenError() { return t_lastOpenError; }

std::string waveOutFailure(HWAVEOUT device) { return device ? device->failure() : std::string(); }

uint32_t waveOutPrepareHeader(HWAVEOUT device, WAVEHDR& header)
{
    return device ? device->prepareHeader(header) : MMSYSERR_INVALHANDLE;
}

uint32_t waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR& header)
{
    return device ? device->unprepareHeader(header) : MMSYSERR_INVALHANDLE;
}

uint32_t waveOutWrite(HWAVEOUT device, WAVEHDR& header)
{
    return device ? device->write(header) : MMSYSERR_INVALHANDLE;
}

uint32_t waveOutPause(HWAVEOUT device) { return device ? device->pause() : MMSYSERR_INVALHANDLE; }

uint32_t waveOutRestart(HWAVEOUT device) { return device ? device->restart() : MMSYSERR_INVALHANDLE; }

uint32_t waveOutReset(HWAVEOUT device) { return device ? device->reset() : MMSYSERR_INVALHANDLE; }

uint32_t waveOutClose(HWAVEOUT device)
{
    if (!device)
        return MMSYSERR_INVALHANDLE;
    const uint32_t result = device->close();
    if (result == MMSYSERR_NOERROR)
        delete device;
    return result;
}

uint32_t waveOutGetID(HWAVEOUT device, uint32_t& id) { return device ? device->deviceId(id) : MMSYSERR_INVALHANDLE; }

uint32_t waveOutSetVolume(HWAVEOUT device, uint32_t volume)
{
    return device ? device->setVolume(volume) : MMSYSERR_INVALHANDLE;
}

uint32_t waveOutGetVolume(HWAVEOUT device, uint32_t& volume)
{
    return device ? device->getVolume(volume) : MMSYSERR_INVALHANDLE;
}

uint32_t waveOutSetPitch(HWAVEOUT device, uint32_t pitch)
{
    return device ? device->setPitch(pitch) : MMSYSERR_INVALHANDLE;
}

uint32_t waveOutGetPitch(HWAVEOUT device, uint32_t& pitch)
{
    return device ? device->getPitch(pitch) : MMSYSERR_INVALHANDLE;
}

uint32_t waveOutSetPlaybackRate(HWAVEOUT device, uint32_t rate)
{
    return device ? device->setPlaybackRate(rate) : MMSYSERR_INVALHANDLE;
}

uint32_t waveOutGetPlaybackRate(HWAVEOUT device, uint32_t& rate)
{
    return device ? device->getPlaybackRate(rate) : MMSYSERR_INVALHANDLE;
}

} // namespace platform
