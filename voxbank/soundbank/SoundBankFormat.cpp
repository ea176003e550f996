#include "voxbank/soundbank/SoundBankFormat.h"

#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"

#include <stdexcept>
#include <new>

namespace soundbank {

ReadResult ReadWhole(const std::string& path, std::vector<uint8_t>& bytes)
{
    return platform::readWholeFileChecked(path, bytes);
}

std::string WorkFolder() { return GetModuleFolder() + kWorkFolderName; }

std::string WorkFile(const char* name) { return WorkFolder() + "/" + name; }

std::string FolderOf(const std::string& path)
{
    size_t separator = LastSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}



} // namespace soundbank
