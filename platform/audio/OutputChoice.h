// Reading an output choice: "alsa", "alsa:NAME", "null", "null:SPEED",
// "wav:PATH", "wav:PATH@SPEED".
#pragma once

#include "platform/WaveOut.h"

#include <memory>
#include <string>

namespace platform {

// The output a choice names; null with error when it names none.
std::shared_ptr<WaveOutBackend> makeWaveOutBackend(const std::string& choice, std::string& error);

} // namespace platform
