#include "cli/samplescope/Commands.h"

#include "cli/samplescope/ProgressLine.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace cli {

namespace {

std::atomic<unsigned> g_libraryErrors{0};
std::atomic<Verbosity> g_verbosity{Verbosity::Normal};

std::mutex g_keptMutex;
bool g_keeping = false;
HostMessages g_kept;

void Keep(unsigned boxType, const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_keptMutex);
    if (g_keeping)
        g_kept.emplace_back(boxType, text);
}

} // namespace

void SetVerbosity(Verbosity verbosity) { g_verbosity = verbosity; }

Verbosity CurrentVerbosity() { return g_verbosity.load(); }

void Say(const std::string& line)
{
    if (CurrentVerbosity() != Verbosity::Quiet)
        std::printf("%s\n", line.c_str());
}

void PrintLibraryMessage(void*, const char*, const char* text, unsigned boxType)
{
    if (boxType == 0x10)
        ++g_libraryErrors;
    Keep(boxType, text);
    if (boxType != 0x10 && CurrentVerbosity() == Verbosity::Quiet)
        return;
    const char* prefix = boxType == 0x10 ? "error: " : boxType == 0x30 ? "warning: " : "";
    ProgressLine::printMessage(std::string(prefix) + text);
    // The device's own words follow on the next line; this says what to try.
    if (std::string(text).rfind("waveOutOpen failed", 0) == 0)
        ProgressLine::printMessage("  no output could be opened; `samplescope devices` lists the devices, "
                                   "--output alsa:NAME picks one, --output null plays without sound");
}

unsigned LibraryErrorCount() { return g_libraryErrors.load(); }

void KeepMessages()
{
    std::lock_guard<std::mutex> lock(g_keptMutex);
    g_keeping = true;
}

HostMessages KeptMessages()
{
    std::lock_guard<std::mutex> lock(g_keptMutex);
    return g_kept;
}

void PrintError(const std::string& text)
{
    ProgressLine::printMessage("error: " + text);
    Keep(0x10, text);
}

bool ParseNumber(const std::string& text, long low, long high, long& value)
{
    if (text.empty() || (text[0] != '-' && (text[0] < '0' || text[0] > '9')))
        return false;
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

bool ParseSize(const std::string& text, int& width, int& height)
{
    size_t x = text.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos || !ParseNumber(text.substr(0, x), 1, 8192, w) ||
        !ParseNumber(text.substr(x + 1), 1, 8192, h))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool CheckFileExists(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        PrintError("cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        PrintError(path + " is a folder, not a WAV file");
        return false;
    }
    return true;
}

} // namespace cli
