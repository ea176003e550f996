#include "voxbank/builder/SampleHeaders.h"

#include "platform/Workers.h"
#include "voxbank/common/FixedText.h"

#include <cstring>
#include <new>
#include <string_view>

void SampleHeaders::read(const Voices& table, int32_t voiceCount)
{
    m_headers.clear();
    m_headerOfSlot.clear();
    m_heads.clear();
    try {
        size_t slots = 0;
        for (int v = 0; v < voiceCount && v < kMaxVoices; ++v)
            for (const SampleSlot& slot : table[static_cast<size_t>(v)].Slots) {
                if (slot.szPath[0] == 0)
                    break;
                ++slots;
            }
        // Reserved, so that the paths the index views never move.
        m_headers.reserve(slots);
        m_headerOfSlot.reserve(slots);
        m_heads.index.reserve(slots);
        for (int v = 0; v < voiceCount && v < kMaxVoices; ++v) {
            for (const SampleSlot& slot : table[static_cast<size_t>(v)].Slots) {
                if (slot.szPath[0] == 0)
                    break;
                const auto known = m_heads.index.find(
                    std::string_view(slot.szPath, strnlen(slot.szPath, sizeof slot.szPath)));
                if (known != m_heads.index.end()) {
                    m_headerOfSlot.push_back(known->second);
                    continue;
                }
                m_headerOfSlot.push_back(m_headers.size());
                m_headers.push_back({TextOf(slot.szPath), nullptr});
                m_heads.index.emplace(m_headers.back().path, m_headers.size() - 1);
            }
        }
        m_heads.heads.resize(m_headers.size());
    } catch (const std::bad_alloc&) {
        // Without the list every file is opened by its check and by the pool.
        m_headers.clear();
        m_headerOfSlot.clear();
        m_heads.clear();
        return;
    }
    platform::runTasks(m_headers.size(), [this](size_t i) {
        Header& header = m_headers[i];
        header.source = platform::PrefixedFileSource::read(header.path, kPrefixBytes);
        if (header.source)
            m_heads.heads[i] = SampleHead{header.source->prefix(), header.source->stamp()};
        return true;
    });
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
