// A whole file mapped read-only into memory: pages are read on first touch
// and shared with the page cache, so a large file costs no heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False with errno set when the file cannot be opened or mapped, or is
    // not a regular file. An empty file maps to size 0 and no data.
    bool open(const std::string& path);
    void close();

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool isOpen() const { return m_open; }

    // Tells the kernel the pages will be read front to back.
    void adviseSequential() const;

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_open = false;
};

} // namespace platform
