// CreateInstrumentListFile: the voices are divided into drum-set groups of
// 88; the first voice of each group gets the group's name and program.
#include "voxbank/soundbank/InstrumentList.h"

#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/VoiceNumbering.h"
#include "voxbank/soundbank/WorkFolderWriter.h"

#include <cstdio>

int CreateInstrumentListFile(Voices& voices, int32_t voiceCount, const std::string& listFile)
{
    std::string text;
    if (!InstrumentListText(voices, voiceCount, text))
        return 0;
    const WorkFileResult written = WriteWorkFile(listFile, text.data(), text.size());
    if (written != WorkFileResult::Written)
        return ReportError(InstrumentListMessage(written, listFile));
    return 1;
}

int InstrumentListText(Voices& voices, int32_t voiceCount, std::string& text)
{
    text.clear();
    auto line = [&text](const std::string& content) { text += content + "\r\n"; };
    line("{Normal Instrument}");
    line("");
    line("{Drumset Instrument}");

    int remaining = voiceCount;
    int group = 0;
    for (int i = 0; i < voiceCount; ++i) {
        if (i % kVoicesPerGroup == 0) {
            ++group;
            remaining -= kVoicesPerGroup;
            if (group > kMaxGroups)
                return ReportError("The number of user voice is out of range.");
            // A full group names one past its last note, as the mapping
            // table does; a shorter last group does the same.
            int voicesInGroup = remaining >= 0 ? kVoicesPerGroup : remaining + kVoicesPerGroup;
            int endNote = voice_numbering::kFirstNote + voicesInGroup;
            VoiceEntry& start = voices[static_cast<size_t>(i)];
            char heading[128];
            std::snprintf(heading, sizeof heading, "Group%d", group);
            CopyText(start.szGroupName, heading);
            start.nProgramNo += group - 1;
            std::snprintf(heading, sizeof heading,
                          "[Drumset:Group%d][Program:%d][Variation:0][StartNote:%d][EndNote:%d]", group,
                          start.nProgramNo, voice_numbering::kFirstNote, endNote);
            line("");
            line(heading);
        }
        line(TextOf(voices[static_cast<size_t>(i)].szVoiceName));
    }
    return 1;
}
