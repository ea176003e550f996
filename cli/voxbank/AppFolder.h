// Where the voxbank host keeps its application folder. A build run from its
// build folder keeps the library's default (the executable's folder); an
// installed host must not write beside /usr/bin, so it uses a per-user
// folder seeded from the install's share/voxbank/.
#pragma once

#include <string>

namespace cli {

struct AppFolderChoice {
    std::string folder; // with a trailing '/'
    std::string origin; // how it was chosen, for hints
};

// --app-folder (non-empty optionFolder), then $VOXBANK_APP_FOLDER, then the
// per-user folder when the executable is installed, else the executable's
// folder. The per-user folder is seeded while it has no Flash database; a
// failure there is printed as a warning and the folder is still used.
AppFolderChoice ChooseAppFolder(const std::string& optionFolder);

// The install's data folder beside an installed executable, or empty when
// the executable does not lie in an install.
std::string InstalledDataFolder();

} // namespace cli
