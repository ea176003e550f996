#include "voxbank/tools/KitImport.h"

#include "platform/FileSystem.h"
#include "platform/File.h"
#include "platform/MessageSink.h"
#include "platform/decode/AudioCodec.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/SampleMemory.h"
#include "voxbank/format/SoundBankFormat.h"
#include "voxbank/tools/LayerChoice.h"
#include "voxbank/tools/NewList.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>

namespace {

constexpr size_t kMaxVoices = 528;
constexpr int kUnityVolume = 100;
constexpr int kMaxVolume = 127;
constexpr size_t kMaxPath = soundbank_format::kSampleFilePathField - 1;

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::string text = error ? path : absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string Decibels(double gain)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", 20.0 * std::log10(std::max(gain, 1e-9)));
    return text;
}

} // namespace

void KitImporter::Drop(const std::string& what, const std::string& why)
{
    m_dropped.emplace_back(what, why);
    ShowMessage("Left out of the import, " + why + ": " + what, platform::kBoxWarning);
}

bool KitImporter::ReadKit(const std::string& source, kits::Kit& kit)
{
    std::string error;
    bool read = false;
    if (platform::isDirectory(source)) {
        const std::string xml = source + "/drumkit.xml";
        read = platform::isRegularFile(xml) ? kits::ReadHydrogenKit(xml, kit, error)
                                            : kits::ReadAudioFolder(source, kit, error);
        if (kit.name.empty())
            kit.name = FileNameOf(source);
    } else if (platform::isRegularFile(source)) {
        const std::string ext = ToLower(
            source.substr(source.find_last_of('.') == std::string::npos ? source.size() : source.find_last_of('.')));
        if (ext == ".xml")
            read = kits::ReadHydrogenKit(source, kit, error);
        else if (ext == ".sfz")
            read = kits::ReadSfzKit(source, kit, error);
        else
            error = "it is neither a Hydrogen kit (drumkit.xml or its folder), an SFZ file nor a folder";
        if (kit.name.empty())
            kit.name = kit.kind == "Hydrogen kit" ? FileNameOf(FolderOf(source).substr(0, FolderOf(source).size() - 1))
                                                  : FileTitleOf(source);
    } else {
        error = "it does not exist";
    }
    if (!read) {
        ShowMessage("Import failed, " + error + ": " + source, platform::kBoxError);
        return false;
    }
    for (const auto& [what, why] : kit.dropped)
        Drop(what, why);
    return true;
}

void KitImporter::PlanVoices(const kits::Kit& kit, const std::string& outDir, const ImportOptions& options)
{
    std::set<std::string> voiceNames, fileNames;
    for (const kits::Instrument& instrument : kit.instruments) {
        LayerChoice choice = ChooseLayers(instrument);
        for (const auto& [layer, why] : choice.setAside)
            m_merged.emplace_back(layer.path, instrument.name + ": " + why);
        if (choice.chosen.empty())
            continue;
        if (m_voices.size() == kMaxVoices) {
            for (const kits::Layer& layer : choice.chosen)
                Drop(layer.path, "a voice list holds at most 528 voices (" + instrument.name + ")");
            continue;
        }
        // A stereo sample kept as stereo fills both slots: the hard layer alone.
        if (options.keepStereo && choice.chosen.size() == 2) {
            platform::DecodedAudio header;
            uint64_t frames = 0;
            std::string error;
            if (platform::probeAudioFile(choice.chosen[1].path, header, frames, error) && header.channels == 2) {
                m_merged.emplace_back(choice.chosen[0].path,
                                      instrument.name + ": a stereo sample takes both slots (--stereo keep)");
                choice.chosen.erase(choice.chosen.begin());
                choice.chosen[0].velLow = 0;
            }
        }
        PlannedVoice voice;
        voice.instrument = instrument.name;
        std::string name = VoiceListMaker::SafeName(instrument.name);
        for (int n = 2; voiceNames.count(ToLower(name)); ++n) {
            const std::string suffix = "-" + std::to_string(n);
            name = VoiceListMaker::SafeName(instrument.name).substr(0, 32 - suffix.size()) + suffix;
        }
        voiceNames.insert(ToLower(name));
        voice.name = name;
        const std::string stem = SampleFileStem(instrument.name);
        for (size_t i = 0; i < choice.chosen.size(); ++i) {
            PlannedSample sample;
            sample.layer = choice.chosen[i];
            sample.wantedGain = instrument.gain * sample.layer.gain;
            std::string file = stem + (choice.chosen.size() == 2 ? (i == 0 ? "-soft" : "-hard") : "");
            std::string unique = file;
            for (int n = 2; fileNames.count(ToLower(unique)); ++n)
                unique = file + "-" + std::to_string(n);
            fileNames.insert(ToLower(unique));
            sample.target = outDir + "/" + unique + ".wav";
            if (sample.layer.loops)
                m_notes.push_back(sample.layer.path + ": its loop is not carried; a voice plays the sample once");
            if (std::fabs(sample.layer.detuneCents) >= 1.0)
                m_notes.push_back(sample.layer.path + ": a detune of " +
                                  std::to_string(static_cast<int>(std::lround(sample.layer.detuneCents))) +
                                  " cents is not carried; the root key holds whole semitones");
            voice.samples.push_back(std::move(sample));
        }
        m_voices.push_back(std::move(voice));
    }
}

