// CreateInstrumentListFile: the voices are divided into drum-set groups of
// 88; the first voice of each group gets the group's name and program.
#include "voxbank/soundbank/SoundBankCompiler.h"

#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"

#include <cstdio>

int SoundBankCompiler::CreateInstrumentListFile(std::string listFile)
{
    platform::TextWriter list;
    if (!list.create(listFile))
        return ReportError("Create soundbank list file failed.");
    const char* const crlf = "\r\n";
    bool written = list.writeLine("{Normal Instrument}", crlf) && list.writeLine("", crlf) &&
                   list.writeLine("{Drumset Instrument}", crlf);

    int remaining = m_voiceCount;
    int group = 0;
    for (int i = 0; i < m_voiceCount; ++i) {
        if (i % kVoicesPerGroup == 0) {
            ++group;
            remaining -= kVoicesPerGroup;
            if (group > kMaxGroups)
                return ReportError("The number of user voice is out of range.");
            // A full group names one past its last note, as the mapping
            // table does; a shorter last group does the same.
            int voicesInGroup = remaining >= 0 ? kVoicesPerGroup : remaining + kVoicesPerGroup;
            int endNote = 21 + voicesInGroup;
            VoiceEntry& start = m_voices[static_cast<size_t>(i)];
            char text[128];
            std::snprintf(text, sizeof text, "Group%d", group);
            CopyText(start.szGroupName, text);
            start.nProgramNo += group - 1;
            std::snprintf(text, sizeof text, "[Drumset:Group%d][Program:%d][Variation:0][StartNote:%d][EndNote:%d]",
                          group, start.nProgramNo, 21, endNote);
            written = written && list.writeLine("", crlf) && list.writeLine(text, crlf);
        }
        written = written && list.writeLine(TextOf(m_voices[static_cast<size_t>(i)].szVoiceName), crlf);
    }
    if (!written)
        return ReportError("Write soundbank list file failed: " + listFile);
    return 1;
}
