// new-list's naming on file names from the input: the input, cut at each
// NUL, gives up to 24 names (a '/' becomes '_'); each is a small WAV file of
// a fresh folder, of one of three shapes. When new-list writes a list, the
// build's list reader must take it, with a voice and a sample for each line
// it wrote: a name a list line cannot hold is left out, never written.
#include "voxbank/builder/VoiceList.h"
#include "voxbank/common/ReportNode.h"
#include "voxbank/tools/NewList.h"

#include "FuzzSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A WAV file of 16 frames: mono 16-bit, mono 8-bit or stereo 16-bit.
std::vector<uint8_t> SmallWav(unsigned shape)
{
    const uint16_t channels = shape == 2 ? 2 : 1, bits = shape == 1 ? 8 : 16;
    const uint32_t rate = 22050, blockAlign = channels * bits / 8u, dataSize = 16 * blockAlign;
    std::vector<uint8_t> out;
    auto text = [&](const char* four) { out.insert(out.end(), four, four + 4); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    text("RIFF");
    u32(36 + dataSize);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * blockAlign);
    u16(blockAlign);
    u16(bits);
    text("data");
    u32(dataSize);
    for (uint32_t i = 0; i < dataSize; ++i)
        out.push_back(static_cast<uint8_t>(i * 37 + shape));
    return out;
}

std::vector<std::string> NamesFrom(const uint8_t* data, size_t size)
{
    std::vector<std::string> names;
    std::string name;
    for (size_t i = 0; i <= size && names.size() < 24; ++i) {
        if (i < size && data[i] != 0) {
            name += data[i] == '/' ? '_' : static_cast<char>(data[i]);
            continue;
        }
        if (!name.empty() && name.size() <= 200 && name != "." && name != "..")
            names.push_back(name);
        name.clear();
    }
    return names;
}

struct Table {
    Voices voices{};
    int32_t voiceCount = 0;
    int32_t sampleCount = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::AppFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzz::AppFolder() + "kit/";
    platform::deleteFolderRecursive(folder);
    fuzz::Require(platform::createFolder(folder));
    unsigned shape = 0;
    for (const std::string& name : NamesFrom(data, size)) {
        const std::vector<uint8_t> wav = SmallWav(shape++ % 3);
        // Names that end in an audio extension keep it; the others get one.
        const bool named = name.size() > 4 && (name.ends_with(".wav") || name.ends_with(".WAV"));
        fuzz::WriteInput(folder + name + (named ? "" : ".wav"), wav.data(), wav.size());
    }
    const std::string list = fuzz::AppFolder() + "kit.lst";
    platform::removeFile(list);
    ReportNode report;
    VoiceListMaker maker;
    maker.SetForce(true);
    if (maker.Make(folder, list, report)) {
        auto table = std::make_unique<Table>();
        fuzz::Require(ReadVoiceList(list, table->voices, table->voiceCount, table->sampleCount) == 1);
        fuzz::Require(table->voiceCount > 0 && table->sampleCount >= table->voiceCount);
    }
    for (const std::string& name : NamesFrom(data, size)) {
        const std::string safe = VoiceListMaker::SafeName(name);
        fuzz::Require(safe.find_first_of("[]=;/\\\r\n") == std::string::npos);
        const int key = VoiceListMaker::RootKeyOf(name);
        fuzz::Require(key >= 0 && key <= 127);
    }
    return 0;
}