bool KitImporter::CheckTargets(const std::string& listPath, const ImportOptions& options)
{
    std::vector<std::string> targets = {listPath};
    for (const PlannedVoice& voice : m_voices)
        for (const PlannedSample& sample : voice.samples)
            targets.push_back(sample.target);
    for (const std::string& target : targets) {
        if (target != listPath && target.size() + 2 > kMaxPath) {
            ShowMessage("Import failed, the sample path is longer than a build takes (" + std::to_string(kMaxPath - 2) +
                            " characters): " + target,
                        platform::kBoxError);
            ShowMessage("  choose an output folder with a shorter path", platform::kBoxPlain);
            return false;
        }
        if (!options.force && platform::pathExists(target)) {
            ShowMessage("Import failed, the output exists and this run did not write it: " + target,
                        platform::kBoxError);
            ShowMessage("  --force replaces it, or choose an empty output folder", platform::kBoxPlain);
            return false;
        }
    }
    return true;
}

bool KitImporter::ConvertSamples(const ImportOptions& options)
{
    ConvertOptions convert;
    convert.dither = options.dither;
    convert.keepStereo = options.keepStereo;
    convert.rate = options.rate;
    convert.overwrite = options.force;
    std::vector<PlannedVoice> kept;
    for (PlannedVoice& voice : m_voices) {
        std::vector<PlannedSample> samples;
        for (PlannedSample& sample : voice.samples) {
            // Voice volumes carry the kit's loudness up to the field's top;
            // past it the sample itself is made louder, as far as it can go
            // without clipping.
            const double wantedVolume = kUnityVolume * sample.wantedGain;
            sample.volume = static_cast<int>(std::lround(std::min(wantedVolume, double(kMaxVolume))));
            const double sampleGain = wantedVolume > kMaxVolume ? wantedVolume / kMaxVolume : 1.0;
            std::string error;
            const bool converted = ConvertInMemory(sample.layer.path, sample.target, convert, sampleGain,
                                                   sample.converted, error) &&
                                   (options.fit || WriteConverted(sample.converted, options.force, error));
            if (!options.fit) {
                sample.converted.words.clear();
                sample.converted.words.shrink_to_fit();
            }
            if (!converted) {
                Drop(sample.layer.path, error.find("exists") != std::string::npos
                                            ? "its output " + sample.target + ": " + error
                                            : "it cannot be converted: " + error);
                if (platform::pathExists(sample.target) && error.find("exists") != std::string::npos)
                    return false;
                continue;
            }
            if (!options.fit)
                m_written.push_back(sample.target);
            if (sample.converted.gain < sampleGain * 0.999)
                m_notes.push_back(sample.layer.path + ": " + Decibels(sampleGain / sample.converted.gain) +
                                  " quieter than the kit asks; louder would clip");
            samples.push_back(std::move(sample));
        }
        if (samples.empty())
            continue;
        // A lone remaining layer plays over the whole range.
        if (samples.size() == 1) {
            samples[0].layer.velLow = 0;
            samples[0].layer.velHigh = 127;
        }
        voice.samples = std::move(samples);
        kept.push_back(std::move(voice));
    }
    m_voices = std::move(kept);
    return true;
}

