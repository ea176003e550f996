// Paths and folders. Paths are split on both '/' and '\' and joined with '/'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);
// What a path names, from one look-up (links followed).
enum class PathKind { Missing, Regular, Other };
PathKind pathKind(const std::string& path);
bool createFolder(const std::string& path);
bool removeFile(const std::string& path);
bool renamePath(const std::string& from, const std::string& to);

// Removes a folder and everything in it. Symbolic links inside are removed
// themselves; their targets are never touched. A link given as the folder
// is refused.
bool deleteFolderRecursive(const std::string& path);

// Regular files (and links to them) of a folder whose name ends in "." + ext
// (without regard to case), sorted by name; sub-folders and dot files are
// left out. Each result is folder + name, with exactly one separator between.
std::vector<std::string> listFilesWithExtension(const std::string& folder, const std::string& ext);
// The same for any of several extensions, from one reading of the folder.
std::vector<std::string> listFilesWithExtensions(const std::string& folder, const std::vector<std::string>& exts);

// Both paths name one file (the same device and inode); false when either
// does not exist.
bool isSameFile(const std::string& a, const std::string& b);
// The file a path names (its device and inode), for holding one file
// against many paths; false when the path names nothing.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};
bool fileIdOf(const std::string& path, FileId& id);

// Real path without symbolic links, or empty when it does not exist.
std::string canonicalPath(const std::string& path);

} // namespace platform
