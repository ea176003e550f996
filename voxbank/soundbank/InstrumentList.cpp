// CreateInstrumentListFile: the voices are divided into drum-set groups of
// 88; the first voice of each group gets the group's name and program.
#include "voxbank/builder/MakeUserVoice.h"

#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"

#include <cstdio>

int CMakeUserVoice::CreateInstrumentListFile(std::string listFile)
{
    platform::TextWriter list;
    if (!list.create(listFile)) {
        ShowMessage("Create soundbank list file failed.", platform::kBoxError);
        return 0;
    }
    const char* const crlf = "\r\n";
    bool written = list.writeLine("{Normal Instrument}", crlf) && list.writeLine("", crlf) &&
                   list.writeLine("{Drumset Instrument}", crlf);

    int remaining = m_nTotalVoiceNo;
    int group = 0;
    for (int i = 0; i < m_nTotalVoiceNo; ++i) {
        if (i % kVoicesPerGroup == 0) {
            ++group;
            remaining -= kVoicesPerGroup;
            if (group > kMaxGroups) {
                ShowMessage("The number of user voice is out of range.", platform::kBoxError);
                return 0;
            }
            // A full group names one past its last note, as the mapping
            // table does; a shorter last group does the same.
            int voicesInGroup = remaining >= 0 ? kVoicesPerGroup : remaining + kVoicesPerGroup;
            int endNote = 21 + voicesInGroup;
            VoiceEntry& start = VoiceTable[static_cast<size_t>(i)];
            char text[128];
            std::snprintf(text, sizeof text, "Group%d", group);
            CopyText(start.szGroupName, text);
            start.nProgramNo += group - 1;
            std::snprintf(text, sizeof text, "[Drumset:Group%d][Program:%d][Variation:0][StartNote:%d][EndNote:%d]",
                          group, start.nProgramNo, 21, endNote);
            written = written && list.writeLine("", crlf) && list.writeLine(text, crlf);
        }
        written = written && list.writeLine(TextOf(VoiceTable[static_cast<size_t>(i)].szVoiceName), crlf);
    }
    if (!written) {
        ShowMessage("Write soundbank list file failed: " + listFile, platform::kBoxError);
        return 0;
    }
    return 1;
}
