// How real kits name the velocity layers and round-robin takes of one
// sound: "Kick-Softest" ... "Kick-Hardest", "snare_pp" ... "snare_ff",
// "tom v1" ... "tom v5", "bd_01" ... "bd_05", "clap-soft"/"clap-hard",
// "hat_vel100", "ride-soft2", "crash RR2".
#pragma once

#include <string>

namespace kits {

struct LayerName {
    std::string base; // the sound's name without the layer and take
    // Loudness order within the sound: larger is harder; -1 when the name
    // says nothing about loudness.
    int rank = -1;
    // Words and dynamics share one scale; numbers have one of their own,
    // so a group mixes no numbered file with a named one.
    bool numbered = false;
    int take = 0;           // round-robin take, 0 for the first or only one
    bool takeNamed = false; // the name carries a take ("RR2")
};

LayerName ParseLayerName(const std::string& title);

// The rank a file with no layer word has beside named layers ("clap" next to
// "clap_hard"): in the middle of the scale.
constexpr int kPlainRank = 50;

} // namespace kits
