#include "voxbank/common/WorkFolder.h"

#include "voxbank/common/Utilities.h"

namespace soundbank {

std::string WorkFolder() { return GetModuleFolder() + kWorkFolderName; }

std::string WorkFile(const char* name) { return WorkFolder() + "/" + name; }

std::string LockFile() { return GetModuleFolder() + kLockFileName; }

} // namespace soundbank
