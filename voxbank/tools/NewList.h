// Writes a voice list for a folder of audio files, ready to build and to
// edit: one voice per sound, where the layers of one sound (named as real
// kits name them) share a voice as its soft and hard layer; each sample's
// own rate and bits, volume 100 and the root key named in the file name
// (else 60). Files the build's WAV reader takes are listed where they are;
// others (FLAC, AIFF, 24-bit, float, above 48 kHz, stereo layers that share
// a voice) are converted into a folder beside the list. Files a build would
// refuse are left out, each with its reason.
#pragma once

#include "voxbank/common/ReportNode.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::wav {
class WavInfoReader;
}

class VoiceListMaker {
public:
    // Fills report with what was written and what was left out; true when
    // the list was written.
    bool Make(const std::string& folder, const std::string& listOut, ReportNode& report);
    // Replace an existing list and converted samples instead of refusing.
    void SetForce(bool force) { m_force = force; }

    struct Sample {
        std::string path;   // what the list names
        std::string source; // the file it comes from, when converted
        bool convert = false;
        std::string title; // file name without extension
        uint16_t channels = 0;
        uint16_t bits = 0;
        uint32_t sampleRate = 0;
        uint32_t dataSize = 0;
        int velLow = 0;
        int velHigh = 127;
        int volume = 100;
    };
    struct Voice {
        std::string name;
        int rootKey = 60;
        std::vector<Sample> samples;
    };

    // The parts a test looks at on their own.
    static std::string SafeName(const std::string& title);
    static int RootKeyOf(const std::string& title);
    static std::string ListLine(int key, const Sample& sample, int rootKey);

private:
    bool ReadSamples(const std::vector<std::string>& files, std::vector<Sample>& samples);
    bool ReadSample(platform::wav::WavInfoReader& reader, const std::string& path, Sample& sample);
    // keptNames: the file names of kept, lower case, each with the first kept
    // path of that name.
    bool Refuse(const Sample& sample, const std::unordered_map<std::string, std::string>& keptNames);
    void Skip(const std::string& path, const std::string& reason);
    std::vector<Voice> GroupVoices(std::vector<Sample> samples);
    void NameVoices(std::vector<Voice>& voices) const;
    void PlanConversions(std::vector<Voice>& voices, const std::string& listOut);
    bool CheckOutputs(const std::string& listOut, const std::vector<Voice>& voices) const;
    bool Convert(std::vector<Voice>& voices);
    bool WriteList(const std::string& folder, const std::string& listOut, const std::vector<Voice>& voices);
    ReportNode Report(const std::string& folder, const std::string& listOut, const std::vector<Voice>& voices,
                      bool written) const;

    std::vector<std::pair<std::string, std::string>> m_skipped;  // path, reason
    std::vector<std::pair<std::string, std::string>> m_setAside; // path, reason
    std::string m_convertFolder;
    bool m_madeConvertFolder = false;
    std::vector<std::string> m_written;
    size_t m_stereoHalves = 0;
    bool m_force = false;
};
