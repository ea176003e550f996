#include "voxbank/tools/NewList.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "player/WavePlay.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/DataFileFormat.h"
#include "voxbank/format/SoundBankFormat.h"

#include <filesystem>
#include <map>
#include <set>

namespace {

constexpr size_t kNameWidth = datafile::voice_record::kNameSize;
// What a build takes into its list of the samples.
constexpr size_t kMaxFileName = soundbank_format::kSampleFileNameField - 1;
constexpr size_t kMaxPath = soundbank_format::kSampleFilePathField - 1;
constexpr int kDefaultRootKey = 60;
constexpr int kSoftHigh = 63; // soft layer 0-63, hard layer 64-127

enum class Layer { None, Soft, Hard };

struct LayerName {
    std::string base;
    Layer layer = Layer::None;
};

// "snare-soft", "snare_hard", "snare_1" (soft) and "snare_2" (hard).
LayerName LayerOf(const std::string& title)
{
    static const std::pair<const char*, Layer> kSuffixes[] = {
        {"-soft", Layer::Soft}, {"_soft", Layer::Soft}, {" soft", Layer::Soft}, {"-hard", Layer::Hard},
        {"_hard", Layer::Hard}, {" hard", Layer::Hard}, {"_1", Layer::Soft},    {"_2", Layer::Hard},
    };
    const std::string lower = ToLower(title);
    for (const auto& [suffix, layer] : kSuffixes) {
        const std::string text = suffix;
        if (lower.size() > text.size() && lower.compare(lower.size() - text.size(), text.size(), text) == 0)
            return {title.substr(0, title.size() - text.size()), layer};
    }
    return {title, Layer::None};
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix)
{
    return text.size() > suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

bool OpenWithReader(CWavePlay& reader, const std::string& path, std::string& refusal)
{
    // The reader says why it refuses a file only as a message.
    platform::MessageCapture messages;
    if (reader.Open(path, 0))
        return true;
    refusal = messages.text().empty() ? "the WAV reader refused it" : messages.text();
    return false;
}

// A build looks samples up without regard to case, so of two names that
// differ only in case it would take one for the other.
std::string CaseClashWith(const std::string& path, const std::vector<VoiceListMaker::Sample>& kept)
{
    for (const VoiceListMaker::Sample& other : kept)
        if (EqualsNoCase(FileNameOf(other.path), FileNameOf(path)))
            return other.path;
    return {};
}

} // namespace

std::string VoiceListMaker::SafeName(const std::string& title)
{
    // A section name must not close its brackets early or read as a key or a
    // comment; the rest of printable ASCII but the path separators is kept.
    std::string name;
    for (char c : title) {
        const auto code = static_cast<unsigned char>(c);
        // A build takes a voice name for a folder name too: no separators.
        const bool separator = c == '/' || c == '\\';
        name += (code < 0x20 || code >= 0x7F || c == '[' || c == ']' || c == '=' || c == ';' || separator) ? '_' : c;
    }
    name = Trim(name);
    if (name.size() > kNameWidth)
        name = Trim(name.substr(0, kNameWidth));
    return name.empty() || name == "." || name == ".." ? "voice" : name;
}

int VoiceListMaker::RootKeyOf(const std::string& title)
{
    // The last part of the name that reads as a note: "tom-C3", "pad_F#2".
    std::vector<std::string> parts(1);
    for (char c : title) {
        if (c == '-' || c == '_' || c == ' ' || c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        const int note = NoteNameToNumber(part->c_str());
        if (note >= 0)
            return note;
    }
    return kDefaultRootKey;
}

std::string VoiceListMaker::ListLine(int key, const Sample& sample, int rootKey)
{
    // Rate 0 has no period.
    const uint32_t period = sample.sampleRate ? 1000000000u / sample.sampleRate : 0;
    return std::to_string(key) + "=" + std::to_string(sample.bits) + "," + std::to_string(sample.sampleRate) + "," +
           std::to_string(sample.channels) + "," + std::to_string(sample.volume) + "," + std::to_string(sample.velLow) +
           "," + std::to_string(sample.velHigh) + "," + std::to_string(rootKey) + ",0," + std::to_string(period) +
           "," + std::to_string(sample.dataSize) + "," + sample.path;
}

void VoiceListMaker::Skip(const std::string& path, const std::string& reason) { m_skipped.emplace_back(path, reason); }

bool VoiceListMaker::ReadSamples(const std::vector<std::string>& files, std::vector<Sample>& samples)
{
    CWavePlay reader;
    for (const std::string& path : files) {
        // The reader has said why on the message sink when it refuses a file.
        std::string refusal;
        if (!OpenWithReader(reader, path, refusal)) {
            Skip(path, refusal);
            continue;
        }
        WAVEFORMATEX format{};
        reader.GetWaveFormatEx(format);
        // A build names a stereo file's halves NAME_l.wav and NAME_r.wav.
        const size_t halfSuffix = format.nChannels == 2 ? 2 : 0;
        std::string why;
        std::string clash;
        if (format.nChannels != 1 && format.nChannels != 2)
            why = std::to_string(format.nChannels) + " channels; a voice takes a mono or a stereo file";
        else if (path.find(',') != std::string::npos)
            why = "a comma in its path would end the list line's last field";
        else if (FileTitleOf(path).size() + halfSuffix + 4 > kMaxFileName)
            why = "its file name is longer than a build takes (" + std::to_string(kMaxFileName - halfSuffix) +
                  " characters with .wav)";
        else if (path.size() + halfSuffix > kMaxPath)
            why = "its path is longer than a build takes (" + std::to_string(kMaxPath - halfSuffix) + " characters)";
        else if (!(clash = CaseClashWith(path, samples)).empty())
            why = "its name differs only in case from " + clash + ", which is kept";
        if (!why.empty()) {
            ShowMessage("Left out of the voice list, " + why + ": " + path, platform::kBoxWarning);
            Skip(path, why);
            continue;
        }
        Sample sample;
        sample.path = path;
        sample.title = FileTitleOf(path);
        sample.channels = format.nChannels;
        sample.bits = format.wBitsPerSample;
        sample.sampleRate = format.nSamplesPerSec;
        sample.dataSize = static_cast<uint32_t>(reader.GetDataSize());
        samples.push_back(sample);
    }
    // The halves a build wrote beside a stereo file are that file again.
    std::set<std::string> stereoTitles;
    for (const Sample& sample : samples)
        if (sample.channels == 2)
            stereoTitles.insert(ToLower(sample.title));
    std::vector<Sample> kept;
    for (Sample& sample : samples) {
        const bool half = sample.channels == 1 && (EndsWithNoCase(sample.title, "_l") || EndsWithNoCase(sample.title, "_r")) &&
                          stereoTitles.count(ToLower(sample.title.substr(0, sample.title.size() - 2))) != 0;
        if (half)
            ++m_stereoHalves;
        else
            kept.push_back(std::move(sample));
    }
    samples = std::move(kept);
    return !samples.empty();
}

std::vector<VoiceListMaker::Voice> VoiceListMaker::GroupVoices(std::vector<Sample> samples) const
{
    // A pair is one soft and one hard mono file of the same base name; a
    // plain file of that name is the hard layer of a lone soft one.
    struct Pair {
        std::vector<size_t> soft, hard;
    };
    std::map<std::string, Pair> pairs;
    for (size_t i = 0; i < samples.size(); ++i) {
        LayerName name = LayerOf(samples[i].title);
        if (samples[i].channels == 1 && name.layer != Layer::None)
            (name.layer == Layer::Soft ? pairs[ToLower(name.base)].soft : pairs[ToLower(name.base)].hard).push_back(i);
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        auto found = pairs.find(ToLower(samples[i].title));
        if (samples[i].channels == 1 && found != pairs.end() && found->second.hard.empty())
            found->second.hard.push_back(i);
    }
    std::map<size_t, size_t> partner; // sample index -> the other of its pair
    for (const auto& [base, pair] : pairs) {
        if (pair.soft.size() == 1 && pair.hard.size() == 1) {
            partner[pair.soft[0]] = pair.hard[0];
            partner[pair.hard[0]] = pair.soft[0];
        }
    }

    std::vector<Voice> voices;
    std::set<size_t> used;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (used.count(i))
            continue;
        used.insert(i);
        Voice voice;
        auto other = partner.find(i);
        if (other == partner.end()) {
            voice.name = samples[i].title;
            voice.samples.push_back(samples[i]);
        } else {
            used.insert(other->second);
            const bool softFirst = LayerOf(samples[i].title).layer == Layer::Soft;
            Sample soft = samples[softFirst ? i : other->second];
            Sample hard = samples[softFirst ? other->second : i];
            soft.velHigh = kSoftHigh;
            hard.velLow = kSoftHigh + 1;
            voice.name = LayerOf(soft.title).base;
            voice.samples = {soft, hard};
        }
        voice.rootKey = RootKeyOf(voice.name);
        voices.push_back(std::move(voice));
    }
    return voices;
}

// Section names are found without regard to case, so two voices may not
// differ in case alone.
void VoiceListMaker::NameVoices(std::vector<Voice>& voices) const
{
    std::set<std::string> taken;
    for (Voice& voice : voices) {
        const std::string stem = SafeName(voice.name);
        std::string name = stem;
        for (int n = 2; taken.count(ToLower(name)); ++n) {
            const std::string suffix = "-" + std::to_string(n);
            name = stem.substr(0, std::min(stem.size(), kNameWidth - suffix.size())) + suffix;
        }
        taken.insert(ToLower(name));
        voice.name = name;
    }
}

bool VoiceListMaker::WriteList(const std::string& folder, const std::string& listOut, const std::vector<Voice>& voices)
{
    platform::TextWriter writer;
    bool ok = writer.create(listOut) &&
              writer.writeLine("; Voice list for the WAV files of " + folder + ", written by voxbank new-list.") &&
              writer.writeLine("; Fields: bits, rate, channels, volume, lowest velocity, highest velocity,") &&
              writer.writeLine("; root key, pitch fraction, sample period, data size, path.");
    for (const Voice& voice : voices) {
        ok = ok && writer.writeLine("") && writer.writeLine("[" + voice.name + "]");
        int key = 1;
        for (const Sample& sample : voice.samples)
            ok = ok && writer.writeLine(ListLine(key++, sample, voice.rootKey));
    }
    writer.close();
    if (!ok)
        ShowMessage("Write the voice list failed: " + listOut, platform::kBoxError);
    return ok;
}

ReportNode VoiceListMaker::Report(const std::string& folder, const std::string& listOut,
                                  const std::vector<Voice>& voices, bool written) const
{
    size_t files = 0, samples = 0;
    ReportNode voiceList = ReportNode::Array();
    for (const Voice& voice : voices) {
        ReportNode& node = voiceList.Add(ReportNode::Object());
        node.Set("name", voice.name);
        node.Set("rootKey", voice.rootKey);
        ReportNode sampleList = ReportNode::Array();
        for (const Sample& sample : voice.samples) {
            ++files;
            samples += sample.channels;
            ReportNode& entry = sampleList.Add(ReportNode::Object());
            entry.Set("path", sample.path);
            entry.Set("channels", sample.channels);
            entry.Set("bits", sample.bits);
            entry.Set("sampleRate", sample.sampleRate);
            entry.Set("velLow", sample.velLow);
            entry.Set("velHigh", sample.velHigh);
        }
        node.Set("samples", std::move(sampleList));
    }
    ReportNode skipped = ReportNode::Array();
    for (const auto& [path, reason] : m_skipped) {
        ReportNode& entry = skipped.Add(ReportNode::Object());
        entry.Set("path", path);
        entry.Set("reason", reason);
    }
    ReportNode report = ReportNode::Object();
    report.Set("summary", (written ? "wrote " + listOut : std::string("wrote no list")) + ": " +
                              std::to_string(voices.size()) + " voices, " + std::to_string(samples) + " samples from " +
                              std::to_string(files) + " WAV files; skipped " + std::to_string(m_skipped.size()));
    report.Set("folder", folder);
    report.Set("list", listOut);
    report.Set("written", ReportNode::Bool(written));
    report.Set("voiceCount", static_cast<int64_t>(voices.size()));
    report.Set("sampleCount", static_cast<int64_t>(samples));
    report.Set("fileCount", static_cast<int64_t>(files));
    report.Set("skippedCount", static_cast<int64_t>(m_skipped.size()));
    report.Set("stereoHalvesLeftOut", static_cast<int64_t>(m_stereoHalves));
    report.Set("voices", std::move(voiceList));
    report.Set("skipped", std::move(skipped));
    return report;
}

bool VoiceListMaker::Make(const std::string& folderArg, const std::string& listArg, ReportNode& report)
{
    const std::string folder = WithoutTrailingSeparators(AbsolutePath(folderArg));
    std::string listOut = listArg;
    if (listOut.empty()) {
        std::string name = FileNameOf(folder);
        listOut = folder + "/" + (name.empty() ? std::string("voices") : name) + ".lst";
    }
    std::vector<Voice> voices;
    bool written = false;
    if (folderArg.empty() || !platform::isDirectory(folder)) {
        ShowMessage("The folder is not exist: " + folderArg, platform::kBoxError);
    } else {
        std::vector<Sample> samples;
        if (!ReadSamples(platform::listFilesWithExtension(folder, "wav"), samples)) {
            ShowMessage("No WAV file of the folder could be used: " + folder, platform::kBoxError);
        } else {
            voices = GroupVoices(std::move(samples));
            if (voices.size() > static_cast<size_t>(kMaxVoices)) {
                for (size_t i = static_cast<size_t>(kMaxVoices); i < voices.size(); ++i)
                    for (const Sample& sample : voices[i].samples)
                        Skip(sample.path, "a voice list holds at most 528 voices");
                voices.resize(static_cast<size_t>(kMaxVoices));
            }
            NameVoices(voices);
            written = WriteList(folder, listOut, voices);
        }
    }
    report = Report(folder, listOut, voices, written);
    return written;
}
