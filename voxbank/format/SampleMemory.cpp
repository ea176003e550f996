#include "voxbank/format/SampleMemory.h"

#include "platform/Ini.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/format/SoundBankFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_set>

namespace sample_memory {

namespace {

// A whole value in decimal or with "0x" in hexadecimal; anything after the
// digits makes it unreadable rather than a smaller number.
std::optional<uint64_t> NumberOf(const std::string& text)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    uint64_t value = 0;
    auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

// The mapping table of a build: its length word, the bank name, the program
// index, one directory entry per drum set and its end mark, 128 empty
// program lists, then per drum set its note range, one address per voice
// and an end mark (a build has no exclusive notes).
uint64_t MappingTableBytes(uint64_t voices)
{
    using namespace soundbank_format;
    const uint64_t groups = (voices + kVoicesPerGroup - 1) / kVoicesPerGroup;
    return kDirectory + groups * kEntrySize + 2 + kPrograms * 2 + groups * (2 + 2) + voices * 4;
}

// One word per frame; an 8-bit sample goes into the low bytes of the first
// earlier 8-bit run that has no partner yet and is at least as long.
uint64_t PoolBytes(const std::vector<Voice>& voices)
{
    std::unordered_set<std::string> stored;
    std::vector<uint64_t> unpairedByteRuns; // frames of each
    uint64_t bytes = 0;
    for (const Voice& voice : voices) {
        for (const Sample& sample : voice) {
            if (!stored.insert(ToLower(sample.path)).second)
                continue;
            if (sample.bits == 8) {
                const auto partner = std::find_if(unpairedByteRuns.begin(), unpairedByteRuns.end(),
                                                  [&](uint64_t run) { return run >= sample.frames; });
                if (partner != unpairedByteRuns.end()) {
                    unpairedByteRuns.erase(partner);
                    continue;
                }
                unpairedByteRuns.push_back(sample.frames);
            }
            bytes += sample.frames * 2;
        }
    }
    return bytes;
}

} // namespace

uint64_t Flash::BankRoom() const
{
    const uint64_t bankStart = bankBase * 2;
    return bankStart < sizeBytes ? sizeBytes - bankStart : 0;
}

std::optional<Flash> FlashOf(std::string_view configureText)
{
    platform::IniFile ini;
    ini.parse(configureText);
    std::string text;
    if (!ini.value("Flash", "SizeKB", text))
        return std::nullopt;
    const std::optional<uint64_t> sizeKB = NumberOf(text);
    // Past 2^53 bytes no flash exists; it is a value out of its field.
    if (!sizeKB || *sizeKB > (uint64_t{1} << 43))
        return std::nullopt;
    Flash flash;
    flash.sizeBytes = *sizeKB * 1024;
    flash.bankBase = soundbank_format::kBankBase;
    if (ini.value("Bank", "Base", text)) {
        const std::optional<uint64_t> base = NumberOf(text);
        if (!base || *base > (uint64_t{1} << 52))
            return std::nullopt;
        flash.bankBase = *base;
    }
    return flash;
}

uint64_t SoundBankBytes(const std::vector<Voice>& voices)
{
    uint64_t slots = 0;
    for (const Voice& voice : voices)
        slots += voice.size();
    const uint64_t instrumentBytes = slots * (instrument::split_record::kSize + instrument::param_block::kSize);
    return MappingTableBytes(voices.size()) + instrumentBytes + PoolBytes(voices);
}

std::string BytesText(uint64_t bytes)
{
    char text[64];
    if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%llu bytes (%.1f MiB)", static_cast<unsigned long long>(bytes),
                      static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string ShortfallText(uint64_t bankBytes, const Flash& flash)
{
    return "it needs " + BytesText(bankBytes) + ", the flash has " + BytesText(flash.BankRoom()) +
           " above the bank base";
}

} // namespace sample_memory
