#include "cli/voxbank/AppFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

#ifndef VOXBANK_DATA_FROM_BIN
#define VOXBANK_DATA_FROM_BIN "../share/voxbank"
#endif

namespace fs = std::filesystem;

namespace cli {
namespace {

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string ExecutableFolder()
{
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// $XDG_DATA_HOME/voxbank, else ~/.local/share/voxbank. A relative
// XDG_DATA_HOME is ignored, as the base directory rules ask.
std::string PerUserFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return WithSlash(std::string(dataHome) + "/voxbank");
    return WithSlash(HomeFolder() + "/.local/share/voxbank");
}

// Copies every file of source that target lacks; files already there are
// left alone.
void Seed(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    fs::create_directories(target, error);
    if (error) {
        std::fprintf(stderr, "warning: cannot make the application folder %s: %s\n", target.c_str(),
                     error.message().c_str());
        return;
    }
    for (auto it = fs::recursive_directory_iterator(source, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        fs::path destination = target / fs::relative(it->path(), source);
        if (it->is_directory())
            fs::create_directories(destination, error);
        else if (!fs::exists(destination))
            fs::copy_file(it->path(), destination, error);
        if (error)
            break;
    }
    if (error)
        std::fprintf(stderr, "warning: cannot copy %s into %s: %s\n", source.c_str(), target.c_str(),
                     error.message().c_str());
}

} // namespace

std::string InstalledDataFolder()
{
    std::string folder = ExecutableFolder();
    if (folder.empty())
        return {};
    std::error_code error;
    fs::path data = fs::weakly_canonical(fs::path(folder) / VOXBANK_DATA_FROM_BIN, error);
    if (error || !fs::is_regular_file(data / "Flash" / "database.dat", error))
        return {};
    return WithSlash(data.string());
}

AppFolderChoice ChooseAppFolder(const std::string& optionFolder)
{
    if (!optionFolder.empty())
        return {WithSlash(optionFolder), "from --app-folder"};
    const char* variable = std::getenv("VOXBANK_APP_FOLDER");
    if (variable && *variable)
        return {WithSlash(variable), "from $VOXBANK_APP_FOLDER"};
    std::string installed = InstalledDataFolder();
    if (!installed.empty()) {
        std::string folder = PerUserFolder();
        std::error_code error;
        if (!fs::exists(fs::path(folder) / "Flash" / "database.dat", error))
            Seed(installed, folder);
        return {folder, "the per-user folder, seeded from " + installed};
    }
    return {WithSlash(ExecutableFolder()), "the folder of the voxbank executable"};
}

} // namespace cli
