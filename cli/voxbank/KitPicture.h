// A picture of a kit: one row per voice with its note, name, each slot's
// velocity range and a thumbnail of its sample, in one column per drum set
// of 88 notes, under a bar of the sample memory the sound bank takes.
#pragma once

#include "platform/draw/Draw.h"
#include "voxbank.h"

#include <string>

namespace kit_picture {

constexpr int kThumbnailWidth = 160; // columns asked of voxbankReadKit
constexpr int kRowHeight = 20;
constexpr int kVoicesPerColumn = 88;

platform::Raster Draw(const VoxbankKit& kit, const std::string& title);

// Reads datFile and writes its picture to pngPath; false with error.
bool Render(const std::string& datFile, const std::string& pngPath, std::string& error);

} // namespace kit_picture
