// Set-up shared by the fuzz targets: one private application folder per
// process (made before anything asks for it), messages thrown away, and the
// input written to a file there for the code that only reads files.
#pragma once

#include "platform/AppFolder.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// FUZZ_SHOW_MESSAGES=1 prints them instead, to see why an input is refused.
inline void DiscardMessage(void*, const char* caption, const char* text, unsigned)
{
    static const bool show = std::getenv("FUZZ_SHOW_MESSAGES") != nullptr;
    if (show)
        std::fprintf(stderr, "[%s] %s\n", caption, text);
}

inline void RemoveAppFolder();

// The application folder, with its trailing '/'.
inline const std::string& AppFolder()
{
    // Never freed: the removal at exit still needs it.
    static const std::string& folder = *[] {
        char name[] = "/tmp/voxbank-fuzz-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        std::string path = std::string(name) + "/";
        setenv("VOXBANK_APP_FOLDER", path.c_str(), 1);
        if (!platform::setApplicationFolder(path) && platform::applicationFolder() != path)
            std::abort();
        platform::setMessageHandler(DiscardMessage, nullptr);
        auto* kept = new std::string(path);
        std::atexit(RemoveAppFolder);
        return kept;
    }();
    return folder;
}

inline void RemoveAppFolder() { platform::deleteFolderRecursive(AppFolder()); }

// Replaces the file with the input bytes.
inline void WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    platform::BinaryFile file;
    if (!file.open(path, platform::BinaryFile::Mode::CreateReadWrite) || (size && !file.write(data, size)))
        std::abort();
}

} // namespace fuzz
