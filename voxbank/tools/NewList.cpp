#include "voxbank/tools/NewList.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/Riff.h"
#include "platform/wav/WavReader.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/DataFileFormat.h"
#include "voxbank/format/SoundBankFormat.h"
#include "voxbank/kits/Kit.h"
#include "voxbank/tools/LayerChoice.h"
#include "voxbank/tools/SampleConverter.h"
#include "platform/decode/AudioCodec.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

constexpr size_t kNameWidth = datafile::voice_record::kNameSize;
// What a build takes into its list of the samples.
constexpr size_t kMaxFileName = soundbank_format::kSampleFileNameField - 1;
constexpr size_t kMaxPath = soundbank_format::kSampleFilePathField - 1;
constexpr int kDefaultRootKey = 60;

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

// source: the file's bytes read already, or null to open the file.
bool OpenWithReader(platform::wav::WavInfoReader& reader, const std::string& path,
                    std::unique_ptr<platform::ByteSource> source, std::string& refusal)
{
    // The reader says why it refuses a file only as a message.
    platform::MessageCapture messages;
    if (source ? reader.openFrom(std::move(source), path) : reader.open(path))
        return true;
    refusal = messages.text().empty() ? "the WAV reader refused it" : messages.text();
    return false;
}

constexpr size_t kHeaderBytes = 4096;

// A build looks samples up without regard to case, so of two names that
// differ only in case it would take one for the other. Looked up by name,
// so that a folder of thousands of files is not compared pair by pair.
std::string CaseClashWith(const std::string& path, const std::unordered_map<std::string, std::string>& keptNames)
{
    auto found = keptNames.find(ToLower(FileNameOf(path)));
    return found == keptNames.end() ? std::string() : found->second;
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
           "," + std::to_string(sample.velHigh) + "," + std::to_string(rootKey) + ",0," + std::to_string(period) + "," +
           std::to_string(sample.dataSize) + "," + sample.path;
}

void VoiceListMaker::Skip(const std::string& path, const std::string& reason) { m_skipped.emplace_back(path, reason); }

// What a list line cannot hold and read back as the same file: its last
// field ends at a comma or the line's end, and a backslash reads as a folder
// separator.
static std::string UnholdableName(const std::string& path)
{
    if (path.find(',') != std::string::npos)
        return "a comma in its path would end the list line's last field";
    if (path.find_first_of("\r\n") != std::string::npos)
        return "a line break in its path would end the list line";
    if (path.find('\\') != std::string::npos)
        return "a backslash in its path reads back as a folder separator";
    return {};
}

// True when the sample can be listed; else it is left out with its reason.
bool VoiceListMaker::ReadSample(platform::wav::WavInfoReader& reader, const std::string& path, Sample& sample)
{
    sample.path = path;
    sample.title = FileTitleOf(path);
    const std::string unholdable = UnholdableName(path);
    if (!unholdable.empty()) {
        ShowMessage("Left out of the voice list, " + unholdable + ": " + path, platform::kBoxWarning);
        Skip(path, unholdable);
        return false;
    }
    // A WAV file the build's reader takes is listed as it is; the reader
    // says why it refuses one only as a message, so it is asked only about
    // files the decoder cannot read or finds plain. A plain PCM header seen
    // in the file's first bytes is asked about at once, from those bytes:
    // most kits are such files, and the decoder need not open them.
    const bool wav = EndsWithNoCase(path, ".wav");
    std::string refusal;
    bool askedReader = false;
    auto takeReaderFormat = [&] {
        const WAVEFORMATEX& format = reader.format();
        sample.channels = format.nChannels;
        sample.bits = format.wBitsPerSample;
        sample.sampleRate = format.nSamplesPerSec;
        sample.dataSize = reader.dataSize();
        return sample.sampleRate <= kMaxPlainRate;
    };
    if (wav) {
        std::unique_ptr<platform::PrefixedFileSource> bytes = platform::PrefixedFileSource::read(path, kHeaderBytes);
        if (bytes && platform::wav::IsPlainPcmWav(*bytes)) {
            askedReader = true;
            if (OpenWithReader(reader, path, std::move(bytes), refusal) && takeReaderFormat())
                return true;
        }
    }
    platform::DecodedAudio header;
    uint64_t frames = 0;
    std::string error;
    const bool decodable = platform::probeAudioFile(path, header, frames, error);
    if (wav && !askedReader && (!decodable || header.plainPcmWav) && OpenWithReader(reader, path, nullptr, refusal) &&
        takeReaderFormat())
        return true;
    // Anything else the decoder takes is converted.
    if (!decodable) {
        if (wav && !refusal.empty()) {
            Skip(path, refusal);
        } else {
            const std::string why = "it cannot be read as audio: " + error;
            ShowMessage("Left out of the voice list, " + why + ": " + path, platform::kBoxWarning);
            Skip(path, why);
        }
        return false;
    }
    sample.convert = true;
    sample.source = path;
    sample.channels = header.channels;
    sample.bits = 16;
    sample.sampleRate = TargetRate(header.sampleRate, 0);
    return true;
}

