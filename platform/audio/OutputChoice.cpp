#include "platform/audio/OutputChoice.h"

#include "platform/audio/AlsaBackend.h"
#include "platform/audio/CaptureBackend.h"
#include "platform/audio/NullBackend.h"

#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

constexpr const char* kForms = "alsa, alsa:NAME, null, null:SPEED, wav:PATH or wav:PATH@SPEED";

// A speed is a plain non-negative number; 0 means as fast as possible.
bool readSpeed(const std::string& text, double& speed)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char* end = nullptr;
    speed = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(speed) && speed >= 0;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::shared_ptr<WaveOutBackend> makeCapture(const std::string& rest, const std::string& choice, std::string& error)
{
    std::string path = rest;
    double speed = 0;
    const size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        if (!readSpeed(rest.substr(at + 1), speed)) {
            error = "bad capture speed in output \"" + choice + "\" (wav:PATH@SPEED wants a number of 0 or more)";
            return nullptr;
        }
        path = rest.substr(0, at);
    }
    if (path.empty()) {
        error = "output \"" + choice + "\" names no file";
        return nullptr;
    }
    return std::make_shared<CaptureBackend>(path, speed);
}

std::shared_ptr<WaveOutBackend> makeNamedBackend(const std::string& choice, std::string& error)
{
    if (choice == "alsa")
        return std::make_shared<AlsaBackend>();
    if (startsWith(choice, "alsa:")) {
        const std::string name = choice.substr(5);
        if (!name.empty())
            return std::make_shared<AlsaBackend>(name);
        error = "output \"" + choice + "\" names no ALSA device";
        return nullptr;
    }
    if (choice == "null")
        return std::make_shared<NullBackend>(1.0);
    if (startsWith(choice, "null:")) {
        double speed = 0;
        if (readSpeed(choice.substr(5), speed))
            return std::make_shared<NullBackend>(speed);
        error = "bad speed in output \"" + choice + "\" (null:SPEED wants a number of 0 or more)";
        return nullptr;
    }
    if (startsWith(choice, "wav:"))
        return makeCapture(choice.substr(4), choice, error);
    error = "unknown output \"" + choice + "\"";
    return nullptr;
}

} // namespace

std::shared_ptr<WaveOutBackend> makeWaveOutBackend(const std::string& choice, std::string& error)
{
    auto backend = makeNamedBackend(choice, error);
    if (!backend)
        error += "; choose " + std::string(kForms);
    return backend;
}

} // namespace platform
