// check, devices and render: one call each into the library, then a report.
#include "cli/samplescope/Commands.h"

#include "player/WavePlay.h"
#include "samplescope.h"
#include "voxbank/common/EscapedText.h"

#include <cstdio>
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
        return dataSize <= kBlockLength ? 1 : static_cast<uint32_t>((uint64_t{dataSize} + kBlockLength - 1) / kBlockLength);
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
    std::printf("format:     PCM (tag %u), %u channel%s, %u Hz, %u bits, block align %u, %u bytes/s\n",
                w.wFormatTag, w.nChannels, w.nChannels == 1 ? "" : "s", w.nSamplesPerSec, w.wBitsPerSample,
                w.nBlockAlign, w.nAvgBytesPerSec);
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

std::string SupportText(uint32_t support)
{
    static const struct {
        uint32_t bit;
        const char* name;
    } kBits[] = {{platform::WAVECAPS_PITCH, "pitch"},
                 {platform::WAVECAPS_PLAYBACKRATE, "playback rate"},
                 {platform::WAVECAPS_VOLUME, "volume"},
                 {platform::WAVECAPS_LRVOLUME, "separate volume"}};
    std::string text;
    for (const auto& entry : kBits) {
        if (support & entry.bit)
            text += (text.empty() ? "" : ", ") + std::string(entry.name);
    }
    return text.empty() ? "no controls" : text;
}

void PrintDevice(const char* label, const platform::WAVEOUTCAPSA& caps)
{
    std::string name(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
    name.erase(name.find_last_not_of(' ') + 1);
    std::printf("%-8s %s\n", label, name.empty() ? "(no name)" : name.c_str());
    std::printf("         %u channel%s; %s\n", caps.wChannels, caps.wChannels == 1 ? "" : "s",
                SupportText(caps.dwSupport).c_str());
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
    if (call.has("--output")) {
        if (!samplescopeSetOutput(call.value("--output").c_str()))
            return 1;
    } else if (const char* chosen = std::getenv("SAMPLESCOPE_OUTPUT"); chosen && *chosen) {
        // An unusable choice would list only a stand-in device; say why instead.
        if (!samplescopeSetOutput(chosen))
            return 1;
    }
    platform::WAVEOUTCAPSA caps{};
    if (samplescopeGetDeviceCaps(platform::WAVE_MAPPER, &caps))
        PrintDevice("default", caps);
    else
        std::printf("%-8s (no default device)\n", "default");
    unsigned count = samplescopeGetDeviceCount();
    for (unsigned device = 0; device < count; ++device) {
        caps = {};
        std::string label = std::to_string(device);
        if (samplescopeGetDeviceCaps(device, &caps))
            PrintDevice(label.c_str(), caps);
        else
            std::printf("%-8s (capabilities unavailable)\n", label.c_str());
    }
    return 0;
}

int RenderCommand(const Parsed& call)
{
    int width = 1200, height = 300;
    if (call.has("--size") && !ParseSize(call.value("--size"), width, height))
        return UsageError("--size needs WIDTHxHEIGHT, each from 1 to 8192");
    const std::string& wav = call.arguments[0];
    const std::string& png = call.arguments[1];
    if (!CheckFileExists(wav) || !CheckOutputSparesInput(png, wav, "the picture") ||
        !samplescopeRenderFile(wav.c_str(), png.c_str(), width, height))
        return 1;
    Say("wrote " + EscapedText(png, Escape::Controls) + " (" + std::to_string(width) + "x" + std::to_string(height) + ")");
    return 0;
}

} // namespace cli
