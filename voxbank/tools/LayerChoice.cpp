#include "voxbank/tools/LayerChoice.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The layer that sounds at velocity, else the one whose range lies nearest.
size_t LayerAt(const std::vector<kits::Layer>& layers, int velocity)
{
    size_t best = 0;
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < layers.size(); ++i) {
        const int distance = velocity < layers[i].velLow    ? layers[i].velLow - velocity
                             : velocity > layers[i].velHigh ? velocity - layers[i].velHigh
                                                            : 0;
        if (distance < bestDistance)
            best = i, bestDistance = distance;
    }
    return best;
}

} // namespace

std::string RangeText(const kits::Layer& layer)
{
    return std::to_string(layer.velLow) + "-" + std::to_string(layer.velHigh);
}

LayerChoice ChooseLayers(const kits::Instrument& instrument)
{
    LayerChoice choice;
    std::vector<kits::Layer> layers;
    for (const kits::Layer& layer : instrument.layers) {
        // A second take of a range already held, or a later round-robin take.
        auto same = std::find_if(layers.begin(), layers.end(), [&](const kits::Layer& kept) {
            return kept.velLow == layer.velLow && kept.velHigh == layer.velHigh;
        });
        if (layer.alternative > 0 || same != layers.end())
            choice.setAside.emplace_back(layer, "a round-robin take of velocities " + RangeText(layer) +
                                                    "; a voice plays one take");
        else
            layers.push_back(layer);
    }
    if (layers.empty() && !choice.setAside.empty()) {
        layers.push_back(choice.setAside.front().first);
        choice.setAside.erase(choice.setAside.begin());
    }
    std::stable_sort(layers.begin(), layers.end(), [](const kits::Layer& a, const kits::Layer& b) {
        return a.velLow != b.velLow ? a.velLow < b.velLow : a.velHigh < b.velHigh;
    });
    if (layers.size() <= 1) {
        for (kits::Layer layer : layers) {
            layer.velLow = 0;
            layer.velHigh = 127;
            choice.chosen.push_back(layer);
        }
        return choice;
    }
    size_t soft = LayerAt(layers, kSoftVelocity);
    size_t hard = LayerAt(layers, kHardVelocity);
    if (soft == hard) {
        if (soft > 0)
            --soft;
        else
            ++hard;
    }
    for (size_t i = 0; i < layers.size(); ++i)
        if (i != soft && i != hard)
            choice.setAside.emplace_back(layers[i], "velocities " + RangeText(layers[i]) +
                                                        ": a voice holds two layers, "
                                                        "the ones at velocity 32 and 96");
    kits::Layer softLayer = layers[soft];
    kits::Layer hardLayer = layers[hard];
    softLayer.velLow = 0;
    softLayer.velHigh = kSplitVelocity - 1;
    hardLayer.velLow = kSplitVelocity;
    hardLayer.velHigh = 127;
    choice.chosen = {softLayer, hardLayer};
    return choice;
}
