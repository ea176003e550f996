#include "platform/AppFolder.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::string withTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string folderOf(const std::string& path)
{
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

struct Folder {
    std::mutex mutex;
    bool fixed = false;
    std::string value;
};

Folder& state()
{
    static Folder folder;
    return folder;
}

} // namespace

std::string executablePath()
{
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string applicationName()
{
    std::string path = executablePath();
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

const std::string& applicationFolder()
{
    Folder& folder = state();
    std::lock_guard lock(folder.mutex);
    if (!folder.fixed) {
        const char* overridden = std::getenv("VOXBANK_APP_FOLDER");
        folder.value = (overridden && *overridden) ? withTrailingSlash(overridden) : folderOf(executablePath());
        folder.fixed = true;
    }
    return folder.value;
}

bool setApplicationFolder(const std::string& value)
{
    Folder& folder = state();
    std::lock_guard lock(folder.mutex);
    if (folder.fixed || value.empty())
        return false;
    folder.value = withTrailingSlash(value);
    folder.fixed = true;
    return true;
}

} // namespace platform
