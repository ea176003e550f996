#include "voxbank/builder/Ini.h"
#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/tools/SplitStereo.h"

#include "platform/FileSystem.h"
#include "platform/MessageSink.h"

namespace {

constexpr size_t kMaxVoiceName = sizeof(VoiceEntry::szVoiceName) - 1;
constexpr size_t kMaxPath = sizeof(SampleSlot::szPath) - 1;
constexpr size_t kListFields = 11;

void Notice(const std::string& text) { ShowMessage(text, platform::kBoxInformation); }

// A voice name later names files in the work folder, so it must not be able
// to point anywhere else. A zero byte would end it early in the voice table,
// where it could read as empty or as another voice's name.
bool IsSafeVoiceName(const std::string& name)
{
    return !name.empty() && !HasSeparator(name) && name != "." && name != ".." &&
           name.find('\0') == std::string::npos;
}

bool IsRepeatedName(const std::vector<std::string>& names, size_t index)
{
    for (size_t i = 0; i < index; ++i)
        if (EqualsNoCase(names[i], names[index]))
            return true;
    return false;
}

// Fields 1 to 10 of a list line.
void ReadNumbers(const std::vector<std::string>& fields, SampleSlot& slot)
{
    slot.nBits = static_cast<int32_t>(StrToUInt(fields[0].c_str()));
    slot.nSampleRate = static_cast<int32_t>(StrToUInt(fields[1].c_str()));
    slot.nChannels = static_cast<int32_t>(StrToUInt(fields[2].c_str()));
    slot.nVolume = static_cast<int32_t>(StrToUInt(fields[3].c_str()));
    slot.nVelLow = static_cast<int32_t>(StrToUInt(fields[4].c_str()));
    slot.nVelHi = static_cast<int32_t>(StrToUInt(fields[5].c_str()));
    slot.nRootKey = static_cast<int32_t>(StrToUInt(fields[6].c_str()));
    slot.dwPitchFraction = StrToUInt(fields[7].c_str());
    slot.dwSamplePeriod = StrToUInt(fields[8].c_str());
    slot.dwDataSize = StrToUInt(fields[9].c_str());
}

} // namespace

int CMakeUserVoice::ReadLstFile(std::string lstFile)
{
    CIni ini(lstFile);
    std::vector<std::string> sections;
    ini.GetSectionNames(sections);
    if (sections.empty()) {
        Notice("Not find valid instrument in voice list.");
        return 0;
    }
    if (sections.size() > static_cast<size_t>(kMaxVoices)) {
        Notice("The number of user voice is out of range.");
        return 0;
    }
    for (size_t v = 0; v < sections.size(); ++v) {
        const std::string& name = sections[v];
        if (!IsSafeVoiceName(name)) {
            Notice("Invalid voice name: " + name);
            return 0;
        }
        if (name.size() > kMaxVoiceName) {
            Notice("The voice name is too long: " + name);
            return 0;
        }
        // Sections are looked up by name without regard to case, and each
        // voice gets an instrument file named after it, so a repeated name
        // would quietly give one voice the other's samples.
        if (IsRepeatedName(sections, v)) {
            Notice("The voice name is used twice: " + name);
            return 0;
        }
        VoiceEntry& entry = VoiceTable[v];
        ++m_nTotalVoiceNo;
        CopyText(entry.szVoiceName, name);

        std::vector<std::string> entries;
        ini.GetSection(name, entries);
        int cursor = 0;
        for (size_t k = 1; k <= entries.size(); ++k) {
            std::vector<std::string> fields;
            const std::string value = ini.GetValue(name, std::to_string(k));
            SplitByComma(value.c_str(), fields);
            // A zero byte would end the value early and cut its path to another file's.
            if (fields.size() != kListFields || value.find('\0') != std::string::npos) {
                Notice("Invalid temp list file format.");
                return 0;
            }
            // The numbers go into the slot before the line is judged, so a
            // refused line leaves them there (without a path or a count); a
            // voice already full has no slot for them.
            if (cursor < kSlotsPerVoice)
                ReadNumbers(fields, entry.Slots[cursor]);
            const uint32_t channels = StrToUInt(fields[2].c_str());
            if (channels != 1 && channels != 2) {
                ShowMessage("Nonsupport channels", platform::kBoxError);
                return 0;
            }
            // A stereo sample takes both slots of its voice.
            if (cursor + static_cast<int>(channels) > kSlotsPerVoice) {
                Notice("Too many samples in voice: " + name);
                return 0;
            }
            const std::string path = Trim(fields[10]);
            if (path.empty()) {
                Notice("Missing sample path in voice: " + name);
                return 0;
            }
            // The halves of a stereo file have two more characters.
            if (path.size() + (channels == 2 ? 2 : 0) > kMaxPath) {
                Notice("The sample path is too long: " + path);
                return 0;
            }

            SampleSlot& slot = entry.Slots[cursor];
            if (channels == 2) {
                if (!SplitStereoWavFile(path.c_str())) {
                    ShowMessage("Split stereo sample file failed: " + path, platform::kBoxError);
                    return 0;
                }
                CopyText(slot.szPath, StereoHalfPath(path, false));
                CopyText(entry.Slots[cursor + 1].szPath, StereoHalfPath(path, true));
                m_nTotalSampleNo += 2;
                cursor += 2;
            } else {
                CopyText(slot.szPath, path);
                m_nTotalSampleNo += 1;
                cursor += 1;
            }
        }
    }
    return 1;
}

int CMakeUserVoice::GetAllSampleInfos()
{
    for (int v = 0; v < m_nTotalVoiceNo && v < kMaxVoices; ++v) {
        for (SampleSlot& slot : VoiceTable[static_cast<size_t>(v)].Slots) {
            if (slot.szPath[0] == 0)
                break; // slot 1 is used only together with slot 0
            const std::string path = TextOf(slot.szPath);
            if (!platform::pathExists(path)) {
                ShowMessage("The sample file is not exist: " + path, platform::kBoxError);
                return 0;
            }
            // A file the reader refuses stops the build: the slot would
            // otherwise describe whatever file the reader held before.
            if (!m_WavePlay.Open(path, 0))
                return 0;
            WAVEFORMATEX format{};
            m_WavePlay.GetWaveFormatEx(format);
            // The sound bank stores one channel per slot; a stereo file named
            // on a mono line would be played as interleaved noise.
            if (format.nChannels != 1) {
                ShowMessage("The sample must be a mono wav file: " + path, platform::kBoxError);
                return 0;
            }
            slot.nChannels = format.nChannels;
            slot.nSampleRate = static_cast<int32_t>(format.nSamplesPerSec);
            slot.nBits = format.wBitsPerSample;
            slot.dwDataSize = static_cast<uint32_t>(m_WavePlay.GetDataSize());
            m_WavePlay.GetCTuneFTune(slot.nCoarseTune, slot.nFineTune);
        }
    }
    return 1;
}