uint64_t KitImporter::BankBytes() const
{
    std::vector<sample_memory::Voice> voices;
    for (const PlannedVoice& voice : m_voices) {
        sample_memory::Voice& slots = voices.emplace_back();
        for (const PlannedSample& sample : voice.samples) {
            // A stereo line is two mono halves in the bank.
            const uint64_t frames = sample.converted.frames;
            if (sample.converted.channels == 2) {
                slots.push_back({sample.target + "_l", 16, frames});
                slots.push_back({sample.target + "_r", 16, frames});
            } else {
                slots.push_back({sample.target, 16, frames});
            }
        }
    }
    return sample_memory::SoundBankBytes(voices);
}

// Each step is taken only as far as the kit still does not fit, and said.
bool KitImporter::Fit(const ImportOptions& options)
{
    const uint64_t room = options.fitRoom;
    uint64_t need = BankBytes();
    const uint64_t before = need;
    auto bytes = [](uint64_t count) { return sample_memory::BytesText(count); };
    if (need <= room) {
        m_fitSteps.push_back("the kit fits as it is: " + bytes(need) + " of " + bytes(room));
        return true;
    }
    // 1. Silent tails, with a fade of 5 ms where each is cut.
    uint64_t trimmed = 0;
    for (PlannedVoice& voice : m_voices)
        for (PlannedSample& sample : voice.samples)
            trimmed += TrimSilentTail(sample.converted, sample.converted.rate / 200) * sample.converted.channels * 2;
    need = BankBytes();
    m_fitSteps.push_back("trimmed silent tails (below -60 dBFS, 5 ms fade): " + bytes(trimmed) + " less, " +
                         bytes(need) + " now");
    // 2. The longest samples at half their rate, each once, not below 11025 Hz.
    ConvertOptions convert;
    convert.dither = options.dither;
    convert.keepStereo = options.keepStereo;
    std::set<const PlannedSample*> lowered;
    while (need > room) {
        PlannedSample* longest = nullptr;
        for (PlannedVoice& voice : m_voices)
            for (PlannedSample& sample : voice.samples)
                if (sample.converted.rate / 2 >= 11025 && !lowered.count(&sample) &&
                    (!longest || sample.converted.dataSize > longest->converted.dataSize))
                    longest = &sample;
        if (!longest)
            break;
        lowered.insert(longest);
        const uint32_t from = longest->converted.rate;
        convert.rate = from / 2;
        ConvertedSample lower;
        std::string error;
        if (!ConvertInMemory(longest->layer.path, longest->target, convert, longest->converted.gain, lower, error))
            break;
        lower.gain = longest->converted.gain;
        TrimSilentTail(lower, lower.rate / 200);
        longest->converted = std::move(lower);
        const uint64_t now = BankBytes();
        m_fitSteps.push_back("lowered " + FileNameOf(longest->target) + " from " + std::to_string(from) + " to " +
                             std::to_string(convert.rate) + " Hz: " + bytes(need - now) + " less, " + bytes(now) +
                             " now");
        need = now;
    }
    // 3. Soft layers, the largest first; the hard layer then plays every velocity.
    while (need > room) {
        PlannedVoice* largest = nullptr;
        for (PlannedVoice& voice : m_voices)
            if (voice.samples.size() == 2 &&
                (!largest || voice.samples[0].converted.dataSize > largest->samples[0].converted.dataSize))
                largest = &voice;
        if (!largest)
            break;
        m_merged.emplace_back(largest->samples[0].layer.path, largest->instrument + ": dropped by --fit");
        largest->samples.erase(largest->samples.begin());
        largest->samples[0].layer.velLow = 0;
        const uint64_t now = BankBytes();
        m_fitSteps.push_back("dropped the soft layer of " + largest->name + ": " + bytes(need - now) + " less, " +
                             bytes(now) + " now");
        need = now;
    }
    if (need > room) {
        ShowMessage("Import failed, --fit cannot make the kit fit the sample memory (" + options.fitConfigure +
                        "): it needs " + bytes(need) + " after every step, the flash has " + bytes(room) +
                        " above the bank base",
                    platform::kBoxError);
        ShowMessage("  --rate with a lower rate, or fewer instruments, makes it smaller", platform::kBoxPlain);
        return false;
    }
    m_fitSteps.push_back("fits: " + bytes(need) + " of " + bytes(room) + " (was " + bytes(before) + ")");
    return true;
}

