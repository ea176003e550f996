#include "voxbank/builder/SampleHeaders.h"

#include "platform/Workers.h"
#include "voxbank/common/FixedText.h"

#include <new>
#include <unordered_map>

void SampleHeaders::read(const Voices& table, int32_t voiceCount)
{
    m_headers.clear();
    m_headerOfSlot.clear();
    m_heads.clear();
    try {
        std::unordered_map<std::string, size_t> headerOfPath;
        for (int v = 0; v < voiceCount && v < kMaxVoices; ++v) {
            for (const SampleSlot& slot : table[static_cast<size_t>(v)].Slots) {
                if (slot.szPath[0] == 0)
                    break;
                auto [at, added] = headerOfPath.emplace(TextOf(slot.szPath), m_headers.size());
                if (added)
                    m_headers.push_back({at->first, nullptr});
                m_headerOfSlot.push_back(at->second);
            }
        }
    } catch (const std::bad_alloc&) {
        // Without the list every file is opened by its check.
        m_headers.clear();
        m_headerOfSlot.clear();
        return;
    }
    platform::runTasks(m_headers.size(), [this](size_t i) {
        m_headers[i].source = platform::PrefixedFileSource::read(m_headers[i].path, kPrefixBytes);
        return true;
    });
    try {
        m_heads.reserve(m_headers.size());
        for (const Header& header : m_headers)
            if (header.source)
                m_heads.emplace(header.path, SampleHead{header.source->prefix(), header.source->stamp()});
    } catch (const std::bad_alloc&) {
        // The pool reads every file itself.
        m_heads.clear();
    }
}

std::unique_ptr<platform::ByteSource> SampleHeaders::sourceOf(size_t slot) const
{
    if (slot >= m_headerOfSlot.size())
        return nullptr;
    const Header& header = m_headers[m_headerOfSlot[slot]];
    if (!header.source)
        return nullptr;
    try {
        return header.source->copy();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
