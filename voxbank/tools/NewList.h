// Writes a voice list for a folder of WAV files, ready to build and to edit:
// one voice per file, a soft/hard pair of mono files in one voice with split
// velocity ranges, a stereo file on a stereo line, each sample's own rate and
// bits, volume 100 and the root key named in the file name (else 60).
// Files a build would refuse are left out, each with its reason.
#pragma once

#include "voxbank/common/ReportNode.h"

#include <cstdint>
#include <string>
#include <vector>

class VoiceListMaker {
public:
    // Fills report with what was written and what was left out; true when
    // the list was written.
    bool Make(const std::string& folder, const std::string& listOut, ReportNode& report);
    // Replace an existing list and converted samples instead of refusing.
    void SetForce(bool force) { m_force = force; }

    struct Sample {
        std::string path;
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
    void Skip(const std::string& path, const std::string& reason);
    std::vector<Voice> GroupVoices(std::vector<Sample> samples) const;
    void NameVoices(std::vector<Voice>& voices) const;
    bool WriteList(const std::string& folder, const std::string& listOut, const std::vector<Voice>& voices);
    ReportNode Report(const std::string& folder, const std::string& listOut, const std::vector<Voice>& voices,
                      bool written) const;

    std::vector<std::pair<std::string, std::string>> m_skipped; // path, reason
    size_t m_stereoHalves = 0;
    bool m_force = false;
};
