#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

bool endsWithExtension(const char* name, const std::string& ext)
{
    size_t length = std::char_traits<char>::length(name);
    if (length < ext.size() + 1)
        return false;
    const char* dot = name + length - ext.size() - 1;
    return *dot == '.' && strcasecmp(dot + 1, ext.c_str()) == 0;
}

// Deletes the entries of an open folder, relative to its descriptor, so that
// a link swapped in during the walk cannot lead it elsewhere.
bool deleteContents(int folderFd)
{
    DIR* folder = fdopendir(folderFd);
    if (!folder) {
        ::close(folderFd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info{};
        if (fstatat(dirfd(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            int child = openat(dirfd(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !deleteContents(child) || unlinkat(dirfd(folder), name.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (unlinkat(dirfd(folder), name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    closedir(folder);
    return ok;
}

} // namespace

bool pathExists(const std::string& path)
{
    struct stat info{};
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat info{};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat info{};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool createFolder(const std::string& path) { return !path.empty() && mkdir(path.c_str(), 0755) == 0; }

bool removeFile(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

bool renamePath(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool deleteFolderRecursive(const std::string& path)
{
    std::string folder = withoutTrailingSeparators(path);
    if (folder.empty())
        return false;
    struct stat info{};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = deleteContents(fd);
    return rmdir(folder.c_str()) == 0 && ok;
}

std::vector<std::string> listFilesWithExtension(const std::string& folder, const std::string& ext)
{
    std::vector<std::string> names;
    std::string base = folder;
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += '/';
    DIR* dir = opendir(base.empty() ? "." : base.c_str());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || !endsWithExtension(entry->d_name, ext))
            continue;
        struct stat info{};
        if (fstatat(dirfd(dir), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (auto& name : names)
        name = base + name;
    return names;
}

bool isSameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string canonicalPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

} // namespace platform