bool KitImporter::WriteSamples(const ImportOptions& options)
{
    for (PlannedVoice& voice : m_voices) {
        for (PlannedSample& sample : voice.samples) {
            std::string error;
            if (!WriteConverted(sample.converted, options.force, error)) {
                ShowMessage("Import failed, " + sample.target + ": " + error, platform::kBoxError);
                return false;
            }
            m_written.push_back(sample.target);
            sample.converted.words.clear();
            sample.converted.words.shrink_to_fit();
        }
    }
    return true;
}

bool KitImporter::WriteList(const std::string& listPath, const kits::Kit& kit, const ImportOptions& options)
{
    platform::BinaryFile file;
    if (!file.open(listPath, options.force ? platform::BinaryFile::Mode::CreateReadWrite
                                           : platform::BinaryFile::Mode::CreateNew)) {
        ShowMessage("Import failed, the voice list cannot be written: " + listPath, platform::kBoxError);
        return false;
    }
    std::string text = "; Voice list of the " + kit.kind + " " + kit.name + ", written by voxbank import.\n";
    for (const PlannedVoice& voice : m_voices) {
        text += "\n[" + voice.name + "]\n";
        int key = 1;
        for (const PlannedSample& sample : voice.samples) {
            VoiceListMaker::Sample line;
            line.path = sample.target;
            line.bits = 16;
            line.sampleRate = sample.converted.rate;
            line.channels = sample.converted.channels;
            line.dataSize = sample.converted.dataSize;
            line.velLow = sample.layer.velLow;
            line.velHigh = sample.layer.velHigh;
            line.volume = sample.volume;
            text += VoiceListMaker::ListLine(key++, line, sample.layer.rootKey) + "\n";
        }
    }
    if (!file.write(text.data(), text.size()) || !file.flush()) {
        file.close();
        platform::removeFile(listPath);
        ShowMessage("Import failed, writing the voice list failed: " + listPath, platform::kBoxError);
        return false;
    }
    m_written.push_back(listPath);
    return true;
}

