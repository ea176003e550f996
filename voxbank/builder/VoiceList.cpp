#include "voxbank/builder/VoiceList.h"

#include "platform/wav/WavReader.h"
#include "voxbank/builder/Ini.h"
#include "voxbank/builder/SampleHeaders.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/SoundBankFormat.h"
#include "voxbank/tools/SplitStereo.h"

#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/Riff.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace {

constexpr size_t kMaxVoiceName = sizeof(VoiceEntry::szVoiceName) - 1;
constexpr size_t kMaxPath = sizeof(SampleSlot::szPath) - 1;
constexpr size_t kListFields = 11;

// A voice name later names files in the work folder, so it must not be able
// to point anywhere else. A zero byte would end it early in the voice table,
// where it could read as empty or as another voice's name.
bool IsSafeVoiceName(const std::string& name)
{
    return !name.empty() && !HasSeparator(name) && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

// The voice names met so far, compared as EqualsNoCase compares them: the
// hash folds each byte as strncasecmp does, so names it takes for one meet.
class NamesSeen {
public:
    // False when an earlier name equals this one; else it is kept.
    bool add(const std::string& name) { return m_names.insert(name).second; }

private:
    struct FoldedHash {
        size_t operator()(std::string_view name) const
        {
            uint64_t hash = 14695981039346656037u;
            for (char c : name)
                hash = (hash ^ static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))) *
                       1099511628211u;
            return static_cast<size_t>(hash);
        }
    };
    struct SameName {
        bool operator()(std::string_view a, std::string_view b) const
        {
            return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
        }
    };
    // Views of the caller's names, which outlive the set.
    std::unordered_set<std::string_view, FoldedHash, SameName> m_names;
};

// The comma-separated fields of a line's value, as views of it.
using Fields = std::vector<std::string_view>;

// A number field as StrToUInt reads it. Fields 1 to 10 lie in their value
// with a comma after each, where StrToUInt stops, so it reads them in place.
uint32_t NumberIn(std::string_view field) { return StrToUInt(field.data()); }

// Fields 1 to 10 of a list line.
void ReadNumbers(const Fields& fields, SampleSlot& slot)
{
    slot.nBits = static_cast<int32_t>(NumberIn(fields[0]));
    slot.nSampleRate = static_cast<int32_t>(NumberIn(fields[1]));
    slot.nChannels = static_cast<int32_t>(NumberIn(fields[2]));
    slot.nVolume = static_cast<int32_t>(NumberIn(fields[3]));
    slot.nVelLow = static_cast<int32_t>(NumberIn(fields[4]));
    slot.nVelHi = static_cast<int32_t>(NumberIn(fields[5]));
    slot.nRootKey = static_cast<int32_t>(NumberIn(fields[6]));
    slot.dwPitchFraction = NumberIn(fields[7]);
    slot.dwSamplePeriod = NumberIn(fields[8]);
    slot.dwDataSize = NumberIn(fields[9]);
}

// What each number of a line may hold: the width of the byte or word that
// stores it. Bits, rate and data size come from the WAV file in the end, so
// those may be left empty.
struct FieldRule {
    const char* name;
    uint32_t highest;
    bool emptyAllowed;
};
constexpr FieldRule kFieldRules[kListFields - 1] = {
    {"bits", UINT32_MAX, true},      {"sample rate", UINT32_MAX, true},     {"channels", UINT32_MAX, false},
    {"volume", 255, false},          {"lowest velocity", 127, false},       {"highest velocity", 127, false},
    {"root key", 127, false},        {"pitch fraction", UINT32_MAX, false}, {"sample period", UINT32_MAX, false},
    {"data size", UINT32_MAX, true},
};
constexpr size_t kVelLowField = 4, kVelHighField = 5;

// A field without the blanks and tabs around it.
std::string_view TrimmedField(std::string_view field)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!field.empty() && blank(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && blank(field.back()))
        field.remove_suffix(1);
    return field;
}

