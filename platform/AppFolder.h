// Where the running program lives. The application folder holds every
// working file of the libraries; it is fixed once per process.
#pragma once

#include <string>

namespace platform {

// Full path of the running executable (/proc/self/exe).
std::string executablePath();

// The executable's file name without folder and extension: the caption of
// the player's message boxes.
std::string applicationName();

// The application folder with a trailing '/': VOXBANK_APP_FOLDER when set,
// else the folder of the executable. Fixed on first use.
const std::string& applicationFolder();

// Fixes the application folder before first use; false when already fixed.
bool setApplicationFolder(const std::string& folder);

} // namespace platform
