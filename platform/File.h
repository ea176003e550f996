// Files as RAII objects: a binary file with random access, a line reader
// that tolerates CRLF, and a line writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct stat;

namespace platform {

// What tells one state of a file from another without reading it: which file
// the name leads to, its length and the times of its last changes. The
// change time is set by the system on every write or truncation and cannot
// be set back by a program, so a name that gives the same stamp later leads
// to the same bytes; only a change of equal length within one tick of a
// system's coarse file clock could pass unseen.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of what path names; false when it names nothing.
bool stampOf(const std::string& path, FileStamp& stamp);

class BinaryFile {
public:
    enum class Mode {
        Read,      // existing file, reading only
        ReadWrite, // existing file, reading and writing
        // Created, or truncated to length 0 when it is a regular file of
        // ours with no other name; a link, a file of another user or a
        // file with a second hard link is refused and left untouched.
        CreateReadWrite,
        CreateNew, // created; refused when the name exists in any form
        // As CreateReadWrite, but an existing file keeps its bytes until
        // they are written over: rewriting a large file in place spares the
        // system freeing its pages and finding new ones. The writer truncates
        // to the new length at the end.
        OverwriteReadWrite,
    };

    BinaryFile() = default;
    ~BinaryFile();
    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&& other) noexcept;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    bool open(const std::string& path, Mode mode);
    // Opens for reading and gives the file's stamp as the open found it.
    bool openForReading(const std::string& path, FileStamp& stamp);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Positions, lengths and seeks count from the origin, so a caller can
    // write a body first and put a header in front of it afterwards without
    // moving the body. The origin is 0 after open.
    void setOrigin(uint64_t origin) { m_origin = origin; }
    uint64_t origin() const { return m_origin; }

    uint64_t length() const;
    uint64_t position() const;
    bool seek(uint64_t offset);
    bool seekToEnd();
    bool skip(int64_t delta);

    // Reads up to count bytes; returns how many were read.
    size_t read(void* buffer, size_t count);
    bool readExact(void* buffer, size_t count) { return read(buffer, count) == count; }
    bool write(const void* buffer, size_t count);
    bool write(const std::vector<uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
    // Positioned reads and writes, counted from the origin, leave the file
    // position alone, so several threads may use one open file at once.
    size_t readAt(uint64_t offset, void* buffer, size_t count) const;
    bool writeAt(uint64_t offset, const void* buffer, size_t count);
    // Reserves disk space for the first length bytes without changing the
    // file's length, so a full disk shows at once rather than midway; a file
    // system that cannot reserve is no failure.
    bool reserve(uint64_t length);
    // Starts the write-back of a written range without waiting for it, so
    // that the final flush finds little left to do.
    void startWriteBack(uint64_t offset, uint64_t count);
    // Copies count bytes from source's position to this file's position and
    // moves both on; false on a short read or a failed write.
    bool copyFrom(BinaryFile& source, uint64_t count);
    // Writes count zero bytes in few large writes.
    bool writeZeros(uint64_t count);
    bool truncate(uint64_t length);
    bool flush();
    // Gives the file the permission bits of the file at model, and its owner
    // and group as far as this process may; false when model cannot be read.
    bool adoptModeAndOwnerOf(const std::string& model);
    // An advisory lock held as long as the file is open; without wait, false
    // at once when another open file holds it.
    bool lockExclusive(bool wait);

private:
    bool open(const std::string& path, Mode mode, struct stat& info);

    int m_fd = -1;
    uint64_t m_origin = 0;
};

// Creates a file under a name that does not exist yet, writes bytes into it
// and closes it: three calls, for the many small files of a work folder.
// Exists when the name is taken, which is left untouched.
enum class NewFileResult { Written, Exists, CreateFailed, WriteFailed };
NewFileResult writeNewFile(const std::string& path, const void* bytes, size_t count);

// Reads a whole file. A read shorter than the file's length is a failure,
// and so is a length that no buffer can hold; nothing is thrown.
enum class ReadWholeResult { Ok, OpenFailed, NoMemory, ReadFailed };
ReadWholeResult readWholeFileChecked(const std::string& path, std::vector<uint8_t>& bytes);
// The same, true only for Ok.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// Reads a text file line by line; a CR before the LF is dropped, and a last
// line without LF still counts. A LF at the very end starts no new line.
class TextReader {
public:
    bool open(const std::string& path);
    bool readLine(std::string& line);
    void close() { m_file.close(); }

private:
    BinaryFile m_file;
    std::vector<char> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_eof = false;
    bool fill();
};

// Writes text lines, each ended by the given line end.
class TextWriter {
public:
    bool create(const std::string& path);
    bool writeLine(const std::string& line, const char* lineEnd = "\n");
    bool write(const std::string& text);
    void close() { m_file.close(); }
    bool isOpen() const { return m_file.isOpen(); }

private:
    BinaryFile m_file;
};

} // namespace platform
