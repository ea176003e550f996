#include "voxbank/soundbank/WorkFolder.h"

#include "voxbank/common/Utilities.h"

namespace soundbank {

ReadResult ReadWhole(const std::string& path, std::vector<uint8_t>& bytes)
{
    return platform::readWholeFileChecked(path, bytes);
}

std::string WorkFolder() { return GetModuleFolder() + kWorkFolderName; }

std::string WorkFile(const char* name) { return WorkFolder() + "/" + name; }

std::string LockFile() { return GetModuleFolder() + kLockFileName; }

} // namespace soundbank
