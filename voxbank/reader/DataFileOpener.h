// Opening a user-voice data file into a voice table: the voices and slots
// out of its records, and one WAV file per sample, out of its sound bank, in
// the folder Samples of the application folder.
#pragma once

#include "voxbank/common/VoiceTable.h"
#include "voxbank/reader/DecompVoiceBin.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class BackgroundTask;
class BinaryFile;
class MappedFile;
} // namespace platform

struct OpenPairPaths;

// The two counts of a voice table.
struct VoiceCounts {
    int32_t voices = 0;
    int32_t samples = 0;
};

class DataFileOpener {
public:
    // Opens into voices, whose counts before the open are counts, with
    // decomposer taking the sound bank apart.
    DataFileOpener(Voices& voices, CDecompVoiceBin& decomposer, VoiceCounts counts = {})
        : m_voices(voices), m_counts(counts), m_decomposer(decomposer)
    {}

    // The counts of the table: the file's as soon as it gives them, also
    // when a later step refuses it.
    const VoiceCounts& Counts() const { return m_counts; }

    // The data file is mapped, not read: only the parts its section header
    // names are touched.
    int Open(const std::string& datFile);
    // The same on a data file's bytes in memory; shownPath is the name the
    // messages give it.
    int Open(std::span<const uint8_t> file, const std::string& shownPath);

    // The name the decomposer's wave file "D_P<program>B<bank>_<key>_<note>_<split>"
    // gets: the file name its slot had when the data file was built.
    std::string GetNewSampleName(const std::string& name, int& voiceIndex, int& slotIndex);
    // The open writes each WAV file with its slot's values at once; this
    // does the same to a decomposer's file on disk: the rate, tuning and
    // loop facts of the slot. shownPath, when given, is the path the
    // messages name.
    int ModifyNewSampleInfo(const std::string& path, int voiceIndex, int slotIndex, const std::string& shownPath = {});

private:
    struct BankCopy;
    struct NamingPlan;
    struct PlacedWave;

    // Takes the application folder's lock for open.
    template <typename Call>
    int Locked(Call open);
    int OpenLocked(std::span<const uint8_t> file, const std::string& shownPath);
    // From the sound bank on: the samples are built in a staging folder
    // while bankWrite copies the bank into SoundBank.bin.
    int OpenSoundBank(std::span<const uint8_t> bank, const OpenPairPaths& pair,
                      const std::vector<std::pair<int, int>>& namedSlots, platform::BackgroundTask& bankWrite,
                      BankCopy& bankCopy);
    // Voice and slot of a decomposer's file name; false when it names none.
    bool MatchSampleName(const std::string& name, int& voiceIndex, int& slotIndex) const;
    // What the renaming of the decomposer's files would do, worked out
    // without touching them; false (with the messages held) where it would
    // stop.
    bool PlanSampleNames(const std::string& stagingFolder, const std::string& samplesFolder, NamingPlan& plan);
    // The decomposer's files as it would leave them; their names in the
    // order of a listing of the folder.
    static std::vector<std::string> PlanDecomposerFolder(const std::vector<WaveJob>& jobs, NamingPlan& plan);
    // Moves wave to newName in the plan, with the slot's values; false when
    // an earlier rename replaced it.
    static bool RenameInPlan(const std::vector<WaveJob>& jobs, const std::string& wave, const std::string& newName,
                             const SampleSlot& slot, NamingPlan& plan);
    // The WAV files to write, in the order the decomposition made them.
    std::vector<PlacedWave> WavesInStepOrder(bool named, NamingPlan& naming) const;
    // Writes the WAV files; false with the first failure in the
    // decomposition's order.
    // Threads that run out of files help with the sound bank.
    bool WriteWaves(const std::vector<PlacedWave>& waves, const std::string& folder, BankCopy& bankCopy,
                    CDecompVoiceBin::StepFailure& failure);
    // Writes the normalised words into the sound bank file, up to the
    // first failure in that order.
    bool PatchSoundBank(platform::BinaryFile& bankFile, bool failedBefore, CDecompVoiceBin::StepFailure& failure);
    int PointSlotsAtTheirFiles(const std::string& samplesFolder, const std::vector<std::pair<int, int>>& namedSlots,
                               const std::map<std::string, std::string>& renamed);

    Voices& m_voices;
    VoiceCounts m_counts;
    CDecompVoiceBin& m_decomposer;
    // The mapping an open by path reads, and whether it was found cut
    // before the new files were put in place.
    const platform::MappedFile* m_source = nullptr;
    bool m_sourceCut = false;
};
