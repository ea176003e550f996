// check, devices and render: one call each into the library, then a report.
#include "cli/samplescope/Commands.h"

#include "player/WavePlay.h"
#include "samplescope.h"
#include "voxbank/common/EscapedText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace cli {

namespace {

constexpr uint32_t kBlockLength = 4096;

struct SampleFacts {
    WAVEFORMATEX format{};
    uint32_t dataSize = 0;
    int coarseTune = 0;
    int fineTune = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;

    // Blocks as the player cuts them: data of one block or less is one block.
    // Rounded up in 64 bits: near 4 GiB the 32-bit sum would wrap to 0.
    uint32_t blocks() const
    {
        return dataSize <= kBlockLength ? 1
                                        : static_cast<uint32_t>((uint64_t{dataSize} + kBlockLength - 1) / kBlockLength);
    }
    double seconds() const
    {
        return format.nAvgBytesPerSec ? static_cast<double>(dataSize) / format.nAvgBytesPerSec : 0.0;
    }
};

bool ReadFacts(const std::string& path, SampleFacts& facts)
{
    auto reader = std::make_unique<CWavePlay>();
    if (!reader->Open(path, 0))
        return false;
    reader->GetWaveFormatEx(facts.format);
    facts.dataSize = static_cast<uint32_t>(reader->GetDataSize());
    reader->GetCTuneFTune(facts.coarseTune, facts.fineTune);
    reader->GetLoopStartLoopEnd(facts.loopStart, facts.loopEnd);
    return true;
}

void PrintFacts(const std::string& path, const SampleFacts& f)
{
    const WAVEFORMATEX& w = f.format;
    std::printf("%s: valid\n", EscapedText(path, Escape::Controls).c_str());
    std::printf("format:     PCM (tag %u), %u channel%s, %u Hz, %u bits, block align %u, %u bytes/s\n", w.wFormatTag,
                w.nChannels, w.nChannels == 1 ? "" : "s", w.nSamplesPerSec, w.wBitsPerSample, w.nBlockAlign,
                w.nAvgBytesPerSec);
    std::printf("data:       %u bytes in %u block%s of up to %u bytes, %.3f s\n", f.dataSize, f.blocks(),
                f.blocks() == 1 ? "" : "s", kBlockLength, f.seconds());
    std::printf("tuning:     coarse %d, fine %d\n", f.coarseTune, f.fineTune);
    std::printf("last loop:  start %u, end %u\n", f.loopStart, f.loopEnd);
}

void PrintFactsJson(const std::string& path, const SampleFacts& f)
{
    const WAVEFORMATEX& w = f.format;
    std::printf("{\n  \"path\": %s,\n  \"valid\": true,\n", JsonQuoted(path).c_str());
    std::printf("  \"format\": {\"tag\": %u, \"channels\": %u, \"sampleRate\": %u, \"bitsPerSample\": %u, "
                "\"blockAlign\": %u, \"bytesPerSecond\": %u},\n",
                w.wFormatTag, w.nChannels, w.nSamplesPerSec, w.wBitsPerSample, w.nBlockAlign, w.nAvgBytesPerSec);
    std::printf("  \"dataSize\": %u,\n  \"blocks\": %u,\n  \"seconds\": %.6f,\n", f.dataSize, f.blocks(), f.seconds());
    std::printf("  \"tuning\": {\"coarse\": %d, \"fine\": %d},\n", f.coarseTune, f.fineTune);
    std::printf("  \"lastLoop\": {\"start\": %u, \"end\": %u},\n", f.loopStart, f.loopEnd);
    std::printf("  \"messages\": %s\n}\n", MessagesJson(KeptMessages()).c_str());
}

void PrintRefusalJson(const std::string& path)
{
    std::printf("{\n  \"path\": %s,\n  \"valid\": false,\n  \"messages\": %s\n}\n", JsonQuoted(path).c_str(),
                MessagesJson(KeptMessages()).c_str());
}

std::vector<std::string> ControlNames(uint32_t support)
{
    static const struct {
        uint32_t bit;
        const char* name;
    } kBits[] = {{platform::WAVECAPS_PITCH, "pitch"},
                 {platform::WAVECAPS_PLAYBACKRATE, "playback rate"},
                 {platform::WAVECAPS_VOLUME, "volume"},
                 {platform::WAVECAPS_LRVOLUME, "separate volume"}};
    std::vector<std::string> names;
    for (const auto& entry : kBits)
        if (support & entry.bit)
            names.emplace_back(entry.name);
    return names;
}

// One device as a listing shows it: its number (or the default), its whole
// name, the --output that plays on it alone, its channels and controls.
struct DeviceEntry {
    std::string label;
    bool known = false;
    std::string name;
    std::string output;
    unsigned channels = 0;
    std::vector<std::string> controls;
};

DeviceEntry ReadDevice(unsigned device, const std::string& label)
{
    DeviceEntry entry;
    entry.label = label;
    platform::WAVEOUTCAPSA caps{};
    char name[512] = {}, output[512] = {};
    if (!samplescopeGetDeviceCaps(device, &caps))
        return entry;
    entry.known = true;
    if (samplescopeGetDeviceNames(device, name, sizeof name, output, sizeof output))
        entry.name = name;
    else
        entry.name.assign(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
    entry.name.erase(entry.name.find_last_not_of(' ') + 1);
    entry.output = output;
    entry.channels = caps.wChannels;
    entry.controls = ControlNames(caps.dwSupport);
    return entry;
}

void PrintDevice(const DeviceEntry& device)
{
    if (!device.known) {
        std::printf("%-8s %s\n", device.label.c_str(),
                    device.label == "default" ? "(no default device)" : "(capabilities unavailable)");
        return;
    }
    std::string controls;
    for (const std::string& control : device.controls)
        controls += (controls.empty() ? "" : ", ") + control;
    std::printf("%-8s %s\n", device.label.c_str(),
                device.name.empty() ? "(no name)" : EscapedText(device.name, Escape::Controls).c_str());
    if (!device.output.empty())
        std::printf("         --output %s\n", EscapedText(device.output, Escape::Controls).c_str());
    std::printf("         %u channel%s; %s\n", device.channels, device.channels == 1 ? "" : "s",
                controls.empty() ? "no controls" : controls.c_str());
}

std::string DeviceJson(const DeviceEntry& device)
{
    std::string json = "{\"device\": " + (device.label == "default" ? "\"default\"" : device.label);
    if (device.known) {
        json += ", \"name\": " + JsonQuoted(device.name) + ", \"output\": " + JsonQuoted(device.output) +
                ", \"channels\": " + std::to_string(device.channels) + ", \"controls\": [";
        for (size_t i = 0; i < device.controls.size(); ++i)
            json += (i ? ", " : "") + JsonQuoted(device.controls[i]);
        json += "]";
    }
    return json + "}";
}

void PrintDevicesJson(const std::string& output, const std::vector<DeviceEntry>& devices)
{
    std::printf("{\n  \"output\": %s,\n", JsonQuoted(output).c_str());
    if (!devices.empty()) {
        std::printf("  \"devices\": [");
        for (size_t i = 0; i < devices.size(); ++i)
            std::printf("%s\n    %s", i ? "," : "", DeviceJson(devices[i]).c_str());
        std::printf("\n  ],\n");
    }
    std::printf("  \"messages\": %s\n}\n", MessagesJson(KeptMessages()).c_str());
}

} // namespace

int CheckCommand(const Parsed& call)
{
    const bool json = call.has("--json");
    const std::string& path = call.arguments[0];
    if (json)
        KeepMessages();
    SampleFacts facts;
    if (!CheckFileExists(path) || !ReadFacts(path, facts)) {
        if (json)
            PrintRefusalJson(path);
        return 1;
    }
    if (json)
        PrintFactsJson(path, facts);
    else if (CurrentVerbosity() != Verbosity::Quiet)
        PrintFacts(path, facts);
    return 0;
}

int DevicesCommand(const Parsed& call)
{
    const bool json = call.has("--json");
    if (json)
        KeepMessages();
    const char* fromEnvironment = std::getenv("SAMPLESCOPE_OUTPUT");
    const std::string output = call.has("--output")                  ? call.value("--output")
                               : fromEnvironment && *fromEnvironment ? fromEnvironment
                                                                     : "alsa";
    // An unusable choice would list only a stand-in device; say why instead.
    if ((call.has("--output") || output != "alsa") && !samplescopeSetOutput(output.c_str())) {
        if (json)
            PrintDevicesJson(output, {});
        return 1;
    }
    std::vector<DeviceEntry> devices = {ReadDevice(platform::WAVE_MAPPER, "default")};
    const unsigned count = samplescopeGetDeviceCount();
    for (unsigned device = 0; device < count; ++device)
        devices.push_back(ReadDevice(device, std::to_string(device)));
    if (json) {
        PrintDevicesJson(output, devices);
    } else if (CurrentVerbosity() != Verbosity::Quiet) {
        for (const DeviceEntry& device : devices)
            PrintDevice(device);
    }
    return 0;
}

namespace {

bool ParseSeconds(const std::string& text, double& seconds)
{
    char* end = nullptr;
    errno = 0;
    seconds = std::strtod(text.c_str(), &end);
    return !text.empty() && errno == 0 && *end == '\0' && std::isfinite(seconds) && seconds >= 0;
}

bool ParseColour(std::string text, uint32_t& colour)
{
    if (!text.empty() && text[0] == '#')
        text.erase(0, 1);
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    colour = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

// 0 with options filled, else the status of the usage error (printed).
int ParseRenderOptions(const Parsed& call, SamplescopeRenderOptions& options)
{
    samplescopeDefaultRenderOptions(&options);
    if (call.has("--size") && !ParseSize(call.value("--size"), options.width, options.height))
        return UsageError("--size needs WIDTHxHEIGHT, each from 1 to 8192");
    if (call.has("--channels")) {
        const std::string list = call.value("--channels");
        if (list == "1")
            options.channels = 1;
        else if (list == "2")
            options.channels = 2;
        else if (list == "1,2" || list == "2,1")
            options.channels = 3;
        else
            return UsageError("--channels takes 1, 2 or 1,2");
    }
    for (const auto& [name, seconds] : {std::pair{"--start", &options.startSeconds}, {"--end", &options.endSeconds}})
        if (call.has(name) && !ParseSeconds(call.value(name), *seconds))
            return UsageError(std::string(name) + " needs a time in seconds, 0 or more");
    if (call.has("--end") && options.endSeconds <= options.startSeconds)
        return UsageError("--end must come after --start");
    options.bands = (call.has("--peaks") ? 1 : 0) | (call.has("--rms") ? 2 : 0);
    const std::pair<const char*, uint32_t*> colours[] = {{"--background", &options.background},
                                                         {"--peak-colour", &options.peakColour},
                                                         {"--rms-colour", &options.rmsColour},
                                                         {"--axis-colour", &options.axisColour}};
    for (const auto& [name, colour] : colours)
        if (call.has(name) && !ParseColour(call.value(name), *colour))
            return UsageError(std::string(name) + " needs a colour as six hex digits, RRGGBB");
    return 0;
}

// DIR/NAME.png for each file, NAME-2.png and on when two files share a name.
std::vector<std::string> PicturePaths(const std::vector<std::string>& wavs, std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::vector<std::string> paths;
    for (const std::string& wav : wavs) {
        std::string name = wav.substr(wav.find_last_of('/') + 1);
        const size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && dot > 0)
            name.erase(dot);
        std::string path = folder + name + ".png";
        for (int n = 2; std::find(paths.begin(), paths.end(), path) != paths.end(); ++n)
            path = folder + name + "-" + std::to_string(n) + ".png";
        paths.push_back(path);
    }
    return paths;
}

} // namespace

int RenderCommand(const Parsed& call)
{
    SamplescopeRenderOptions options;
    if (int status = ParseRenderOptions(call, options))
        return status;
    std::vector<std::string> wavs = call.arguments, pngs;
    if (call.has("--out-dir")) {
        if (call.value("--out-dir").empty())
            return UsageError("--out-dir needs a folder");
        pngs = PicturePaths(wavs, call.value("--out-dir"));
        std::error_code error;
        std::filesystem::create_directories(call.value("--out-dir"), error);
        if (error) {
            PrintError("cannot make the folder " + call.value("--out-dir") + ": " + error.message());
            return 1;
        }
    } else if (wavs.size() == 2) {
        pngs = {wavs[1]};
        wavs.pop_back();
    } else {
        return UsageError("");
    }
    // Every file is tried; the status says whether one failed.
    int status = 0;
    for (size_t i = 0; i < wavs.size(); ++i) {
        if (!CheckFileExists(wavs[i]) || !CheckOutputSparesInput(pngs[i], wavs[i], "the picture") ||
            !samplescopeRenderPicture(wavs[i].c_str(), pngs[i].c_str(), &options)) {
            status = 1;
            continue;
        }
        Say("wrote " + EscapedText(pngs[i], Escape::Controls) + " (" + std::to_string(options.width) + "x" +
            std::to_string(options.height) + ")");
    }
    return status;
}

} // namespace cli
