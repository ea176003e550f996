#include "platform/Riff.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform {

bool FileByteSource::open(const std::string& path, bool writable)
{
    m_writable = writable;
    if (!m_file.open(path, writable ? BinaryFile::Mode::ReadWrite : BinaryFile::Mode::Read))
        return false;
    m_size = m_file.length();
    return true;
}

uint64_t FileByteSource::size() const { return m_size; }

std::unique_ptr<PrefixedFileSource> PrefixedFileSource::read(const std::string& path, size_t prefixBytes)
{
    try {
        BinaryFile file;
        FileStamp stamp;
        if (!file.openForReading(path, stamp))
            return nullptr;
        auto prefix = std::make_shared<std::vector<uint8_t>>(
            static_cast<size_t>(std::min<uint64_t>(stamp.size, prefixBytes)));
        if (file.readAt(0, prefix->data(), prefix->size()) != prefix->size())
            return nullptr;
        return std::make_unique<PrefixedFileSource>(path, stamp, std::move(prefix));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

size_t PrefixedFileSource::readAt(uint64_t offset, void* buffer, size_t count)
{
    const std::vector<uint8_t>& prefix = *m_prefix;
    if (offset <= prefix.size() && count <= prefix.size() - offset) {
        if (count > 0)
            std::memcpy(buffer, prefix.data() + offset, count);
        return count;
    }
    if (!m_opened) {
        m_opened = true;
        m_fileOpen = m_file.open(m_path, false);
    }
    return m_fileOpen ? m_file.readAt(offset, buffer, count) : 0;
}

size_t FileByteSource::readAt(uint64_t offset, void* buffer, size_t count)
{
    return m_file.readAt(offset, buffer, count);
}

bool FileByteSource::writeAt(uint64_t offset, const void* buffer, size_t count)
{
    if (!m_writable || !m_file.writeAt(offset, buffer, count))
        return false;
    m_size = std::max(m_size, offset + count);
    return true;
}

size_t MemoryByteSource::readAt(uint64_t offset, void* buffer, size_t count)
{
    if (offset >= m_bytes.size())
        return 0;
    size_t available = static_cast<size_t>(m_bytes.size() - offset);
    size_t n = std::min(count, available);
    if (n > 0)
        std::memcpy(buffer, m_bytes.data() + offset, n);
    return n;
}

bool MemoryByteSource::writeAt(uint64_t offset, const void* buffer, size_t count)
{
    if (!m_writable || offset > m_bytes.size())
        return false;
    try {
        if (count > m_bytes.size() - offset)
            m_bytes.resize(static_cast<size_t>(offset) + count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (count > 0)
        std::memcpy(m_bytes.data() + offset, buffer, count);
    return true;
}

const char* RiffStatusName(RiffStatus status)
{
    switch (status) {
    case RiffStatus::Ok: return "ok";
    case RiffStatus::NotFound: return "not found";
    case RiffStatus::Truncated: return "truncated";
    case RiffStatus::Malformed: return "malformed";
    case RiffStatus::IoError: return "i/o error";
    }
    return "?";
}

namespace {

uint32_t loadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool hasFormType(uint32_t id) { return id == FourCC("RIFF") || id == FourCC("LIST"); }

} // namespace

bool RiffFile::open(const std::string& path, Mode mode)
{
    close();
    auto file = std::make_unique<FileByteSource>();
    if (!file->open(path, mode == Mode::ReadWrite))
        return false;
    attach(std::move(file));
    return true;
}

void RiffFile::attach(std::unique_ptr<ByteSource> source)
{
    m_source = std::move(source);
    m_position = 0;
}

void RiffFile::close()
{
    m_source.reset();
    m_position = 0;
}

bool RiffFile::seek(uint64_t offset)
{
    if (!m_source || offset > m_source->size())
        return false;
    m_position = offset;
    return true;
}

bool RiffFile::seekRelative(int64_t delta)
{
    if (delta < 0) {
        uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
        return back <= m_position && seek(m_position - back);
    }
    uint64_t ahead = static_cast<uint64_t>(delta);
    return m_source && ahead <= m_source->size() - std::min(m_position, m_source->size()) && seek(m_position + ahead);
}

size_t RiffFile::read(void* buffer, size_t count)
{
    if (!m_source || count == 0)
        return 0;
    size_t n = m_source->readAt(m_position, buffer, count);
    m_position += n;
    return n;
}

bool RiffFile::write(const void* buffer, size_t count)
{
    if (!m_source || !m_source->writable())
        return false;
    if (count == 0)
        return true;
    if (!m_source->writeAt(m_position, buffer, count))
        return false;
    m_position += count;
    return true;
}

uint64_t RiffFile::walkEnd(const RiffChunk& parent) const
{
    uint64_t fileSize = size();
    if (parent.id == FourCC("RIFF") && kClampRiffSizeToFile)
        return std::min(parent.end(), fileSize);
    return parent.end();
}

RiffStatus RiffFile::nextChunk(const RiffChunk& parent, RiffChunk& found)
{
    if (!m_source)
        return RiffStatus::IoError;
    uint64_t bodyStart = parent.dataOffset + (hasFormType(parent.id) ? 4 : 0);
    uint64_t limit = walkEnd(parent);
    uint64_t at = std::max(m_position, bodyStart);
    // Fewer than 8 bytes left (a stray pad byte, say) is a clean end.
    if (at > limit || limit - at < 8)
        return RiffStatus::NotFound;
    uint8_t header[8];
    if (m_source->readAt(at, header, 8) != 8)
        return RiffStatus::IoError;
    found = RiffChunk{};
    found.id = loadU32(header);
    found.size = loadU32(header + 4);
    found.headerOffset = at;
    found.dataOffset = at + 8;
    // Subtract from what is left instead of adding the untrusted size.
    if (found.size > size() - found.dataOffset)
        return RiffStatus::Truncated;
    if (found.size > limit - found.dataOffset)
        return RiffStatus::Malformed;
    m_position = found.dataOffset;
    if (hasFormType(found.id) && found.size >= 4) {
        uint8_t form[4];
        if (m_source->readAt(found.dataOffset, form, 4) != 4)
            return RiffStatus::IoError;
        found.formType = loadU32(form);
        m_position += 4;
    }
    return RiffStatus::Ok;
}

RiffStatus RiffFile::findChunk(const RiffChunk& parent, uint32_t id, RiffChunk& found)
{
    for (;;) {
        RiffStatus status = nextChunk(parent, found);
        if (status != RiffStatus::Ok || found.id == id) {
            if (status == RiffStatus::Ok)
                m_position = found.dataOffset;
            return status;
        }
        m_position = std::min(found.paddedEnd(), walkEnd(parent));
    }
}

RiffStatus RiffFile::findRiff(uint32_t formType, RiffChunk& riff)
{
    if (!m_source)
        return RiffStatus::IoError;
    m_position = 0;
    for (;;) {
        if (size() - m_position < 8)
            return RiffStatus::NotFound;
        uint8_t header[12] = {};
        size_t got = m_source->readAt(m_position, header, sizeof header);
        if (got < 8)
            return RiffStatus::IoError;
        RiffChunk chunk;
        chunk.id = loadU32(header);
        chunk.size = loadU32(header + 4);
        chunk.headerOffset = m_position;
        chunk.dataOffset = m_position + 8;
        uint64_t left = size() - chunk.dataOffset;
        if (chunk.id == FourCC("RIFF")) {
            if (chunk.size < 4 || got < 12)
                return chunk.size < 4 ? RiffStatus::Malformed : RiffStatus::Truncated;
            chunk.formType = loadU32(header + 8);
            if (chunk.formType == formType) {
                if (chunk.size > left && !kClampRiffSizeToFile)
                    return RiffStatus::Truncated;
                riff = chunk;
                m_position = chunk.dataOffset + 4;
                return RiffStatus::Ok;
            }
        }
        if (chunk.size > left)
            return RiffStatus::Truncated;
        m_position = std::min(chunk.paddedEnd(), size());
    }
}

RiffStatus RiffFile::ascend(const RiffChunk& chunk, const RiffChunk* parent)
{
    if (!m_source)
        return RiffStatus::IoError;
    uint64_t limit = parent ? walkEnd(*parent) : size();
    if (chunk.dataOffset > limit || chunk.size > limit - chunk.dataOffset)
        return chunk.size > size() - std::min(chunk.dataOffset, size()) ? RiffStatus::Truncated : RiffStatus::Malformed;
    m_position = std::min(chunk.paddedEnd(), limit);
    return RiffStatus::Ok;
}

} // namespace platform