// Digits alone (a plus sign allowed) that fit 32 bits; text is trimmed.
std::optional<uint32_t> WholeNumber(std::string_view text)
{
    const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    uint32_t value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// A line whose numbers would be stored as something else is refused with
// the line and the field named, instead of wrapping into the byte.
bool CheckNumbers(const std::string& name, const std::string& key, const Fields& fields)
{
    // Made only for a message: every line of the list passes through here.
    auto at = [&] { return "The voice list's line " + key + "= of [" + name + "] has "; };
    auto refuse = [&](size_t i, const std::string& what, const std::string& after) {
        return ReportNotice(at() + what + " (field " + std::to_string(i + 1) + ")" + after);
    };
    uint32_t values[kListFields - 1] = {};
    for (size_t i = 0; i < kListFields - 1; ++i) {
        const FieldRule& rule = kFieldRules[i];
        const std::string_view text = TrimmedField(fields[i]);
        if (text.empty()) {
            if (rule.emptyAllowed)
                continue;
            return refuse(i, std::string("no ") + rule.name, ".");
        }
        const std::optional<uint32_t> value = WholeNumber(text);
        if (!value)
            return refuse(i, "\"" + std::string(text) + "\" as its " + rule.name, ", which is not a whole number.");
        if (*value > rule.highest)
            return refuse(i, std::to_string(*value) + " as its " + rule.name,
                          ", outside 0 to " + std::to_string(rule.highest) + ".");
        values[i] = *value;
    }
    if (values[kVelLowField] > values[kVelHighField])
        return ReportNotice(at() + "a lowest velocity of " + std::to_string(values[kVelLowField]) +
                            " (field 5) above its highest, " + std::to_string(values[kVelHighField]) + " (field 6).");
    return true;
}

bool CheckVoiceName(const std::string& name, NamesSeen& seen)
{
    if (!IsSafeVoiceName(name))
        return ReportNotice("Invalid voice name: " + name);
    if (name.size() > kMaxVoiceName)
        return ReportNotice("The voice name is too long: " + name);
    // Sections are looked up by name without regard to case, and each voice
    // gets an instrument file named after it, so a repeated name would
    // quietly give one voice the other's samples.
    if (!seen.add(name))
        return ReportNotice("The voice name is used twice: " + name);
    return true;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }

// A relative sample path names a file beside the list, wherever the build is
// run from; the list's folder is joined as the list's own path gives it, so
// a list read from its own folder keeps its paths as they are written.
std::string SamplePathOf(const std::string& written, const std::string& listFolder)
{
    return IsAbsolutePath(written) ? written : listFolder + written;
}

// The sample path of a line: one slot for a mono file, both halves of a
// stereo file split beside it.
bool PlaceSample(const std::string& path, uint32_t channels, VoiceEntry& entry, int& cursor, int32_t& sampleCount)
{
    if (channels == 2) {
        StereoHalves halves;
        if (!SplitStereoSample(path, halves))
            return ReportError("Split stereo sample file failed: " + path);
        // Halves in the application folder have paths of their own length.
        for (const std::string& half : {halves.left, halves.right})
            if (half.size() > kMaxPath)
                return ReportNotice("The sample path is too long: " + half);
        CopyText(entry.Slots[cursor].szPath, halves.left);
        CopyText(entry.Slots[cursor + 1].szPath, halves.right);
    } else {
        CopyText(entry.Slots[cursor].szPath, path);
    }
    sampleCount += static_cast<int32_t>(channels);
    cursor += static_cast<int>(channels);
    return true;
}

// One line "k=bits,rate,channels,...,path" of voice section name.
bool ReadListLine(const std::string& name, const std::string& key, const std::string& value,
                  const std::string& listFolder, VoiceEntry& entry, int& cursor, int32_t& sampleCount)
{
    // Counted before splitting: a line of a million commas would otherwise
    // become a million strings. A line has at most one comma per field (the
    // last one may end it).
    if (static_cast<size_t>(std::count(value.begin(), value.end(), ',')) > kListFields)
        return ReportNotice("Invalid temp list file format.");
    Fields fields;
    fields.reserve(kListFields + 1);
    SplitByComma(value, fields);
    // A zero byte would end the value early and cut its path to another file's.
    if (fields.size() != kListFields || value.find('\0') != std::string::npos)
        return ReportNotice("Invalid temp list file format.");
    // The numbers go into the slot before the line is judged, so a refused
    // line leaves them there (without a path or a count); a voice already
    // full has no slot for them.
    if (cursor < kSlotsPerVoice)
        ReadNumbers(fields, entry.Slots[cursor]);
    const uint32_t channels = NumberIn(fields[2]);
    if (channels != 1 && channels != 2)
        return ReportError("Nonsupport channels");
    if (!CheckNumbers(name, key, fields))
        return false;
    // A stereo sample takes both slots of its voice.
    if (cursor + static_cast<int>(channels) > kSlotsPerVoice)
        return ReportNotice("Too many samples in voice: " + name);
    const std::string written = Trim(std::string(fields[10]));
    if (written.empty())
        return ReportNotice("Missing sample path in voice: " + name);
    const std::string path = SamplePathOf(written, listFolder);
    // The halves of a stereo file have two more characters.
    if (path.size() + (channels == 2 ? 2 : 0) > kMaxPath)
        return ReportNotice("The sample path is too long: " + path);
    return PlaceSample(path, channels, entry, cursor, sampleCount);
}

// A relative path (of a list named by a relative path) is looked for from
// the current folder; the message says where that is.
std::string WhereItWasLookedFor(const std::string& path)
{
    if (IsAbsolutePath(path))
        return {};
    std::error_code error;
    const std::filesystem::path where = std::filesystem::absolute(path, error).lexically_normal();
    if (error)
        return {};
    return "\nLooked for " + where.string() + " (beside the voice list)";
}

// Every frame takes one word of the sample memory, whatever its bits; the
// header's claim is judged before any data is read, since a file may claim
// gigabytes it does not hold.
bool FitsSampleMemory(uint16_t bits, uint32_t dataSize)
{
    const uint32_t bytesPerFrame = bits / 8u;
    return bytesPerFrame == 0 || dataSize / bytesPerFrame <= soundbank_format::kWordAddressLimit;
}

} // namespace

