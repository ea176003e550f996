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

// The choices a target takes from the front of its input (sizes, flags),
// the rest being the file it works on. Past the end every choice is 0.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint32_t take(unsigned bytes)
    {
        uint32_t value = 0;
        for (unsigned i = 0; i < bytes; ++i)
            value = value << 8 | (m_at < m_size ? m_data[m_at++] : 0u);
        return value;
    }
    // A value from low to high.
    uint32_t between(uint32_t low, uint32_t high) { return low + take(2) % (high - low + 1); }
    const uint8_t* rest() const { return m_data + m_at; }
    size_t restSize() const { return m_size - m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace fuzz
