// Hydrogen's drumkit.xml: instruments with a volume and a gain, and their
// layers (directly, or inside instrument components) with a velocity range
// of 0 to 1, a gain and a pitch in semitones. Older kits name one file per
// instrument.
#include "voxbank/kits/Kit.h"
#include "voxbank/kits/Xml.h"

#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace kits {

namespace {

double NumberOr(const std::string& text, double fallback)
{
    if (text.empty())
        return fallback;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(value) ? value : fallback;
}

int Velocity(double fraction) { return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 127.0)); }

std::string FolderOfFile(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Layers of an instrument in either layout.
std::vector<const XmlElement*> LayersOf(const XmlElement& instrument)
{
    std::vector<const XmlElement*> layers = instrument.childrenNamed("layer");
    for (const XmlElement* component : instrument.childrenNamed("instrumentComponent"))
        for (const XmlElement* layer : component->childrenNamed("layer"))
            layers.push_back(layer);
    return layers;
}

} // namespace

bool ReadHydrogenKit(const std::string& xmlPath, Kit& kit, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!platform::readWholeFile(xmlPath, bytes)) {
        error = "cannot read " + xmlPath;
        return false;
    }
    std::unique_ptr<XmlElement> root = ParseXml(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
    if (!root) {
        error = xmlPath + " is not readable XML: " + error;
        return false;
    }
    if (root->name != "drumkit_info") {
        error = xmlPath + " is no Hydrogen kit (its root element is <" + root->name + ">)";
        return false;
    }
    kit.kind = "Hydrogen kit";
    kit.name = root->childText("name");
    const std::string folder = FolderOfFile(xmlPath);
    const XmlElement* list = root->child("instrumentList");
    if (!list) {
        error = xmlPath + " has no <instrumentList>";
        return false;
    }
    // A missing file is named once, with every instrument that wants it.
    std::map<std::string, std::vector<std::string>> missing;
    for (const XmlElement* element : list->childrenNamed("instrument")) {
        Instrument instrument;
        instrument.name = element->childText("name", "instrument " + element->childText("id"));
        instrument.gain = std::max(0.0, NumberOr(element->childText("volume"), 1.0)) *
                          std::max(0.0, NumberOr(element->childText("gain"), 1.0));
        std::vector<const XmlElement*> layers = LayersOf(*element);
        std::vector<std::pair<std::string, const XmlElement*>> files;
        for (const XmlElement* layer : layers)
            files.emplace_back(layer->childText("filename"), layer);
        if (layers.empty() && !element->childText("filename").empty())
            files.emplace_back(element->childText("filename"), nullptr);
        for (const auto& [name, layer] : files) {
            if (name.empty())
                continue;
            Layer out;
            out.path = name[0] == '/' ? name : folder + "/" + name;
            if (layer) {
                out.velLow = Velocity(NumberOr(layer->childText("min"), 0.0));
                out.velHigh = Velocity(NumberOr(layer->childText("max"), 1.0));
                out.gain = std::max(0.0, NumberOr(layer->childText("gain"), 1.0));
                const double pitch = NumberOr(layer->childText("pitch"), 0.0);
                out.rootKey = 60 - static_cast<int>(std::lround(pitch));
                out.detuneCents = (pitch - std::round(pitch)) * 100.0;
            }
            if (!platform::isRegularFile(out.path)) {
                missing[out.path].push_back(instrument.name);
                continue;
            }
            instrument.layers.push_back(out);
        }
        // Kits keep empty instrument slots; they are no loss.
        if (instrument.layers.empty())
            continue;
        kit.instruments.push_back(std::move(instrument));
    }
    for (const auto& [path, users] : missing) {
        std::string names;
        for (const std::string& name : users)
            names += (names.empty() ? "" : ", ") + name;
        kit.dropped.emplace_back(path, "the kit names it for " + names + ", but it is not there");
    }
    return true;
}

} // namespace kits
