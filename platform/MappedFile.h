// A whole file mapped read-only into memory: pages are read on first touch
// and shared with the page cache, so a large file costs no heap.
//
// Another process may cut the file while it is mapped. Touching a page past
// its new end would raise SIGBUS and end the process; instead a process-wide
// handler (installed with the first mapping, passing every other SIGBUS on to
// the handler that was there before) puts zero pages in place of the lost
// ones and marks the mapping cut. The reader goes on over zeros and asks
// cut() before it trusts or keeps anything it made from the data.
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

    // True once a read met a page the file had lost, or when the file is now
    // shorter than it was mapped (a copy out of a lost page fails without a
    // signal). From then on the data may hold zeros where the file had bytes.
    bool cut() const;

    // Tells the kernel the pages will be read front to back.
    void adviseSequential() const;

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_open = false;
    int m_fd = -1;    // kept to see the file's length now
    int m_guard = -1; // the mapping's place among those the handler covers
};

} // namespace platform
