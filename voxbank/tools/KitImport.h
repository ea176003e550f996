// voxbank import: a Hydrogen kit, an SFZ file or a folder of audio files
// becomes instrument-ready WAVs and a voice list in one output folder, with a
// report of what was kept, merged, converted and dropped, and why.
#pragma once

#include "voxbank/common/ReportNode.h"
#include "voxbank/kits/Kit.h"
#include "voxbank/tools/SampleConverter.h"

#include <string>
#include <vector>

struct ImportOptions {
    bool force = false; // replace files of OUTDIR that this run did not write
    bool dither = true;
    bool keepStereo = false;
    uint32_t rate = 0;
    // Make the sound bank fit fitRoom bytes (the flash above the bank base
    // that fitConfigure describes): trim silent tails, then lower the rate
    // of the longest samples, then drop soft layers.
    bool fit = false;
    uint64_t fitRoom = 0;
    std::string fitConfigure;
    std::string fitError; // why there is no room to fit to
};

class KitImporter {
public:
    // Fills report; true when the list and every sample it names were written.
    bool Import(const std::string& source, const std::string& outDir, const ImportOptions& options, ReportNode& report);

private:
    struct PlannedSample {
        kits::Layer layer;
        std::string target;
        double wantedGain = 1.0;
        ConvertedSample converted;
        int volume = 100;
    };
    struct PlannedVoice {
        std::string name;
        std::string instrument;
        std::vector<PlannedSample> samples;
    };

    bool ReadKit(const std::string& source, kits::Kit& kit);
    void PlanVoices(const kits::Kit& kit, const std::string& outDir, const ImportOptions& options);
    bool CheckTargets(const std::string& listPath, const ImportOptions& options);
    bool ConvertSamples(const ImportOptions& options);
    bool Fit(const ImportOptions& options);
    uint64_t BankBytes() const;
    bool WriteSamples(const ImportOptions& options);
    bool WriteList(const std::string& listPath, const kits::Kit& kit, const ImportOptions& options);
    ReportNode Report(const kits::Kit& kit, const std::string& source, const std::string& listPath, bool written) const;
    void Drop(const std::string& what, const std::string& why);

    std::vector<PlannedVoice> m_voices;
    std::vector<std::pair<std::string, std::string>> m_merged;  // file, why
    std::vector<std::pair<std::string, std::string>> m_dropped; // what, why
    std::vector<std::string> m_notes;
    std::vector<std::string> m_fitSteps;
    std::vector<std::string> m_written;
};
