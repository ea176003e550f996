// RIFF chunk access over a byte source: find the RIFF chunk of a form type,
// find sub-chunks by identifier inside a parent, ascend past a chunk (and
// its pad byte), read, write and seek. Every chunk handed out lies wholly
// inside the file and inside its parent.
#pragma once

#include "platform/File.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Where the bytes come from: a file or a buffer in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads up to count bytes at offset; returns how many were read.
    virtual size_t readAt(uint64_t offset, void* buffer, size_t count) = 0;
    // Writes count bytes at offset, growing the source when needed.
    virtual bool writeAt(uint64_t offset, const void* buffer, size_t count) = 0;
    virtual bool writable() const = 0;
};

class FileByteSource final : public ByteSource {
public:
    // [in] path: the file; [in] writable: open for reading and writing.
    bool open(const std::string& path, bool writable);
    uint64_t size() const override;
    size_t readAt(uint64_t offset, void* buffer, size_t count) override;
    bool writeAt(uint64_t offset, const void* buffer, size_t count) override;
    bool writable() const override { return m_writable; }

private:
    BinaryFile m_file;
    bool m_writable = false;
    // Known from open on and grown by our own writes: a chunk walk asks for
    // it at every step, and a system call each time showed in builds.
    uint64_t m_size = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::vector<uint8_t> bytes, bool writable = false)
        : m_bytes(std::move(bytes)), m_writable(writable)
    {}
    uint64_t size() const override { return m_bytes.size(); }
    size_t readAt(uint64_t offset, void* buffer, size_t count) override;
    bool writeAt(uint64_t offset, const void* buffer, size_t count) override;
    bool writable() const override { return m_writable; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    bool m_writable;
};

// The first bytes of a file read at once, the file behind them opened again
// only when a read reaches past them: a header walk of a small chunk list
// costs one read.
class PrefixedFileSource final : public ByteSource {
public:
    using Prefix = std::shared_ptr<const std::vector<uint8_t>>;

    // Opens the file, reads up to prefixBytes of it and closes it; null when
    // it cannot be opened as a regular file or read.
    static std::unique_ptr<PrefixedFileSource> read(const std::string& path, size_t prefixBytes);
    PrefixedFileSource(std::string path, uint64_t size, std::vector<uint8_t> prefix)
        : PrefixedFileSource(std::move(path), FileStamp{0, 0, size, 0, 0},
                             std::make_shared<const std::vector<uint8_t>>(std::move(prefix)))
    {}
    PrefixedFileSource(std::string path, const FileStamp& stamp, Prefix prefix)
        : m_path(std::move(path)), m_stamp(stamp), m_prefix(std::move(prefix))
    {}
    // Another source over the same bytes, for a second walk.
    std::unique_ptr<PrefixedFileSource> copy() const
    {
        return std::make_unique<PrefixedFileSource>(m_path, m_stamp, m_prefix);
    }
    uint64_t size() const override { return m_stamp.size; }
    size_t readAt(uint64_t offset, void* buffer, size_t count) override;
    bool writeAt(uint64_t, const void*, size_t) override { return false; }
    bool writable() const override { return false; }

    // The bytes read and the file's stamp when they were read.
    const Prefix& prefix() const { return m_prefix; }
    const FileStamp& stamp() const { return m_stamp; }

private:
    std::string m_path;
    FileStamp m_stamp;
    Prefix m_prefix;
    FileByteSource m_file;
    bool m_opened = false;
    bool m_fileOpen = false;
};

// A four-character code as it appears in the file ("fmt " is 'f','m','t',' ').
constexpr uint32_t FourCC(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}

enum class RiffStatus {
    Ok,
    NotFound,  // the parent ended cleanly without the wanted chunk
    Truncated, // a chunk's body runs past the end of the file
    Malformed, // a chunk's body runs past the end of its parent
    IoError,   // the source refused a read, write or seek
};

const char* RiffStatusName(RiffStatus status);

struct RiffChunk {
    uint32_t id = 0;
    uint32_t size = 0;         // body size as stored in the header
    uint32_t formType = 0;     // "RIFF" and "LIST" chunks only
    uint64_t headerOffset = 0; // offset of the identifier
    uint64_t dataOffset = 0;   // offset of the body (of the form type for RIFF/LIST)
    uint64_t end() const { return dataOffset + size; }
    // The end including the pad byte of an odd size.
    uint64_t paddedEnd() const { return end() + (size & 1u); }
};

// Policy for a RIFF size that reaches past the end of the file: files whose
// writer never patched the size are common, so the RIFF chunk is taken to
// end with the file; its sub-chunks are still checked against that end.
constexpr bool kClampRiffSizeToFile = true;

class RiffFile {
public:
    enum class Mode { Read, ReadWrite };

    bool open(const std::string& path, Mode mode);
    // Works on any source, for instance a buffer in memory.
    void attach(std::unique_ptr<ByteSource> source);
    void close();
    bool isOpen() const { return m_source != nullptr; }
    ByteSource* source() { return m_source.get(); }

    uint64_t size() const { return m_source ? m_source->size() : 0; }
    uint64_t position() const { return m_position; }
    bool seek(uint64_t offset);       // from the start; not past the end
    bool seekRelative(int64_t delta); // from the current position

    size_t read(void* buffer, size_t count);
    bool readExact(void* buffer, size_t count) { return read(buffer, count) == count; }
    bool write(const void* buffer, size_t count);

    // Finds the first top-level "RIFF" chunk of that form type, searching from
    // the start of the file; leaves the position after the form type.
    RiffStatus findRiff(uint32_t formType, RiffChunk& riff);
    // Finds the next chunk of that identifier inside parent, from the current
    // position; leaves the position at the found chunk's body. A chunk that
    // does not fit is reported with its header in found (Truncated/Malformed).
    RiffStatus findChunk(const RiffChunk& parent, uint32_t id, RiffChunk& found);
    // Reads the chunk header at the current position inside parent, whatever
    // its identifier; NotFound when fewer than 8 bytes of the parent remain.
    RiffStatus nextChunk(const RiffChunk& parent, RiffChunk& found);
    // Moves to the end of the chunk and past its pad byte. A pad byte missing
    // at the end of the parent or of the file is accepted.
    RiffStatus ascend(const RiffChunk& chunk, const RiffChunk* parent = nullptr);

private:
    // The end of the RIFF chunk as it may be walked.
    uint64_t walkEnd(const RiffChunk& parent) const;

    std::unique_ptr<ByteSource> m_source;
    uint64_t m_position = 0;
};

} // namespace platform