bool VoiceListMaker::Refuse(const Sample& sample, const std::unordered_map<std::string, std::string>& keptNames)
{
    const std::string& path = sample.path;
    // A build names a stereo file's halves NAME_l.wav and NAME_r.wav.
    const size_t halfSuffix = sample.channels == 2 ? 2 : 0;
    std::string why;
    std::string clash;
    if (sample.channels != 1 && sample.channels != 2 && !sample.convert)
        why = std::to_string(sample.channels) + " channels; a voice takes a mono or a stereo file";
    else if (sample.convert)
        return false; // its name and path are made for it later
    else if (FileTitleOf(path).size() + halfSuffix + 4 > kMaxFileName)
        why = "its file name is longer than a build takes (" + std::to_string(kMaxFileName - halfSuffix) +
              " characters with .wav)";
    else if (path.size() + halfSuffix > kMaxPath)
        why = "its path is longer than a build takes (" + std::to_string(kMaxPath - halfSuffix) + " characters)";
    else if (!(clash = CaseClashWith(path, keptNames)).empty())
        why = "its name differs only in case from " + clash + ", which is kept";
    if (why.empty())
        return false;
    ShowMessage("Left out of the voice list, " + why + ": " + path, platform::kBoxWarning);
    Skip(path, why);
    return true;
}

bool VoiceListMaker::ReadSamples(const std::vector<std::string>& files, std::vector<Sample>& samples)
{
    platform::wav::WavInfoReader reader;
    std::unordered_map<std::string, std::string> keptNames;
    for (const std::string& path : files) {
        Sample sample;
        if (ReadSample(reader, path, sample) && !Refuse(sample, keptNames)) {
            keptNames.emplace(ToLower(FileNameOf(sample.path)), sample.path);
            samples.push_back(sample);
        }
    }
    // The halves a build wrote beside a stereo file are that file again.
    std::set<std::string> stereoTitles;
    for (const Sample& sample : samples)
        if (sample.channels == 2 && !sample.convert)
            stereoTitles.insert(ToLower(sample.title));
    std::vector<Sample> kept;
    for (Sample& sample : samples) {
        const bool half = sample.channels == 1 && !sample.convert &&
                          (EndsWithNoCase(sample.title, "_l") || EndsWithNoCase(sample.title, "_r")) &&
                          stereoTitles.count(ToLower(sample.title.substr(0, sample.title.size() - 2))) != 0;
        if (half)
            ++m_stereoHalves;
        else
            kept.push_back(std::move(sample));
    }
    samples = std::move(kept);
    return !samples.empty();
}

