// A kit as other programs describe it, before it becomes a voice list:
// instruments, each with its velocity layers. The readers of kit formats
// fill it; the importer decides what of it an instrument can hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kits {

struct Layer {
    std::string path; // the audio file, as the kit resolves it
    int velLow = 0;   // 0-127
    int velHigh = 127;
    double gain = 1.0; // linear, relative to the instrument
    int rootKey = 60;
    // What the kit asks for that a voice cannot carry, for the report.
    double detuneCents = 0;
    bool loops = false;
    // Round-robin position within layers of the same range; 0 for the first.
    int alternative = 0;
};

struct Instrument {
    std::string name;
    double gain = 1.0; // linear
    std::vector<Layer> layers;
};

struct Kit {
    std::string name;
    std::string kind; // "Hydrogen kit", "SFZ file", "audio folder"
    std::vector<Instrument> instruments;
    // Files the kit names that are not there, and other things left out
    // while reading: (what, why).
    std::vector<std::pair<std::string, std::string>> dropped;
    // Opcodes or elements read but not understood, each once with a count.
    std::vector<std::pair<std::string, int>> unknown;
};

// Each reader fills kit; false with error when the source cannot be read
// as a kit at all.
bool ReadHydrogenKit(const std::string& xmlPath, Kit& kit, std::string& error);
bool ReadSfzKit(const std::string& sfzPath, Kit& kit, std::string& error);
// A folder of audio files, grouped by the naming schemes of NamingScheme.h.
bool ReadAudioFolder(const std::string& folder, Kit& kit, std::string& error);
// Files grouped into sounds by their names: the layers and takes of one sound
// become one instrument, velocity ranges spread over its layers, softest
// first; in the order of each sound's first file.
std::vector<Instrument> GroupAudioFiles(const std::vector<std::string>& files);
// The audio files of a folder that the decoder may take, sorted by name.
std::vector<std::string> AudioFilesOf(const std::string& folder);

} // namespace kits
