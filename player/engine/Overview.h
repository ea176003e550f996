// A picture of a whole WAV file in the view's colours, saved as PNG.
#pragma once

#include <string>

// 1 on success; 0 after a message (unreadable file, bad size, PNG error).
int RenderWaveFile(const std::string& wavPath, const std::string& pngPath, int width, int height);
