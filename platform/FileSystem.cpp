#include "platform/FileSystem.h"

#include "platform/FaultInjection.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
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

struct FolderIdentity {
    dev_t device;
    ino_t inode;
};

bool sameFolder(int fd, const FolderIdentity& expected)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == expected.device &&
           info.st_ino == expected.inode;
}

// One open folder of the walk: its stream and the descriptor the stream owns.
class OpenFolder {
public:
    explicit OpenFolder(int fd) { adopt(fd); }
    ~OpenFolder()
    {
        if (m_stream)
            closedir(m_stream);
    }
    // Closes the folder held and takes fd over (closed at once when it is
    // no folder).
    void adopt(int fd)
    {
        if (m_stream)
            closedir(m_stream);
        m_stream = fd >= 0 ? fdopendir(fd) : nullptr;
        if (fd >= 0 && !m_stream)
            ::close(fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    bool isOpen() const { return m_stream != nullptr; }
    int fd() const { return dirfd(m_stream); }
    // The next entry but "." and ".."; null at the end.
    const char* next()
    {
        while (dirent* entry = readdir(m_stream)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                return name;
        }
        return nullptr;
    }

private:
    DIR* m_stream = nullptr;
};

struct Level {
    FolderIdentity identity;
    std::string name; // in its parent; empty for the top
};

// Empties an open folder without recursion and with at most two descriptors
// at a time: the walk goes down into a sub-folder by name and back up through
// "..", and the folders it passed are remembered on the heap by device and
// inode. A folder moved or swapped while the walk is below it ends the walk
// instead of leading it elsewhere. The entries are worked on relative to the
// folder's descriptor, so a link swapped in cannot redirect a removal.
bool deleteContents(int topFd)
{
    // Every descriptor goes to the OpenFolder before the next allocation,
    // so running out of memory cannot leak one.
    OpenFolder current(topFd);
    struct stat top {};
    if (!current.isOpen() || fstat(current.fd(), &top) != 0)
        return false;
    std::vector<Level> levels{{{top.st_dev, top.st_ino}, {}}};
    // Names that could not be removed in the folder being worked on; they are
    // passed over when the folder is read again after a climb.
    std::vector<std::vector<std::string>> kept(1);
    bool ok = true;
    for (;;) {
        const char* entry = current.next();
        while (entry && std::find(kept.back().begin(), kept.back().end(), entry) != kept.back().end())
            entry = current.next();
        if (entry) {
            struct stat info {};
            if (fstatat(current.fd(), entry, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) {
                    ok = false;
                    kept.back().emplace_back(entry);
                }
                continue;
            }
            if (!S_ISDIR(info.st_mode)) {
                if (unlinkat(current.fd(), entry, 0) != 0 && errno != ENOENT) {
                    ok = false;
                    kept.back().emplace_back(entry);
                }
                continue;
            }
            std::string name = entry;
            int child = openat(current.fd(), entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !sameFolder(child, {info.st_dev, info.st_ino})) {
                if (child >= 0)
                    ::close(child);
                ok = false;
                kept.back().push_back(std::move(name));
                continue;
            }
            current.adopt(child);
            if (!current.isOpen())
                return false;
            levels.push_back({{info.st_dev, info.st_ino}, std::move(name)});
            kept.emplace_back();
            continue;
        }
        if (levels.size() == 1)
            return ok;
        // This folder is done: climb to its parent and remove it there.
        int parent = openat(current.fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const Level& above = levels[levels.size() - 2];
        if (parent < 0 || !sameFolder(parent, above.identity)) {
            if (parent >= 0)
                ::close(parent);
            return false;
        }
        const std::string name = std::move(levels.back().name);
        const bool childKeptSomething = !kept.back().empty();
        levels.pop_back();
        kept.pop_back();
        current.adopt(parent);
        if (!current.isOpen())
            return false;
        if (childKeptSomething || unlinkat(current.fd(), name.c_str(), AT_REMOVEDIR) != 0) {
            ok = false;
            kept.back().push_back(name);
        }
    }
}

} // namespace

bool pathExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

PathKind pathKind(const std::string& path)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return PathKind::Missing;
    return S_ISREG(info.st_mode) ? PathKind::Regular : PathKind::Other;
}

bool createFolder(const std::string& path) { return !path.empty() && mkdir(path.c_str(), 0755) == 0; }

bool removeFile(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

bool renamePath(const std::string& from, const std::string& to)
{
    if (fault::shouldFail(fault::Rename)) {
        errno = EIO;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool deleteFolderRecursive(const std::string& path)
{
    std::string folder = withoutTrailingSeparators(path);
    if (folder.empty())
        return false;
    struct stat info {};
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
    return listFilesWithExtensions(folder, {ext});
}

std::vector<std::string> listFilesWithExtensions(const std::string& folder, const std::vector<std::string>& exts)
{
    std::vector<std::string> names;
    std::string base = folder;
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += '/';
    // Closed also when a name finds no memory.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(base.empty() ? "." : base.c_str()), closedir);
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        const auto matches = [&](const std::string& ext) { return endsWithExtension(entry->d_name, ext); };
        if (std::none_of(exts.begin(), exts.end(), matches))
            continue;
        // The folder's own word for a plain file saves a stat per file; links
        // and file systems that do not say are asked.
        struct stat info {};
        if (entry->d_type != DT_REG &&
            (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)))
            continue;
        names.emplace_back(entry->d_name);
    }
    dir.reset();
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

bool fileIdOf(const std::string& path, FileId& id)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    id = FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

std::string canonicalPath(const std::string& path)
{
    // Owned at once: copying it into the string may fail to allocate.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return {};
    return std::string(resolved.get());
}

} // namespace platform
