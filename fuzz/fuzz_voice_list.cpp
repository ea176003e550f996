// The voice list reader on the input bytes as a list. It runs in the
// application folder, where a small mono and a small stereo sample lie, so
// lists naming "mono.wav" or "stereo.wav" go all the way through.
#include "platform/Ini.h"
#include "platform/Riff.h"
#include "voxbank/builder/Ini.h"
#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/builder/VoiceList.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"

#include "FuzzSupport.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

struct ListReader : CMakeUserVoice {
    using CMakeUserVoice::GetAllSampleInfos;
    using CMakeUserVoice::m_nTotalSampleNo;
    using CMakeUserVoice::m_nTotalVoiceNo;
    using CMakeUserVoice::VoiceTable;
};

ListReader& TheReader()
{
    static const std::unique_ptr<ListReader> reader = std::make_unique<ListReader>();
    return *reader;
}

// A PCM WAV file of 16 bits with four frames.
std::vector<uint8_t> Wav(uint16_t channels)
{
    const uint32_t dataSize = 4u * 2u * channels;
    const uint32_t rate = 22050;
    std::vector<uint8_t> bytes;
    auto u16 = [&](uint32_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto id = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    id("RIFF");
    u32(36 + dataSize);
    id("WAVE");
    id("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * 2u * channels);
    u16(2u * channels);
    u16(16);
    id("data");
    u32(dataSize);
    for (uint32_t i = 0; i < dataSize; ++i)
        bytes.push_back(uint8_t(i * 37));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& folder = fuzz::AppFolder();
    for (uint16_t channels : {1, 2}) {
        std::vector<uint8_t> bytes = Wav(channels);
        fuzz::WriteInput(folder + (channels == 1 ? "mono.wav" : "stereo.wav"), bytes.data(), bytes.size());
    }
    if (chdir(folder.c_str()) != 0)
        return 1;
    TheReader();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::MemoryByteSource list(std::vector<uint8_t>(data, data + size));
    ListReader& reader = TheReader();
    reader.Init();
    if (ReadVoiceListFrom(list, reader.VoiceTable, reader.m_nTotalVoiceNo, reader.m_nTotalSampleNo)) {
        // Each voice's files are named after it, so an accepted list never
        // has two voices of one name.
        for (int i = 0; i < reader.GetTotalVoiceNo(); ++i)
            for (int j = 0; j < i; ++j)
                if (EqualsNoCase(TextOf(reader.VoiceTable[i].szVoiceName), TextOf(reader.VoiceTable[j].szVoiceName)))
                    std::abort();
        reader.GetAllSampleInfos();
    }

    // The other questions the list's INI access answers.
    platform::IniFile contents;
    contents.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    CIni ini(std::move(contents));
    std::vector<std::string> sections;
    ini.GetSectionNames(sections);
    for (size_t i = 0; i < sections.size() && i < 16; ++i) {
        std::vector<std::string> keys;
        ini.GetKeyNames(sections[i], keys);
        for (size_t k = 0; k < keys.size() && k < 16; ++k)
            ini.GetValue(sections[i], keys[k]);
    }
    return 0;
}
