// A picture of a WAV file as audio editors draw one: positive samples up,
// each chosen channel a lane of its own over the whole height, a band from
// the smallest to the largest sample of each column with the RMS band
// inside it, and a time axis with labels. The live view draws otherwise.
#pragma once

#include "samplescope.h"

#include <string>

SamplescopeRenderOptions DefaultEditorPictureOptions();

// 1 on success; 0 after a message (unreadable file, bad options, PNG error).
int RenderEditorPicture(const std::string& wavPath, const std::string& pngPath,
                        const SamplescopeRenderOptions& options);