int ReadVoiceList(const std::string& lstFile, Voices& table, int32_t& voiceCount, int32_t& sampleCount)
{
    platform::FileByteSource file;
    if (file.open(lstFile, false))
        return ReadVoiceListFrom(file, table, voiceCount, sampleCount, FolderOf(lstFile));
    platform::MemoryByteSource nothing({});
    return ReadVoiceListFrom(nothing, table, voiceCount, sampleCount);
}

int ReadVoiceListFrom(platform::ByteSource& source, Voices& table, int32_t& voiceCount, int32_t& sampleCount,
                      const std::string& listFolder)
{
    platform::IniFile contents;
    contents.read(source); // an unreadable list reads as empty
    CIni ini(std::move(contents));
    // Counted before any name is made: a list of millions of headers is
    // refused for their number at the cost of its text alone.
    const size_t sectionCount = ini.CountSections();
    if (sectionCount == 0)
        return ReportNotice("Not find valid instrument in voice list.");
    if (sectionCount > static_cast<size_t>(kMaxVoices))
        return ReportNotice("The number of user voice is out of range.");
    std::vector<std::string> sections;
    ini.GetSectionNames(sections);
    NamesSeen seen;
    for (size_t v = 0; v < sections.size(); ++v) {
        const std::string& name = sections[v];
        if (!CheckVoiceName(name, seen))
            return 0;
        VoiceEntry& entry = table[v];
        ++voiceCount;
        CopyText(entry.szVoiceName, name);

        const size_t entries = ini.CountSectionEntries(name);
        int cursor = 0;
        for (size_t k = 1; k <= entries; ++k) {
            const std::string key = std::to_string(k);
            if (!ReadListLine(name, key, ini.GetValue(name, key), listFolder, entry, cursor, sampleCount))
                return 0;
        }
    }
    return 1;
}

int ReadSampleFormats(Voices& table, int32_t voiceCount, platform::wav::WavInfoReader& reader, SampleHeaders* given)
{
    SampleHeaders own;
    if (!given)
        own.read(table, voiceCount);
    SampleHeaders& headers = given ? *given : own;
    size_t slotNumber = 0;
    for (int v = 0; v < voiceCount && v < kMaxVoices; ++v) {
        for (SampleSlot& slot : table[static_cast<size_t>(v)].Slots) {
            if (slot.szPath[0] == 0)
                break; // slot 1 is used only together with slot 0
            const std::string path = TextOf(slot.szPath);
            // A file whose header could not be read ahead is opened here,
            // and says why it cannot be.
            std::unique_ptr<platform::ByteSource> header = headers.sourceOf(slotNumber++);
            if (!header && !platform::pathExists(path))
                return ReportError("The sample file is not exist: " + path + WhereItWasLookedFor(path));
            // A file the reader refuses stops the build: the slot would
            // otherwise describe whatever file the reader held before.
            if (!(header ? reader.openFrom(std::move(header), path) : reader.open(path)))
                return 0;
            const WAVEFORMATEX& format = reader.format();
            // The sound bank stores one channel per slot; a stereo file named
            // on a mono line would be played as interleaved noise.
            if (format.nChannels != 1)
                return ReportError("The sample must be a mono wav file: " + path);
            if (!FitsSampleMemory(format.wBitsPerSample, reader.dataSize()))
                return ReportError("The sound bank is too large for the sample memory.");
            slot.nChannels = format.nChannels;
            slot.nSampleRate = static_cast<int32_t>(format.nSamplesPerSec);
            slot.nBits = format.wBitsPerSample;
            slot.dwDataSize = reader.dataSize();
            slot.nCoarseTune = reader.tuning().coarse;
            slot.nFineTune = reader.tuning().fine;
        }
    }
    return 1;
}
