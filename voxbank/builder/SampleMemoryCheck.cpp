#include "voxbank/builder/SampleMemoryCheck.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/SampleMemory.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Configure files are a few lines; more than this is no configure file the
// instrument reads, and the check does not hold it in memory.
constexpr size_t kLongestConfigureFile = 1 << 20;
constexpr size_t kSamplesNamed = 3;
constexpr unsigned kWarningBox = 0x30;

bool ReadConfigureText(const std::string& path, std::string& text)
{
    platform::BinaryFile file;
    if (path.empty() || !platform::isRegularFile(path) || !file.open(path, platform::BinaryFile::Mode::Read) ||
        file.length() > kLongestConfigureFile)
        return false;
    text.resize(static_cast<size_t>(file.length()));
    return file.read(text.data(), text.size()) == text.size();
}

std::vector<sample_memory::Voice> VoicesOf(const Voices& table, int32_t voiceCount)
{
    std::vector<sample_memory::Voice> voices;
    for (int v = 0; v < voiceCount && v < kMaxVoices; ++v) {
        sample_memory::Voice& voice = voices.emplace_back();
        for (const SampleSlot& slot : table[static_cast<size_t>(v)].Slots) {
            if (slot.szPath[0] == 0 || slot.nBits < 8)
                break;
            voice.push_back({TextOf(slot.szPath), static_cast<uint16_t>(slot.nBits),
                             slot.dwDataSize / static_cast<uint32_t>(slot.nBits / 8)});
        }
    }
    return voices;
}

// The samples that take most of the pool, each once, largest first.
std::string LargestSamples(const std::vector<sample_memory::Voice>& voices)
{
    std::vector<const sample_memory::Sample*> samples;
    std::unordered_set<std::string> seen;
    for (const sample_memory::Voice& voice : voices)
        for (const sample_memory::Sample& sample : voice)
            if (seen.insert(ToLower(sample.path)).second)
                samples.push_back(&sample);
    const size_t named = std::min(samples.size(), kSamplesNamed);
    std::partial_sort(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(named), samples.end(),
                      [](const auto* a, const auto* b) { return a->frames > b->frames; });
    std::string text = "The largest samples:";
    for (size_t i = 0; i < named; ++i)
        text += "\n  " + samples[i]->path + ": " + sample_memory::BytesText(samples[i]->frames * 2);
    return text;
}

} // namespace

int CheckSampleMemory(const Voices& table, int32_t voiceCount, const std::string& configureFile)
{
    std::string text;
    if (!ReadConfigureText(configureFile, text))
        return 1;
    const std::optional<sample_memory::Flash> flash = sample_memory::FlashOf(text);
    if (!flash) {
        ShowMessage("The configure file gives no flash size, so the sound bank could not be checked against the "
                    "sample memory: " +
                        configureFile,
                    kWarningBox);
        return 1;
    }
    const std::vector<sample_memory::Voice> voices = VoicesOf(table, voiceCount);
    const uint64_t needs = sample_memory::SoundBankBytes(voices);
    if (needs <= flash->BankRoom())
        return 1;
    return ReportError("The sound bank does not fit the sample memory: " + sample_memory::ShortfallText(needs, *flash) +
                       " (" + FileNameOf(configureFile) + ").\n" + LargestSamples(voices));
}
