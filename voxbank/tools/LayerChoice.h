// Which of a sound's velocity layers a voice's two slots hold. Of N layers
// (round-robin takes set aside) the soft slot takes the layer that sounds at
// velocity 32 and the hard slot the one at 96, the middles of the soft and the
// hard half; where one layer sounds at both, its neighbour joins it. The two
// then split the range at 64.
#pragma once

#include "voxbank/kits/Kit.h"

#include <string>
#include <utility>
#include <vector>

struct LayerChoice {
    std::vector<kits::Layer> chosen;                           // soft first; one when the sound has one layer
    std::vector<std::pair<kits::Layer, std::string>> setAside; // with why
};

constexpr int kSoftVelocity = 32;
constexpr int kHardVelocity = 96;
constexpr int kSplitVelocity = 64;

LayerChoice ChooseLayers(const kits::Instrument& instrument);

// A range as the report writes it: "0-41".
std::string RangeText(const kits::Layer& layer);