// The layers of one sound, named as kits name them, are one voice holding the
// two that the layer choice takes; the others are set aside.
std::vector<VoiceListMaker::Voice> VoiceListMaker::GroupVoices(std::vector<Sample> samples)
{
    std::map<std::string, size_t> byPath;
    std::vector<std::string> paths;
    for (size_t i = 0; i < samples.size(); ++i) {
        byPath[samples[i].path] = i;
        paths.push_back(samples[i].path);
    }
    std::vector<Voice> voices;
    for (const kits::Instrument& instrument : kits::GroupAudioFiles(paths)) {
        const LayerChoice choice = ChooseLayers(instrument);
        for (const auto& [layer, why] : choice.setAside)
            m_setAside.emplace_back(layer.path, why);
        Voice voice;
        voice.name = instrument.layers.size() == 1 ? samples[byPath[instrument.layers[0].path]].title : instrument.name;
        for (const kits::Layer& layer : choice.chosen) {
            Sample sample = samples[byPath[layer.path]];
            sample.velLow = layer.velLow;
            sample.velHigh = layer.velHigh;
            // A stereo line takes both slots: a stereo layer beside another
            // is mixed down.
            if (choice.chosen.size() == 2 && sample.channels != 1) {
                sample.convert = true;
                sample.source = sample.path;
                sample.channels = 1;
                sample.bits = 16;
                sample.sampleRate = TargetRate(sample.sampleRate, 0);
            }
            if (sample.convert && sample.channels != 1 && sample.channels != 2)
                sample.channels = 1;
            voice.samples.push_back(sample);
        }
        // A build takes a voice's two samples from one folder only.
        const bool anyConverted = std::any_of(voice.samples.begin(), voice.samples.end(),
                                              [](const Sample& sample) { return sample.convert; });
        for (Sample& sample : voice.samples) {
            if (anyConverted && !sample.convert) {
                sample.convert = true;
                sample.source = sample.path;
                sample.bits = 16;
            }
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

// Converted samples go into a folder named after the list, beside it:
// "kit.lst" gets "kit-wav/".
void VoiceListMaker::PlanConversions(std::vector<Voice>& voices, const std::string& listOut)
{
    const std::string list = AbsolutePath(listOut);
    m_convertFolder = FolderOf(list) + FileTitleOf(list) + "-wav";
    std::set<std::string> names;
    for (Voice& voice : voices) {
        for (size_t i = 0; i < voice.samples.size(); ++i) {
            Sample& sample = voice.samples[i];
            if (!sample.convert)
                continue;
            const std::string stem = SampleFileStem(
                voice.samples.size() == 2 ? voice.name + (i == 0 ? "-soft" : "-hard") : sample.title);
            std::string name = stem;
            for (int n = 2; names.count(ToLower(name)); ++n)
                name = stem + "-" + std::to_string(n);
            names.insert(ToLower(name));
            sample.path = m_convertFolder + "/" + name + ".wav";
            sample.title = name;
        }
    }
}

bool VoiceListMaker::CheckOutputs(const std::string& listOut, const std::vector<Voice>& voices) const
{
    std::vector<std::string> outputs = {listOut};
    for (const Voice& voice : voices)
        for (const Sample& sample : voice.samples)
            if (sample.convert)
                outputs.push_back(sample.path);
    for (const std::string& path : outputs) {
        if (path != listOut && path.size() + (path.size() && voices.size() ? 2 : 0) > kMaxPath) {
            ShowMessage("Write the voice list failed, a converted sample's path would be longer than a build takes (" +
                            std::to_string(kMaxPath - 2) + " characters): " + path,
                        platform::kBoxError);
            ShowMessage("  --out names a list in a folder with a shorter path", platform::kBoxPlain);
            return false;
        }
        if (!m_force && platform::pathExists(path)) {
            ShowMessage("Write the voice list failed, the file exists and new-list did not write it: " + path,
                        platform::kBoxError);
            ShowMessage("  --force replaces it, or --out names another list", platform::kBoxPlain);
            return false;
        }
    }
    return true;
}

bool VoiceListMaker::Convert(std::vector<Voice>& voices)
{
    bool any = false;
    for (const Voice& voice : voices)
        for (const Sample& sample : voice.samples)
            any = any || sample.convert;
    if (!any)
        return true;
    m_madeConvertFolder = !platform::isDirectory(m_convertFolder);
    if (m_madeConvertFolder && !platform::createFolder(m_convertFolder)) {
        ShowMessage("Write the voice list failed, the folder for converted samples cannot be made: " + m_convertFolder,
                    platform::kBoxError);
        return false;
    }
    ConvertOptions options;
    options.overwrite = m_force;
    for (Voice& voice : voices) {
        for (Sample& sample : voice.samples) {
            if (!sample.convert)
                continue;
            options.keepStereo = sample.channels == 2;
            ConvertedSample converted;
            std::string error;
            if (!ConvertSample(sample.source, sample.path, options, 1.0, converted, error)) {
                ShowMessage("Write the voice list failed, " + sample.source + " cannot be converted to " + sample.path +
                                ": " + error,
                            platform::kBoxError);
                return false;
            }
            m_written.push_back(sample.path);
            sample.channels = converted.channels;
            sample.sampleRate = converted.rate;
            sample.dataSize = converted.dataSize;
        }
    }
    return true;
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
            if (sample.convert)
                entry.Set("source", sample.source);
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
                              std::to_string(files) + " WAV files; skipped " + std::to_string(m_skipped.size()) +
                              (m_setAside.empty() ? std::string()
                                                  : ", " + std::to_string(m_setAside.size()) + " layers set aside"));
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
    ReportNode setAside = ReportNode::Array();
    for (const auto& [path, reason] : m_setAside) {
        ReportNode& entry = setAside.Add(ReportNode::Object());
        entry.Set("path", path);
        entry.Set("reason", reason);
    }
    report.Set("setAside", std::move(setAside));
    if (!m_written.empty())
        report.Set("convertedFolder", m_convertFolder);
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
        if (!ReadSamples(kits::AudioFilesOf(folder), samples)) {
            ShowMessage("No WAV file of the folder could be used: " + folder, platform::kBoxError);
        } else {
            voices = GroupVoices(std::move(samples));
            if (voices.size() > static_cast<size_t>(kMaxVoices)) {
                for (size_t i = static_cast<size_t>(kMaxVoices); i < voices.size(); ++i) {
                    for (const Sample& sample : voices[i].samples) {
                        const std::string file = sample.convert ? sample.source : sample.path;
                        ShowMessage("Left out of the voice list, a voice list holds at most 528 voices: " + file,
                                    platform::kBoxWarning);
                        Skip(file, "a voice list holds at most 528 voices");
                    }
                }
                voices.resize(static_cast<size_t>(kMaxVoices));
            }
            NameVoices(voices);
            PlanConversions(voices, listOut);
            written = CheckOutputs(listOut, voices) && Convert(voices) && WriteList(folder, listOut, voices);
        }
    }
    // Nothing half-done stays behind: without a list its converted samples go.
    if (!written) {
        for (const std::string& path : m_written)
            platform::removeFile(path);
        std::error_code error;
        if (m_madeConvertFolder)
            std::filesystem::remove(m_convertFolder, error); // only when empty
    }
    report = Report(folder, listOut, voices, written);
    return written;
}
