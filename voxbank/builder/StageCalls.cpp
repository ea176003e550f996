// The members of CMakeUserVoice that hand their work to a stage: one call each.
#include "voxbank/builder/MakeUserVoice.h"

#include "voxbank/builder/DataFileBuild.h"
#include "voxbank/builder/VoiceList.h"
#include "voxbank/reader/CheckDatFile.h"
#include "voxbank/reader/DataFileOpener.h"

int CMakeUserVoice::CheckDatFile(std::string datFile) { return CheckDataFile(datFile); }

int CMakeUserVoice::OpenDatFile(std::string datFile)
{
    DataFileOpener opener(VoiceTable, m_DecompVoiceBin, {m_nTotalVoiceNo, m_nTotalSampleNo});
    const int opened = opener.Open(datFile);
    m_nTotalVoiceNo = opener.Counts().voices;
    m_nTotalSampleNo = opener.Counts().samples;
    return opened;
}

int CMakeUserVoice::ReadLstFile(std::string lstFile)
{
    return ReadVoiceList(lstFile, VoiceTable, m_nTotalVoiceNo, m_nTotalSampleNo);
}

int CMakeUserVoice::GetAllSampleInfos() { return ReadSampleFormats(VoiceTable, m_nTotalVoiceNo, m_WavePlay); }

int CMakeUserVoice::WriteDataFile(std::string datFile)
{
    const BuiltDataFile built = BuildDataFile(datFile, VoiceTable, m_nTotalVoiceNo, m_nTotalSampleNo, m_WavePlay,
                                              m_SoundBank, m_ParamTemplate);
    m_Layout = built.layout;
    return built.result;
}
