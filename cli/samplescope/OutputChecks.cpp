// Checks of the files a command will write, made before anything is read
// or played, so that a mistake costs nothing and no input is overwritten.
#include "cli/samplescope/Commands.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool CheckOutputSparesInput(const std::string& outputPath, const std::string& input, const std::string& what)
{
    struct stat out {};
    struct stat in {};
    if (outputPath.empty() || stat(outputPath.c_str(), &out) != 0 || stat(input.c_str(), &in) != 0)
        return true;
    if (out.st_dev != in.st_dev || out.st_ino != in.st_ino)
        return true;
    PrintError(what + " " + outputPath + " would replace " + input + ", which it is made from; choose another file");
    return false;
}

std::string CapturePathOf(const std::string& choice)
{
    if (choice.rfind("wav:", 0) != 0)
        return {};
    // A valid choice's last '@' starts its speed.
    const std::string rest = choice.substr(4);
    const size_t at = rest.rfind('@');
    return at == std::string::npos ? rest : rest.substr(0, at);
}

bool CheckOutputPath(const std::string& path, const std::string& what)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        PrintError("cannot write " + what + " " + path + ": " +
                   (S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file"));
        return false;
    }
    const std::string folder = FolderOf(path);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        PrintError("cannot write " + what + " " + path + ": " + folder + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace cli
