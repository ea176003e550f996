// The instrument list: a heading per drum-set group of 88, then the names of
// the group's voices.
#include "voxbank/soundbank/InstrumentList.h"

#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/VoiceNumbering.h"

#include <algorithm>
#include <cstdio>
#include <utility>

std::optional<InstrumentList> PlanInstrumentList(std::span<const VoiceEntry> voices)
{
    InstrumentList list;
    auto line = [&list](const std::string& content) { list.text += content + "\r\n"; };
    line("{Normal Instrument}");
    line("");
    line("{Drumset Instrument}");

    const size_t count = voices.size();
    for (size_t i = 0; i < count; ++i) {
        if (i % kVoicesPerGroup == 0) {
            const int group = static_cast<int>(i / kVoicesPerGroup) + 1;
            if (group > kMaxGroups) {
                ReportError("The number of user voice is out of range.");
                return std::nullopt;
            }
            // A full group names one past its last note, as the mapping
            // table does; a shorter last group does the same.
            const size_t voicesInGroup = std::min<size_t>(count - i, kVoicesPerGroup);
            const int endNote = voice_numbering::kFirstNote + static_cast<int>(voicesInGroup);
            GroupStart start{i, "Group" + std::to_string(group), voices[i].nProgramNo + group - 1};
            char heading[128];
            std::snprintf(heading, sizeof heading,
                          "[Drumset:Group%d][Program:%d][Variation:0][StartNote:%d][EndNote:%d]", group, start.program,
                          voice_numbering::kFirstNote, endNote);
            list.groups.push_back(std::move(start));
            line("");
            line(heading);
        }
        line(TextOf(voices[i].szVoiceName));
    }
    return list;
}
