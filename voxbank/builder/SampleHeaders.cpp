#include "voxbank/builder/SampleHeaders.h"

#include "platform/Workers.h"
#include "voxbank/common/FixedText.h"

#include <new>

void SampleHeaders::read(const Voices& table, int32_t voiceCount)
{
    m_headers.clear();
    try {
        for (int v = 0; v < voiceCount && v < kMaxVoices; ++v) {
            for (const SampleSlot& slot : table[static_cast<size_t>(v)].Slots) {
                if (slot.szPath[0] == 0)
                    break;
                m_headers.push_back({TextOf(slot.szPath), nullptr});
            }
        }
    } catch (const std::bad_alloc&) {
        // Without the list every file is opened by its check.
        m_headers.clear();
        return;
    }
    platform::runTasks(m_headers.size(), [this](size_t i) {
        m_headers[i].source = platform::PrefixedFileSource::read(m_headers[i].path, kPrefixBytes);
        return true;
    });
}

std::unique_ptr<platform::ByteSource> SampleHeaders::sourceOf(size_t slot)
{
    if (slot >= m_headers.size())
        return nullptr;
    return std::move(m_headers[slot].source);
}