ReportNode KitImporter::Report(const kits::Kit& kit, const std::string& source, const std::string& listPath,
                               bool written) const
{
    ReportNode voices = ReportNode::Array();
    size_t samples = 0, converted = 0;
    for (const PlannedVoice& voice : m_voices) {
        ReportNode& node = voices.Add(ReportNode::Object());
        node.Set("name", voice.name);
        node.Set("instrument", voice.instrument);
        ReportNode list = ReportNode::Array();
        for (const PlannedSample& sample : voice.samples) {
            const ConvertedSample& c = sample.converted;
            ++samples;
            ReportNode& entry = list.Add(ReportNode::Object());
            entry.Set("source", sample.layer.path);
            entry.Set("path", sample.target);
            entry.Set("from", c.sourceFormat + ", " + std::to_string(c.sourceRate) + " Hz, " +
                                  std::to_string(c.sourceChannels) +
                                  (c.sourceChannels == 1 ? " channel" : " channels"));
            std::string steps;
            if (c.mixedDown)
                steps += "mixed down to mono; ";
            if (c.resampled)
                steps += "resampled to " + std::to_string(c.rate) + " Hz; ";
            if (c.gain != 1.0)
                steps += "gain " + Decibels(c.gain) + "; ";
            steps += c.dithered ? "16-bit with dither" : "16-bit exact";
            converted += c.dithered || c.resampled || c.mixedDown || c.gain != 1.0;
            entry.Set("conversion", steps);
            entry.Set("velLow", sample.layer.velLow);
            entry.Set("velHigh", sample.layer.velHigh);
            entry.Set("volume", sample.volume);
            entry.Set("rootKey", sample.layer.rootKey);
        }
        node.Set("samples", std::move(list));
    }
    auto pairs = [](const std::vector<std::pair<std::string, std::string>>& items, const char* first) {
        ReportNode array = ReportNode::Array();
        for (const auto& [what, why] : items) {
            ReportNode& entry = array.Add(ReportNode::Object());
            entry.Set(first, what);
            entry.Set("reason", why);
        }
        return array;
    };
    ReportNode unknown = ReportNode::Array();
    for (const auto& [name, count] : kit.unknown) {
        ReportNode& entry = unknown.Add(ReportNode::Object());
        entry.Set("name", name);
        entry.Set("count", count);
    }
    ReportNode notes = ReportNode::Array();
    for (const std::string& note : m_notes)
        notes.Add(ReportNode::Text(note));
    ReportNode report = ReportNode::Object();
    report.Set("summary", (written ? "wrote " + listPath : std::string("wrote no list")) + ": " +
                              std::to_string(m_voices.size()) + " voices, " + std::to_string(samples) +
                              " samples from " + std::to_string(kit.instruments.size()) + " instruments; " +
                              std::to_string(m_merged.size()) + " layers set aside, " +
                              std::to_string(m_dropped.size()) + " files dropped");
    report.Set("source", source);
    report.Set("kind", kit.kind);
    report.Set("kit", kit.name);
    report.Set("list", listPath);
    report.Set("written", ReportNode::Bool(written));
    report.Set("voiceCount", static_cast<int64_t>(m_voices.size()));
    report.Set("sampleCount", static_cast<int64_t>(samples));
    report.Set("convertedCount", static_cast<int64_t>(converted));
    report.Set("voices", std::move(voices));
    report.Set("setAside", pairs(m_merged, "path"));
    report.Set("dropped", pairs(m_dropped, "path"));
    report.Set("unknownOpcodes", std::move(unknown));
    report.Set("notes", std::move(notes));
    ReportNode fit = ReportNode::Array();
    for (const std::string& step : m_fitSteps)
        fit.Add(ReportNode::Text(step));
    report.Set("fit", std::move(fit));
    return report;
}

bool KitImporter::Import(const std::string& sourceArg, const std::string& outDirArg, const ImportOptions& options,
                         ReportNode& report)
{
    const std::string source = AbsolutePath(sourceArg);
    const std::string outDir = AbsolutePath(outDirArg);
    kits::Kit kit;
    bool written = false;
    std::string listPath;
    if (options.fit && !options.fitError.empty()) {
        ShowMessage("Import failed, " + options.fitError, platform::kBoxError);
    } else if (ReadKit(source, kit)) {
        std::error_code error;
        std::filesystem::create_directories(outDir, error);
        listPath = outDir + "/" + SampleFileStem(kit.name) + ".lst";
        if (!platform::isDirectory(outDir)) {
            ShowMessage("Import failed, the output folder cannot be made: " + outDir, platform::kBoxError);
        } else if (kit.instruments.empty()) {
            ShowMessage("Import failed, the kit has no sample that could be found: " + source, platform::kBoxError);
        } else {
            PlanVoices(kit, outDir, options);
            if (CheckTargets(listPath, options) && ConvertSamples(options)) {
                if (m_voices.empty())
                    ShowMessage("Import failed, no sample of the kit could be converted: " + source,
                                platform::kBoxError);
                else if (!options.fit || (Fit(options) && WriteSamples(options)))
                    written = WriteList(listPath, kit, options);
            }
        }
    }
    // Nothing half-done stays behind: without a list the samples are removed.
    if (!written)
        for (const std::string& path : m_written)
            platform::removeFile(path);
    report = Report(kit, source, listPath, written);
    return written;
}
