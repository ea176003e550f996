#include "voxbank/builder/SampleHeaders.h"

#include "platform/File.h"
#include "platform/Workers.h"
#include "voxbank/common/FixedText.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The prefix in memory, the file behind it opened only when a read reaches
// past it.
class PrefixedFileSource final : public platform::ByteSource {
public:
    PrefixedFileSource(std::string path, uint64_t size, std::vector<uint8_t> prefix)
        : m_path(std::move(path)), m_size(size), m_prefix(std::move(prefix))
    {
    }
    uint64_t size() const override { return m_size; }
    size_t readAt(uint64_t offset, void* buffer, size_t count) override
    {
        if (offset <= m_prefix.size() && count <= m_prefix.size() - offset) {
            std::memcpy(buffer, m_prefix.data() + offset, count);
            return count;
        }
        if (!m_opened) {
            m_opened = true;
            m_fileOpen = m_file.open(m_path, false);
        }
        return m_fileOpen ? m_file.readAt(offset, buffer, count) : 0;
    }
    bool writeAt(uint64_t, const void*, size_t) override { return false; }
    bool writable() const override { return false; }

private:
    std::string m_path;
    uint64_t m_size;
    std::vector<uint8_t> m_prefix;
    platform::FileByteSource m_file;
    bool m_opened = false;
    bool m_fileOpen = false;
};

} // namespace

void SampleHeaders::read(const Voices& table, int32_t voiceCount)
{
    m_headers.clear();
    try {
        for (int v = 0; v < voiceCount && v < kMaxVoices; ++v) {
            for (const SampleSlot& slot : table[static_cast<size_t>(v)].Slots) {
                if (slot.szPath[0] == 0)
                    break;
                m_headers.push_back({TextOf(slot.szPath), 0, {}, false});
            }
        }
    } catch (const std::bad_alloc&) {
        // Without the list every file is opened by its check.
        m_headers.clear();
        return;
    }
    platform::runTasks(m_headers.size(), [this](size_t i) {
        Header& header = m_headers[i];
        try {
            platform::BinaryFile file;
            if (!file.open(header.path, platform::BinaryFile::Mode::Read))
                return true;
            header.size = file.length();
            header.prefix.resize(static_cast<size_t>(std::min<uint64_t>(header.size, kPrefixBytes)));
            header.read = file.readAt(0, header.prefix.data(), header.prefix.size()) == header.prefix.size();
        } catch (const std::bad_alloc&) {
            header.read = false;
        }
        return true;
    });
}

std::unique_ptr<platform::ByteSource> SampleHeaders::sourceOf(size_t slot)
{
    if (slot >= m_headers.size() || !m_headers[slot].read)
        return nullptr;
    Header& header = m_headers[slot];
    try {
        return std::make_unique<PrefixedFileSource>(header.path, header.size, std::move(header.prefix));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
