// Opening a user-voice data file into a voice table: the voices and slots
// out of its records, and one WAV file per sample, out of its sound bank, in
// the folder Samples of the application folder.
#pragma once

#include "voxbank/common/VoiceTable.h"
#include "voxbank/reader/DecompVoiceBin.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class DataFileOpener {
public:
    // The counts are set as soon as the file gives them, also when a later
    // step refuses it.
    DataFileOpener(Voices& voices, int32_t& voiceCount, int32_t& sampleCount, CDecompVoiceBin& decomposer)
        : m_voices(voices), m_voiceCount(voiceCount), m_sampleCount(sampleCount), m_decomposer(decomposer)
    {
    }

    int Open(const std::string& datFile);

    // The name the decomposer's wave file "D_P<program>B<bank>_<key>_<note>_<split>"
    // gets: the file name its slot had when the data file was built.
    std::string GetNewSampleName(const std::string& name, int& voiceIndex, int& slotIndex);
    // The rate, tuning and loop facts of the slot into the decomposer's wave file.
    // shownPath, when given, is the path the messages name.
    int ModifyNewSampleInfo(const std::string& path, int voiceIndex, int slotIndex, const std::string& shownPath = {});
    // 8-bit sample data as WAV keeps it: offset by 128.
    // Gives 8-bit samples the offset WAV wants; false when the file could
    // not be read or written.
    static bool RestoreWav(const std::string& path);

private:
    // Open with the application folder's lock held.
    int OpenLocked(const std::string& datFile);
    // The samples are built in stagingFolder; messages name samplesFolder.
    int DecomposeIntoSamples(const std::string& bankPath, const std::string& stagingFolder,
                             const std::string& samplesFolder);
    int NameSampleFiles(const std::string& stagingFolder, const std::string& samplesFolder,
                        std::map<std::string, std::string>& renamed);
    int PointSlotsAtTheirFiles(const std::string& samplesFolder, const std::vector<std::pair<int, int>>& namedSlots,
                               const std::map<std::string, std::string>& renamed);

    Voices& m_voices;
    int32_t& m_voiceCount;
    int32_t& m_sampleCount;
    CDecompVoiceBin& m_decomposer;
};
